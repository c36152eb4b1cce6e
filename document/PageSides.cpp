#include "document/PageSides.h"

#include <algorithm>
#include <functional>

#include "barcode/BarcodeRuns.h"
#include "common/TextFile.h"
#include "document/ReportSession.h"

namespace kex {

namespace {

// One dot of the page at 100 per cent: a letter's cell may stand this far
// past the side without ink there.
constexpr double kEdgeSlack = 15;

}  // namespace

SideWatch::SideWatch(Surface& page, const LayoutState& layout, const int32_t& record)
    : page_(page), layout_(layout), record_(record) {
  static_cast<Surface&>(*this) = static_cast<const Surface&>(page);
}

// Copies only the Surface part back, so state changed while drawing through the watch reaches the
// page.
void SideWatch::Finish() { static_cast<Surface&>(page_) = static_cast<const Surface&>(*this); }

void SideWatch::Drawn(double x1, double y1, double x2, double y2) {
  // The report's own lines: marks and notes over the page are the user's.
  if (!layout_.PassActive) return;
  const double zoom = layout_.ZoomFactor;
  // The corners may come in either order, and the scale offsets are taken off first. With a
  // ZoomFactor of 2 the slack is 30, so a left of -30 passes and -31 is marked.
  const double left = std::min(x1, x2) - ScaleLeft, right = std::max(x1, x2) - ScaleLeft;
  const double top = std::min(y1, y2) - ScaleTop;
  char edges = 0;
  if (left < -kEdgeSlack * zoom) edges |= PageIndex::FitNote::kLeftEdge;
  if (right > (layout_.PageWidth + kEdgeSlack) * zoom) edges |= PageIndex::FitNote::kRightEdge;
  // Above the top: no page holds it, whichever the line stands on.
  if (top < -kEdgeSlack * zoom && !symbol_) edges |= PageIndex::FitNote::kTopEdge;
  if (edges == 0) return;
  std::string line = TrimBlanks(layout_.CurrentLine);
  // Marks in a row from one line text merge into a single entry, which keeps the first record and
  // gathers the edges.
  if (!crossed_.empty() && crossed_.back().Line == line) {
    crossed_.back().Edges |= edges;
    return;
  }
  crossed_.push_back({std::move(line), edges, record_});
}

void SideWatch::BarcodeCut(const BarcodeRunCut& run) {
  if (layout_.PassActive) barcodes_.push_back({run, TrimBlanks(layout_.CurrentLine), record_});
}

void SideWatch::Cls() {
  Push().Cls();
  Pull();
}

void SideWatch::ClipTo(double left, double top, double right, double bottom) {
  Push().ClipTo(left, top, right, bottom);
}

void SideWatch::Unclip() { Push().Unclip(); }

void NoteSidesCrossed(PageIndex& index, const LineStore& store, int32_t page, std::vector<SideWatch::Crossed> crossed) {
  using Note = PageIndex::FitNote;
  // Different pages and lines can share a key, so a match must still be checked against the note's
  // page and line key.
  auto key = [](int32_t p, uint64_t line) { return line ^ (static_cast<size_t>(p) * 0x9e3779b97f4a7c15ULL); };
  auto rebuild = [&] {
    index.SideNotesAt.clear();
    for (size_t i = 0; i < index.FitNotes.size(); ++i)
      if (index.FitNotes[i].What == Note::SideCut)
        index.SideNotesAt.emplace(key(index.FitNotes[i].Page, index.FitNotes[i].LineKey), i);
  };
  if (index.FitNotes.empty()) index.SideNotesAt.clear();
  for (SideWatch::Crossed& c : crossed) {
    c.Line = LineAsHeld(index, store, c.Record, std::move(c.Line));
    const uint64_t line = FitLineKey(c.Line);
    const size_t k = key(page, line);
    auto find = [&]() -> Note* {
      bool stale = false;
      // A position past the end, or a note there with another key, shows that the table no longer
      // matches the notes.
      for (auto [it, end] = index.SideNotesAt.equal_range(k); it != end; ++it) {
        Note* n = it->second < index.FitNotes.size() ? &index.FitNotes[it->second] : nullptr;
        if (!n || n->What != Note::SideCut || key(n->Page, n->LineKey) != k) stale = true;
        else if (n->Page == page && n->LineKey == line) return n;
      }
      // Rebuilding clears the table and ends its iterators, so the search starts afresh
      // afterwards.
      if (!stale) return nullptr;
      // The notes were emptied or thinned since: where they stand now.
      rebuild();
      for (auto [it, end] = index.SideNotesAt.equal_range(k); it != end; ++it) {
        Note& n = index.FitNotes[it->second];
        if (n.Page == page && n.LineKey == line) return &n;
      }
      return nullptr;
    };
    if (Note* kept = find()) {
      kept->Parts |= c.Edges;
      continue;
    }
    // The position is taken before the note is added, while the size is still the index of the
    // next slot.
    index.SideNotesAt.emplace(k, index.FitNotes.size());
    index.NoteFitLine(page, Note::SideCut, std::move(c.Line), c.Edges, store, c.Record);
  }
}

void NoteBarcodesCut(PageIndex& index, const LineStore& store, int32_t page, std::vector<SideWatch::Barcode> barcodes) {
  using Note = PageIndex::FitNote;
  for (SideWatch::Barcode& b : barcodes) {
    Note note{.Page = page, .What = Note::BarcodeCut, .Line = LineAsHeld(index, store, b.Record, std::move(b.Line)),
              .Parts = b.Cut.PastTop ? Note::kTopEdge : char{0}};
    note.LineKey = FitLineKey(note.Line);
    note.Run = std::string(BarcodeModeWord(b.Cut.Mode)) + " \"" + b.Cut.Run + "\"";
    note.Angle = b.Cut.Angle;
    // A page drawn again cuts its runs again: each is noted once.
    if (std::find(index.FitNotes.rbegin(), index.FitNotes.rend(), note) == index.FitNotes.rend())
      index.FitNotes.push_back(std::move(note));
  }
}

}  // namespace kex
