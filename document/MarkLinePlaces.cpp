// Where a line of marks is read on its page, and which lines a page's walk
// reads, found by walking the pages aside as pagination walked them.
#include <algorithm>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

#include "document/Paging.h"
#include "document/PagingWalk.h"
#include "interp/MeasureReportLine.h"
#include "interp/ReportLineKind.h"

namespace kex {

namespace paging {

namespace {
// A line of nothing but blocks of saved marks, or of blocks the save
// closes before them.
bool IsMarkLine(std::string_view line, char open, char close) {
  line = TrimmedView(line);
  return !line.empty() && LaysNothingOut(line, open, close);
}

// Whether `line` leaves a block open at its end.
bool LeavesBlockOpen(std::string_view line, char open, char close) {
  const size_t opened = line.rfind(open);
  return opened != std::string_view::npos && line.find(close, opened + 1) == std::string_view::npos;
}
}  // namespace

int32_t PastMarkLines(ReportSession& s, int32_t record, int32_t last) {
  const LayoutState& l = s.Interp.Layout;
  std::string line;
  for (int32_t r = record; r <= last;) {
    int32_t at = r;
    s.Store.ReadLine(at, line);
    if (!IsMarkLine(line, l.OpenDelimiter, l.CloseDelimiter)) return r;
    r = at + 1;
  }
  return record;
}

int32_t BeforeMarkLines(ReportSession& s, int32_t start, int32_t kept) {
  const LayoutState& l = s.Interp.Layout;
  auto lineEndingAt = [&](int32_t r) { return r > 1 && s.Store.Record(r - 1).Continue ? r - 1 : r; };
  std::string line;
  while (kept > start + 1) {
    int32_t at = lineEndingAt(kept);
    const int32_t first = at;
    s.Store.ReadLine(at, line);
    if (first <= start + 1 || !IsMarkLine(line, l.OpenDelimiter, l.CloseDelimiter)) break;
    int32_t before = lineEndingAt(first - 1);
    if (LeavesBlockOpen(s.Store.ReadLine(before), l.OpenDelimiter, l.CloseDelimiter)) break;
    kept = first - 1;
  }
  return kept;
}

}  // namespace paging

using namespace paging;

namespace {
// Measures the header, footer and common line page `page` was laid out
// with, as pagination did before the page's own lines.
void MeasurePageStart(ReportSession& s, int32_t page) {
  InterpreterContext& ctx = s.Interp;
  LayoutState& l = ctx.Layout;
  ctx.Pages.CurrentPage = page;
  l.CurrentY = 0;
  ResetPageCanvas(s);
  if (const int32_t header = ShownHeader(s.Pages, page); header > 0) WalkBlock(s, header, true, Pass::Measure);
  MeasureFooter(s, ShownFooter(s.Pages, page));
  if (!ShowsCommon(s.Pages, page)) return;
  l.CurrentLine = ctx.CommonLine;
  MeasureReportLine(ctx);
}
}  // namespace

std::vector<bool> RecordsOfBlocks(ReportSession& s) {
  std::vector<bool> inBlock(static_cast<size_t>(s.Store.RecordCount()) + 2, false);
  // Pagination names a page's footer on all its records, a [FOOTER] line
  // ending a page too: the line's own text tells where a block begins.
  std::vector<std::pair<int32_t, bool>> markers;  // record, header
  int32_t r = 1;
  auto take = [&](const WorkRecord& rec) {
    const SectionMarker marker = SectionMarkerOf(rec.registro);
    if (marker == SectionMarker::Header || marker == SectionMarker::Footer)
      markers.emplace_back(r, marker == SectionMarker::Header);
    ++r;
    return true;
  };
  // Lines of one record and no marker are passed in runs of the text, a
  // stretch at a time so that a record changed since holds up only its own:
  // a record at a time, each is made anew.
  constexpr int32_t kStretch = 4096;
  const int32_t last = s.Store.RecordCount();
  while (r <= last) {
    int32_t heard = 0;
    s.Store.ForEachTextLine(
        r, std::min(last, r + kStretch - 1),
        [&](std::string_view) {
          ++heard;
          return true;
        },
        [](std::string_view) { return true; });
    r += heard;
    if (r <= last && heard < kStretch) take(s.Store.Record(r));
  }
  Aside(s, [&] {
    for (const auto& [marker, header] : markers) {
      const int32_t end = WalkBlock(s, marker, header, Pass::Skip);
      for (int32_t k = marker + 1; k < end && k <= s.Store.RecordCount(); ++k) inBlock[static_cast<size_t>(k)] = true;
    }
  });
  return inBlock;
}

namespace {
// Walks page `page`'s own lines as pagination measured them, telling `at`
// of each before it is measured: its record, its text, and whether a line
// of marks before it is read as it stands on the page (no block open, in
// no header or footer block, no footer among the data, or the [HEADER] or
// [FOOTER] line the page begins with). `at` returns false to stop.
void WalkOwnLines(ReportSession& s, int32_t page, const std::vector<bool>& blocks,
                  const std::function<bool(int32_t, const std::string&, bool)>& at) {
  auto ofBlock = [&](int32_t r) {
    return r >= 0 && static_cast<size_t>(r) < blocks.size() && blocks[static_cast<size_t>(r)];
  };
  InterpreterContext& ctx = s.Interp;
  LayoutState& l = ctx.Layout;
  const int32_t start = Entry(s.Pages.PageStartIndex, page);
  const int32_t end = Entry(s.Pages.PageEndRecord, page);
  MeasurePageStart(s, page);
  bool inFooter = false;
  s.CurrentRecord = start;
  while (s.CurrentRecord < end) {
    const int32_t here = s.CurrentRecord + 1;
    s.ReadNextLine();
    const std::string& line = l.CurrentLine;
    if (Is(line, "END_OF_FILE")) return;
    // Before the [HEADER] or [FOOTER] line a page begins with, it leaves
    // the page that line's blocks; before another marker it would take
    // the place of the marker's record.
    const bool leads = here == start + 1 && (Is(line, "[HEADER]") || Is(line, "[FOOTER]"));
    if (Is(line, "[FOOTER]")) inFooter = true;
    // A line of its own is read as it stands only where no block is open.
    const bool free =
        (leads || (!inFooter && !IsMarkerExactly(line))) && l.CommandBlockText.empty() && !ofBlock(here);
    if (!at(here, line, free)) return;
    if (Is(line, "[DATA]")) inFooter = false;
    if (!inFooter) MeasureReportLine(s.Interp);
    if (Is(line, "[HEADER]")) break;
  }
}
}  // namespace

MarkLinePlace MarkLinePlaceOf(ReportSession& s, int32_t page, const std::vector<bool>& blocks) {
  MarkLinePlace place;
  Aside(s, [&] {
    InterpreterContext& ctx = s.Interp;
    LayoutState& l = ctx.Layout;
    const int32_t start = Entry(s.Pages.PageStartIndex, page);
    if (s.Store.Record(start + 1).HeaderStart == start + 1) {
      // A page of nothing but the [HEADER] line that ends it. A header
      // block running to the report's end serves this page alone: a line
      // at its end is read there, with that header.
      ctx.Pages.CurrentPage = page;
      l.CurrentY = 0;
      ResetPageCanvas(s);
      if (WalkBlock(s, start + 1, true, Pass::Measure) >= s.Store.RecordCount()) {
        if (OpenBlockLeft(l) == 0) place = {s.Store.RecordCount(), l.LineSpacing};
        return;
      }
    }
    WalkOwnLines(s, page, blocks, [&](int32_t here, const std::string&, bool free) {
      if (free) place = {here, l.LineSpacing};
      return !free;
    });
  });
  return place;
}

std::vector<MarkLinePlace> InlineMarkPlacesOf(ReportSession& s, int32_t page, const std::vector<bool>& blocks) {
  std::vector<MarkLinePlace> places;
  Aside(s, [&] {
    WalkOwnLines(s, page, blocks, [&](int32_t here, const std::string& line, bool free) {
      if (free && ClassifyReportLine(line) == ReportLineKind::Ordinary)
        places.push_back({here, s.Interp.Layout.LineSpacing});
      return true;
    });
  });
  return places;
}

std::vector<bool> RecordsReadForMarks(ReportSession& s) {
  std::vector<bool> read(static_cast<size_t>(s.Store.RecordCount()) + 2, false);
  auto note = [&](int32_t from, int32_t to) {
    for (int32_t r = std::max(from, 1); r <= to && r <= s.Store.RecordCount(); ++r) read[static_cast<size_t>(r)] = true;
  };
  Aside(s, [&] {
    for (int32_t page = 1; page <= s.PageCount(); ++page) {
      const int32_t start = Entry(s.Pages.PageStartIndex, page);
      const PageBlockRecords blocks = BlockRecordsOfPage(s, page);
      note(blocks.headerFirst, blocks.headerLast);
      note(blocks.footerFirst, blocks.footerLast);
      const int32_t end = Entry(s.Pages.PageEndRecord, page);
      bool inFooter = false, ended = false;
      s.CurrentRecord = start;
      while (s.CurrentRecord < end) {
        // Lines of one record, no marker among them, are read in runs of
        // the text: made one at a time, each is copied out trimmed.
        int32_t heard = 0;
        s.Store.ForEachTextLine(
            s.CurrentRecord + 1, end,
            [&](std::string_view line) {
              ++heard;
              if (!inFooter) note(s.CurrentRecord + heard, s.CurrentRecord + heard);
              ended = EqualsUpper(TrimmedView(line), "END_OF_FILE");
              return !ended;
            },
            [](std::string_view) { return true; });
        s.CurrentRecord += heard;
        if (ended) break;
        if (s.CurrentRecord >= end) break;
        const int32_t here = s.CurrentRecord + 1;
        s.ReadNextLine();
        const std::string& line = s.Interp.Layout.CurrentLine;
        if (Is(line, "[FOOTER]")) inFooter = true;
        if (Is(line, "[DATA]")) inFooter = false;
        if (!inFooter) note(here, s.CurrentRecord);
        if (Is(line, "END_OF_FILE")) break;
      }
    }
  });
  return read;
}


}  // namespace kex
