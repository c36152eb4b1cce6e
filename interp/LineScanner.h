#pragma once
// The scan both interpreters, screen and printer, make over a report line:
// text outside command blocks gathers into runs, a block's characters
// (delimiters included) into CommandBlockText, which stays collected across
// the end of a line when the block is left open.
#include <string>
#include <string_view>

#include "interp/LayoutState.h"
#include "interp/ReportLineKind.h"
#include "platform/Surface.h"

namespace kex {

// `flushRun(last, from, to)` is called where a run ends — before an open
// delimiter and at the last character (`last` true; the run is in `run`,
// bytes from..to of `line`, the caller empties it); `runBlock()` when a
// block has closed. Every byte is a character here, whatever character set
// the runs are drawn in: a delimiter after a lead byte cuts the line as it
// does anywhere, so the passes, find and the exports cut it alike.
template <class FlushRunAt, class RunBlock>
void ScanReportLineAt(const std::string& line, LayoutState& layout, std::string& run, FlushRunAt flushRun,
                      RunBlock runBlock) {
  const char open = layout.OpenDelimiter;
  const char close = layout.CloseDelimiter;
  bool inBlock = false;
  const size_t n = line.size();
  size_t from = 0, to = 0;  // of the run gathered
  auto flush = [&](bool last) {
    flushRun(last, from, to);
    from = to;
  };
  for (size_t i = 0; i < n; ++i) {
    const char ch = line[i];
    const bool last = i + 1 == n;
    const bool isOpen = ch == open;
    const bool isClose = ch == close;
    if (!inBlock && (isOpen || last)) flush(last);
    // At the end this is the blank the passes append: after the last flush,
    // never drawn.
    if (!inBlock && (!isOpen || last)) {
      if (run.empty()) from = i;
      run += ch;
      to = i + 1;
    }
    if (inBlock && !isOpen && !isClose) layout.CommandBlockText += ch;
    if (isOpen) {
      inBlock = true;
      layout.CommandBlockText += ch;
    }
    if (isClose) {
      inBlock = false;
      layout.CommandBlockText += ch;
      runBlock();
    }
  }
}

// ScanReportLineAt with `flushRun(last)`, where the run stands aside.
template <class FlushRun, class RunBlock>
void ScanReportLine(const std::string& line, LayoutState& layout, std::string& run, FlushRun flushRun,
                    RunBlock runBlock) {
  ScanReportLineAt(
      line, layout, run, [&](bool last, size_t, size_t) { flushRun(last); }, runBlock);
}

// A text run as both passes place it: `shown` is the run without its outer
// blanks when TrimFlag is "Y" (`trimmed` always is), `width` its width, and
// the surface's X is set against CurrentX for the alignment in force: a
// right-aligned run ends there, a centred one is centred on it.
struct PlacedRun {
  std::string_view trimmed;
  std::string_view shown;
  double width = 0;
};
inline PlacedRun PlaceRun(std::string_view text, const LayoutState& layout, Surface& surface) {
  PlacedRun run;
  run.trimmed = TrimmedView(text);
  run.shown = layout.TrimFlag == 'Y' ? run.trimmed : text;
  run.width = run.shown.empty() ? 0 : surface.TextWidth(run.shown);
  switch (layout.Alignment) {
    case 'R': surface.CurrentX = layout.CurrentX - run.width; break;
    case 'C': surface.CurrentX = layout.CurrentX - run.width / 2; break;
    default: surface.CurrentX = layout.CurrentX; break;
  }
  return run;
}

}  // namespace kex
