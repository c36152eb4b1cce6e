// The pages of the control's line store: laying them out with the measure
// pass, and printing one in a pass. Both walk a page by the same rules, and
// printing ends a page's data exactly where pagination ended it, so every
// line of the report is printed once.
#include <string>
#include <string_view>

#include "common/Fields.h"
#include "common/Numbers.h"
#include "common/TextFile.h"
#include "control/ControlProcess.h"
#include "control/PrintJob.h"
#include "interp/CommandBlock.h"
#include "interp/MeasureReportLine.h"
#include "interp/ReportLineKind.h"
#include "printinterp/PrintReportLine.h"

namespace kex {
namespace {

// How far back from the end pagination looks for a last page break.
constexpr int kTrailingBreakLookBack = 5;

bool Is(const std::string& line, std::string_view upper) {
  if (line.size() != upper.size()) return false;
  for (size_t i = 0; i < line.size(); ++i)
    if (UpperAscii(line[i]) != upper[i]) return false;
  return true;
}

bool IsMarker(const std::string& line) {
  return Is(line, "[HEADER]") || Is(line, "[DATA]") || Is(line, "[FOOTER]");
}

bool PageFull(const LayoutState& l) {
  return l.CurrentY > l.MaxY || (l.FooterTop > 0 && l.CurrentY > l.FooterTop - l.LineSpacing);
}

// One pass over lines: measured, printed, or passed over.
struct LinePass {
  PrintJob& job;
  PrintContext* print = nullptr;  // null: measured
  int pass = kPassWholePage;

