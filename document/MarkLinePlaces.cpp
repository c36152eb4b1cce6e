// Where a line of marks is read on its page, and which lines a page's walk
// reads, found by walking the pages aside as pagination walked them.
#include <algorithm>

#include "document/Paging.h"
#include "document/PagingWalk.h"
#include "interp/MeasureReportLine.h"

namespace kex {

namespace paging {

// What lines put before the [HEADER] line at `record` would begin a page
// with. The page that line ends alone is laid out with the header it
// begins; lines before it are read with the header in force before it.
// Measured aside: the layout, the page's label and the marks read stay as
// they were.
MarksStart StartBeforeHeader(ReportSession& s, int32_t record) {
  InterpreterContext& ctx = s.Interp;
  LayoutState& l = ctx.Layout;
  const int32_t header = record > 1 ? s.Store.Record(record - 1).HeaderStart : 0;
  const int32_t footer = s.Store.Record(record).FooterStart;
  const LayoutState layout = l;
  const int32_t page = ctx.Pages.CurrentPage;
  const bool labelled = page >= 0 && static_cast<size_t>(page) < ctx.Pages.PageLabels.size();
  const std::string label = labelled ? ctx.Pages.PageLabels[static_cast<size_t>(page)] : std::string();
  const int32_t hits = ctx.Search.SearchHits;
  AsideHost aside;
  InterpreterHost* host = ctx.Host;
  ctx.Host = &aside;
  if (header > 0) WalkBlock(s, header, true, Pass::Measure);
  MeasureFooter(s, footer);
  l.CurrentLine = ctx.CommonLine;
  MeasureReportLine(ctx);
  const MarksStart before{OpenBlockLeft(l), l.LineSpacing};
  ctx.Host = host;
  l = layout;
  if (labelled) ctx.Pages.PageLabels[static_cast<size_t>(page)] = label;
  ctx.Search.SearchHits = hits;
  return before;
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
  Aside(s, [&] {
    for (int32_t r = 1; r <= s.Store.RecordCount(); ++r) {
      const WorkRecord rec = s.Store.Record(r);
      // Pagination names a page's footer on all its records, a [FOOTER]
      // line ending a page too: the line's own text tells where a block begins.
      const SectionMarker marker = SectionMarkerOf(rec.registro);
      const bool header = marker == SectionMarker::Header, footer = marker == SectionMarker::Footer;
      if (!header && !footer) continue;
      const int32_t end = WalkBlock(s, r, header, Pass::Skip);
      for (int32_t k = r + 1; k < end && k <= s.Store.RecordCount(); ++k) inBlock[static_cast<size_t>(k)] = true;
    }
  });
  return inBlock;
}

MarkLinePlace MarkLinePlaceOf(ReportSession& s, int32_t page, const std::vector<bool>& blocks) {
  MarkLinePlace place;
  auto ofBlock = [&](int32_t r) { return r >= 0 && static_cast<size_t>(r) < blocks.size() && blocks[static_cast<size_t>(r)]; };
  Aside(s, [&] {
    InterpreterContext& ctx = s.Interp;
    LayoutState& l = ctx.Layout;
    const int32_t start = Entry(s.Pages.PageStartIndex, page);
    const int32_t end = Entry(s.Pages.PageEndRecord, page);
    const int32_t header = s.Store.Record(start + 1).HeaderStart;
    if (header == start + 1) {
      // A page of nothing but the [HEADER] line that ends it. A header
      // block running to the report's end serves this page alone: a line
      // at its end is read there, with that header.
      ctx.Pages.CurrentPage = page;
      l.CurrentY = 0;
      ResetPageCanvas(s);
      // What the header before it leaves open is no matter here: this
      // page measures its own header alone.
      if (WalkBlock(s, start + 1, true, Pass::Measure) >= s.Store.RecordCount()) {
        if (OpenBlockLeft(l) == 0) place = {s.Store.RecordCount(), l.LineSpacing};
        return;
      }
      // Else a line put before that line is read with the header in force
      // before it.
      const MarksStart before = StartBeforeHeader(s, start + 1);
      if (before.openBlock == 0) place = {start + 1, before.spacing, true};
      return;
    }
    MeasurePageStart(s, page);
    bool inFooter = false;
    s.CurrentRecord = start;
    while (s.CurrentRecord < end) {
      const int32_t here = s.CurrentRecord + 1;
      s.ReadNextLine();
      const std::string& line = l.CurrentLine;
      if (Is(line, "END_OF_FILE")) return;
      if (Is(line, "[FOOTER]")) inFooter = true;
      // A line of its own is read as it stands only where no block is open;
      // before a marker it would take the place of the marker's record.
      if (!inFooter && l.CommandBlockText.empty() && !IsMarkerExactly(line) && !ofBlock(here)) {
        place = {here, l.LineSpacing};
        return;
      }
      if (Is(line, "[DATA]")) inFooter = false;
      if (!inFooter) MeasureReportLine(s.Interp);
      if (Is(line, "[HEADER]")) break;
    }
  });
  return place;
}

std::vector<bool> RecordsReadForMarks(ReportSession& s) {
  std::vector<bool> read(static_cast<size_t>(s.Store.RecordCount()) + 2, false);
  auto note = [&](int32_t from, int32_t to) {
    for (int32_t r = std::max(from, 1); r <= to && r <= s.Store.RecordCount(); ++r) read[static_cast<size_t>(r)] = true;
  };
  for (int32_t page = 1; page <= s.PageCount(); ++page) {
    const int32_t start = Entry(s.Pages.PageStartIndex, page);
    Aside(s, [&] {
      const PageBlockRecords blocks = BlockRecordsOfPage(s, page);
      note(blocks.headerFirst, blocks.headerLast);
      note(blocks.footerFirst, blocks.footerLast);
      const int32_t end = Entry(s.Pages.PageEndRecord, page);
      bool inFooter = false;
      s.CurrentRecord = start;
      while (s.CurrentRecord < end) {
        const int32_t here = s.CurrentRecord + 1;
        s.ReadNextLine();
        const std::string& line = s.Interp.Layout.CurrentLine;
        if (Is(line, "[FOOTER]")) inFooter = true;
        if (Is(line, "[DATA]")) inFooter = false;
        if (!inFooter) note(here, s.CurrentRecord);
        if (Is(line, "END_OF_FILE")) return;
      }
    });
  }
  return read;
}


}  // namespace kex