  void Run() const {
    if (print) PrintReportLine(*print, pass);
    else MeasureReportLine(job.Interp);
  }
};

// A header block from its marker record; ends after "[DATA]" or "[FOOTER]".
void WalkHeader(PrintJob& job, int32_t record, const LinePass& run) {
  job.CurrentRecord = record;
  job.ReadLineHere();
  while (true) {
    const std::string& line = job.Interp.Layout.CurrentLine;
    const bool end = Is(line, "[DATA]") || Is(line, "[FOOTER]") || Is(line, "END_OF_FILE");
    if (!IsMarker(line) && !end) run.Run();
    if (end) return;
    job.ReadNextLine();
  }
}

// A footer block from its marker record; ends after "[DATA]", "[HEADER]"
// or the end of the store.
void WalkFooter(PrintJob& job, int32_t record, const LinePass& run) {
  job.CurrentRecord = record;
  job.ReadLineHere();
  while (true) {
    const std::string& line = job.Interp.Layout.CurrentLine;
    const bool end = Is(line, "[DATA]") || Is(line, "[HEADER]") || Is(line, "END_OF_FILE");
    if (!IsMarker(line) && !end) run.Run();
    if (end) return;
    job.ReadNextLine();
  }
}

// The height of the footer block at `record` sets where the footer begins;
// CurrentY and CurrentRecord come back as they were.
void MeasureFooter(PrintJob& job, int32_t record) {
  LayoutState& l = job.Interp.Layout;
  const double keepY = l.CurrentY;
  const int32_t keepRecord = job.CurrentRecord;
  l.CurrentY = 0;
  WalkFooter(job, record, LinePass{job});
  l.FooterTop = l.MaxY - l.CurrentY;
  l.CurrentY = keepY;
  job.CurrentRecord = keepRecord;
}

// A "[FOOTER]" block met among a page's data lines: its height counts for
// the rest of the page, its lines are not data. CurrentRecord ends on the
// line that closed the block.
void PassInnerFooter(PrintJob& job) {
  const int32_t marker = job.CurrentRecord;
  MeasureFooter(job, marker);
  job.CurrentRecord = marker;
  job.ReadLineHere();
  while (true) {
    const std::string& line = job.Interp.Layout.CurrentLine;
    if (Is(line, "[DATA]") || Is(line, "[HEADER]") || Is(line, "END_OF_FILE")) return;
    job.ReadNextLine();
  }
}

// The data lines of a page from its start record. Pagination (endRecord 0)
// stops after the line that fills the page; printing stops after the record
// pagination ended the page on. Both stop at "[HEADER]" and the end.
void WalkData(PrintJob& job, int32_t startRecord, int32_t endRecord, const LinePass& run) {
  LayoutState& l = job.Interp.Layout;
  job.CurrentRecord = startRecord;
  while (true) {
    job.ReadNextLine();
    if (Is(l.CurrentLine, "[FOOTER]")) PassInnerFooter(job);
    const std::string& line = l.CurrentLine;
    const bool end = Is(line, "END_OF_FILE");
    if (end && run.print) job.Interp.Pages.PageCount = job.Interp.Pages.CurrentPage;
    if (!IsMarker(line) && !end) run.Run();
    if (end || Is(line, "[HEADER]")) return;
    if (endRecord > 0 ? job.CurrentRecord >= endRecord : PageFull(l)) return;
  }
}

// Removes the last page-break command from the line at `record`, keeping
// the rest of its text; true when there was one.
bool RemovePageBreak(PrintJob& job, int32_t record) {
  const LayoutState& l = job.Interp.Layout;
  WorkRecord first = job.Store.Record(record);
  std::string raw(first.registro);
  if (first.Continue) raw += job.Store.Record(record + 1).registro;
  const size_t at = LastPageBreakCommand(raw, l.OpenDelimiter, l.CloseDelimiter);
  if (at == std::string::npos) return false;
  raw.erase(at, 3);
  job.Store.SetLineText(record, TrimBlanks(raw));
  return true;
}

}  // namespace

bool PaginateLineStore(PrintJob& job) {
  InterpreterContext& ctx = job.Interp;
  LayoutState& l = ctx.Layout;
  PageNumbering& pages = ctx.Pages;
  const int32_t maxPages = job.MaxPages();
  // Labels grow with the pages laid out.
  auto& labels = pages.PageLabels;
  labels.clear();
  labels.reserve(static_cast<size_t>(maxPages) + 1);
  pages.PageCount.reset();
  pages.CurrentPage = 0;
  // The marks written into the report come into the table once, while the
  // pages are laid out.
  ctx.ReadingAnnotations = 1;
  while (true) {
    const int32_t page = ++pages.CurrentPage;
    if (labels.size() <= static_cast<size_t>(page)) labels.resize(static_cast<size_t>(page) + 1);
    l.CurrentY = 0;
    const int32_t start = job.PageStart(page);
    const WorkRecord first = job.Store.Record(start + 1);
    if (first.HeaderStart > 0) WalkHeader(job, first.HeaderStart, LinePass{job});
    if (first.FooterStart > 0) MeasureFooter(job, first.FooterStart);
    l.CurrentLine = ctx.CommonLine;
    MeasureReportLine(ctx);
    WalkData(job, start, 0, LinePass{job});
    if (Is(l.CurrentLine, "[HEADER]")) {
      // The next page begins after the new header block's "[DATA]".
      job.ReadLineHere();
      while (!Is(l.CurrentLine, "END_OF_FILE") && !Is(l.CurrentLine, "[DATA]")) job.ReadNextLine();
      ++job.CurrentRecord;
    }
    const bool atEnd = Is(l.CurrentLine, "END_OF_FILE");
    if (page + 1 > maxPages) {
      ctx.ReadingAnnotations = 0;
      job.Error = "The report has more pages than the page limit (" + std::to_string(maxPages - 1) +
                  ") allows; MAXPAGES of maxpages.dat sets it.";
      return false;
    }
    job.SetPageStart(page + 1, job.CurrentRecord);
    if (atEnd) break;
  }
  ctx.ReadingAnnotations = 0;
  int32_t count = pages.CurrentPage;

  // A page break ending the report makes no empty page of its own.
  const int32_t end = job.CurrentRecord;
  for (int32_t r = end - 1; r >= end - kTrailingBreakLookBack && r >= 1; --r) {
    int32_t at = r;
    const std::string line = job.Store.ReadLine(at);
    if (line.empty()) continue;
    if (count > 1 && RemovePageBreak(job, r)) --count;
    break;
  }
  // Nor does a last page that holds nothing but blank lines: a report whose
  // last page is exactly full.
  if (count > 1) {
    int32_t r = job.PageStart(count) + 1;
    while (r < job.Store.RecordCount() && TrimBlanks(job.Store.Record(r).registro).empty()) ++r;
    if (TrimBlanks(job.Store.Record(r).registro) == "END_OF_FILE") --count;
  }
  pages.PageCount = count;
  pages.CurrentPage = count;

  for (int32_t p = 1; p <= count; ++p) {
    std::string& label = labels[static_cast<size_t>(p)];
    if (!label.empty()) continue;
    label = p == 1 ? "1" : NumberToText(NumberFromText(labels[static_cast<size_t>(p - 1)]) + 1);
  }

  // Each page's start record carries the footer in force near its end,
  // which the page is printed with.
  for (int32_t p = 1; p <= count; ++p) {
    const int32_t last = job.PageStart(p + 1) - 1;
    const int32_t footer = job.Store.Record(last).FooterStart;
    for (int32_t r = last; r >= job.PageStart(p) && r >= 1; --r)
      if (job.Store.Record(r).FooterStart != footer) job.Store.SetFooterStart(r, footer);
  }
  return true;
}

void PrintPage(PrintJob& job, PrintContext& ctx, int32_t page, int pass) {
  ctx.Printer = &job.Process.Printer.Page();
  Surface& printer = *ctx.Printer;
  LayoutState& l = job.Interp.Layout;
  job.Interp.Pages.CurrentPage = page;
  if (pass == kPassMarkers || pass == kPassNotes) PrintPageAnnotations(ctx, pass);
  printer.ScaleTop = job.Report.TopMargin;
  printer.CurrentY = 0;
  l.CurrentY = 0;
  const LinePass printing{job, &ctx, pass};
  const int32_t start = job.PageStart(page);
  const WorkRecord first = job.Store.Record(start);
  if (first.HeaderStart > 0) WalkHeader(job, first.HeaderStart, printing);
  const int32_t footer = first.FooterStart;
  if (footer > 0) {
    MeasureFooter(job, footer);
    const double keepY = l.CurrentY;
    l.CurrentY = l.FooterTop;
    WalkFooter(job, footer, printing);
    l.CurrentY = keepY;
  }
  const bool dataLayer = pass == kPassWholePage || pass == kPassBackground || pass == kPassText;
  if (dataLayer) {
    l.CurrentLine = job.Interp.CommonLine;
    PrintReportLine(ctx, pass);
    WalkData(job, start, job.PageStart(page + 1), printing);
  }
  if (pass == kPassWholePage || pass == kPassNotes) job.Process.Printer.NewPage();
}

int IsPageInList(int32_t page, const std::string& list) {
  const int count = CountFields(list, ",");
  for (int n = 1; n <= count; ++n) {
    const std::string item = NthField(list, n, ",");
    if (item.find('-') != std::string::npos) {
      const double lo = NumberFromText(NthField(item, 1, "-"));
      const double hi = NumberFromText(NthField(item, 2, "-"));
      if (lo <= page && page <= hi) return 1;
    } else if (NumberFromText(item) == page && !TrimBlanks(item).empty()) {
      return 1;
    }
  }
  return 0;
}

}  // namespace kex
