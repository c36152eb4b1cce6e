#include "document/Paging.h"
#include "document/PagingWalk.h"

#include <algorithm>
#include <utility>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/Numbers.h"
#include "common/TextFile.h"
#include "document/PageFit.h"
#include "document/PageSides.h"
#include "document/PlainPaging.h"
#include "document/ReportSession.h"
#include "interp/CommandBlock.h"
#include "interp/DrawCommand.h"
#include "interp/DrawReportLine.h"
#include "interp/LinkCommands.h"
#include "interp/MarkerBands.h"
#include "interp/MeasureReportLine.h"
#include "interp/ReportLineKind.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/MessageBoxes.h"
#include "platform/RecordingSurface.h"
#include "platform/SourceFiles.h"
#include "platform/Surface.h"

namespace kex {
namespace paging {

bool PageFull(const LayoutState& l) {
  return l.CurrentY > l.MaxY || (l.FooterTop > 0 && l.CurrentY > l.FooterTop - l.LineSpacing);
}

void Run(ReportSession& s, Pass pass, PagePart part) {
  if (pass == Pass::Measure) MeasureReportLine(s.Interp);
  else if (pass == Pass::Draw) DrawReportLine(s.Interp);
  else if (pass == Pass::Print) pass.printer->Line(part);
  else if (pass == Pass::Carry) pass.carry->Line(s.Interp.Layout.CurrentLine);
  else if (pass == Pass::Collect) pass.collected->push_back(s.Interp.Layout.CurrentLine);
}

int32_t WalkBlock(ReportSession& s, int32_t markerRecord, bool header, Pass pass, bool* onlyLayout) {
  s.CurrentRecord = markerRecord;
  s.ReadLineHere();
  while (true) {
    const std::string& line = s.Interp.Layout.CurrentLine;
    const bool end = Is(line, "END_OF_FILE") || Is(line, "[DATA]") ||
                     (header ? Is(line, "[FOOTER]") : Is(line, "[HEADER]"));
    if (!IsMarkerExactly(line) && !end) {
      const LayoutState& l = s.Interp.Layout;
      if (onlyLayout && !MeasureMovesOnlyTheLayout(line, l.OpenDelimiter, l.CloseDelimiter)) *onlyLayout = false;
      Run(s, pass, header ? PagePart::Header : PagePart::Footer);
      if (onlyLayout && !s.Interp.Layout.CommandBlockText.empty()) *onlyLayout = false;
    }
    if (end) return s.CurrentRecord;
    s.ReadNextLine();
  }
}

// What measuring a header or footer block did to the layout on a page, for
// the next: while the block's lines move nothing but the layout and the
// next page meets it in the same state, measuring it again comes out the
// same. Most reports have one header and one footer for every page.
class KeptBlockMeasure {
 public:
  // Measures the block at `markerRecord`, or takes what it did before.
  void Measure(ReportSession& s, int32_t markerRecord, bool header) {
    const InterpreterContext& ctx = s.Interp;
    LayoutState& l = s.Interp.Layout;
    const State before = StateOf(s, markerRecord);
    const bool plain = l.CommandBlockText.empty() && ctx.Search.SearchText.empty() && PagingShortcuts();
    if (plain && kept_ && before == before_) {
      l.CurrentY = after_.y;
      l.LineSpacing = after_.spacing;
      l.MeasureCharset = after_.charset;
      return;
    }
    bool onlyLayout = plain;
    WalkBlock(s, markerRecord, header, Pass::Measure, &onlyLayout);
    kept_ = onlyLayout;
    before_ = before;
    after_ = {l.CurrentY, l.LineSpacing, l.MeasureCharset};
  }

 private:
  // All a measure reads that a page may change, or a command or the
  // settings may.
  struct State {
    int32_t record;
    double y, spacing, defaultSpacing, maxY, footerTop;
    int charset;
    char open, close;
    int readingAnnotations;
    bool operator==(const State&) const = default;
  };
  struct After {
    double y, spacing;
    int charset;
  };
  static State StateOf(const ReportSession& s, int32_t record) {
    const LayoutState& l = s.Interp.Layout;
    return {record,       l.CurrentY,   l.LineSpacing, l.DefaultSpacing, l.MaxY, l.FooterTop, l.MeasureCharset,
            l.OpenDelimiter, l.CloseDelimiter, s.Interp.ReadingAnnotations};
  }

  bool kept_ = false;
  State before_{};
  After after_{};
};

double PlacedFooterTop(const ReportSession& s, int32_t footerRecord, double height) {
  if (footerRecord <= 0) return 0;
  double top = s.Interp.Layout.MaxY - height;
  const auto place = s.Pages.FooterPlaces.find(s.Interp.Pages.CurrentPage);
  const bool placed = place != s.Pages.FooterPlaces.end() && place->second.Footer == footerRecord;
  if (placed && place->second.Below) return std::min(top, 0.0);
  if (placed) top -= place->second.Lift;
  // A footer reaching the top of the data area leaves no room for a line:
  // the page is full before its first, not without a footer.
  return top > 0 ? top : std::numeric_limits<double>::min();
}

double MeasureFooter(ReportSession& s, int32_t footerRecord, KeptBlockMeasure* kept) {
  LayoutState& l = s.Interp.Layout;
  if (footerRecord <= 0) {
    l.FooterTop = 0;
    return 0;
  }
  const double keep = l.CurrentY;
  l.CurrentY = 0;
  if (kept) kept->Measure(s, footerRecord, false);
  else WalkBlock(s, footerRecord, false, Pass::Measure);
  const double height = l.CurrentY;
  l.FooterTop = PlacedFooterTop(s, footerRecord, height);
  l.CurrentY = keep;
  return height;
}

char OpenBlockLeft(const LayoutState& l) {
  if (l.CommandBlockText.empty()) return 0;
  return BlockHoldsSavedMark(l.CommandBlockText + l.CloseDelimiter, l.OpenDelimiter, l.CloseDelimiter) ? 2 : 1;
}

void WalkPageLines(ReportSession& s, int32_t startRecord, int32_t endRecord, Pass pass, bool* footerSeen,
                   LinesLow* low) {
  s.CurrentRecord = startRecord;
  std::string& current = s.Interp.Layout.CurrentLine;
  bool inFooter = false;
  // The line in CurrentLine at CurrentRecord; true when the walk ends after it.
  auto walked = [&] {
    const std::string& line = current;
    if (Is(line, "[FOOTER]")) inFooter = true;
    if (inFooter && footerSeen) *footerSeen = true;
    if (inFooter && low) low->footer = true;
    if (Is(line, "[DATA]")) inFooter = false;
    if (!inFooter) {
      const double top = s.Interp.Layout.CurrentY, spacing = s.Interp.Layout.LineSpacing;
      Run(s, pass, PagePart::Lines);
      if (low) low->Line(s.CurrentRecord, top, spacing, s.Interp.Layout.CurrentY);
    }
    if (Is(line, "END_OF_FILE")) return true;
    if (endRecord > 0) return s.CurrentRecord >= endRecord;
    const LayoutState& l = s.Interp.Layout;
    return Is(line, "[HEADER]") || (PageFull(l) && !LaysNothingOut(line, l.OpenDelimiter, l.CloseDelimiter));
  };
  // Runs of plain lines come straight from the report's text, a few
  // records' worth at a time; a marker, a continued line or a record
  // changed since is read as a record.
  constexpr int32_t kRun = 1024;
  const bool fromText = s.Store.HoldsText() && PagingShortcuts();
  while (true) {
    if (fromText) {
      // Lines carried many at a time from the text, as long as they are
      // plain enough; the first that is not goes the way of every line.
      const bool bulk = pass == Pass::Carry && endRecord > s.CurrentRecord && !inFooter && pass.carry->Bulk() &&
                        s.Store.ReadsTextOf(s.CurrentRecord + 1, endRecord);
      if (bulk) {
        bool whole = true;
        const int32_t from = s.CurrentRecord + 1;
        size_t bytes = 0;
        s.Store.ForEachTextRun(from, [&](std::string_view run) {
          const size_t left = static_cast<size_t>(endRecord - s.CurrentRecord);
          size_t used = 0;
          s.CurrentRecord += static_cast<int32_t>(pass.carry->Lines(run, left, whole, used));
          bytes += used;
          return whole && s.CurrentRecord < endRecord;
        });
        s.Store.TookTextLines(from, s.CurrentRecord + 1 - from, bytes);
        if (s.CurrentRecord >= endRecord) return;
      }
      // The lines the loader noted as plain new lines each move the page
      // one line: their text is read only when one fills it.
      int32_t plain = 0;
      if (pass == Pass::Measure && endRecord == 0 && MeasuresPlainNewLines(s.Interp)) {
        LayoutState& l = s.Interp.Layout;
        plain = s.Store.PlainLinesFrom(s.CurrentRecord + 1, l.OpenDelimiter, l.CloseDelimiter);
        for (int32_t i = 0; i < plain; ++i) {
          ++s.CurrentRecord;
          if (!inFooter) {
            const double top = l.CurrentY, spacing = l.LineSpacing;
            MoveToNextLine(l);
            if (low) low->Line(s.CurrentRecord, top, spacing, l.CurrentY);
          }
          if (PageFull(l)) {
            s.ReadLineHere();
            return;
          }
        }
      }
      bool ended = false;
      // After such a run, or lines carried together, the next line alone:
      // more may follow it.
      const int32_t last = std::min(s.Store.RecordCount(), s.CurrentRecord + (plain > 0 || bulk ? 1 : kRun));
      s.Store.ForEachTextLine(
          s.CurrentRecord + 1, last,
          [&](std::string_view text) {
            ++s.CurrentRecord;
            const std::string_view line = TrimmedView(text);
            // Carried where it stands, but the end of the report.
            if (pass == Pass::Carry && !inFooter && !EqualsUpper(line, "END_OF_FILE")) {
              pass.carry->Line(line);
              ended = endRecord > 0 && s.CurrentRecord >= endRecord;
              if (ended) current.assign(line);
              return !ended;
            }
            // An ordinary line is measured where it stands and ends the
            // walk only by filling the page; CurrentLine then holds it.
            const double top = s.Interp.Layout.CurrentY, spacing = s.Interp.Layout.LineSpacing;
            if (pass == Pass::Measure && !inFooter && MeasureOrdinaryLine(s.Interp, line)) {
              const LayoutState& l = s.Interp.Layout;
              if (low) low->Line(s.CurrentRecord, top, spacing, l.CurrentY);
              ended = endRecord > 0 ? s.CurrentRecord >= endRecord
                                    : PageFull(l) && !LaysNothingOut(line, l.OpenDelimiter, l.CloseDelimiter);
              if (ended) current.assign(line);
              return !ended;
            }
            current.assign(line);
            ended = walked();
            return !ended;
          },
          [](std::string_view) { return true; });
      if (ended) return;
    }
    s.ReadNextLine();
    if (walked()) return;
  }
}

// Removes the last page-break command from the line at record r, keeping
// the rest of its text; true when there was one.
bool RemovePageBreak(ReportSession& s, int32_t r) {
  const LayoutState& l = s.Interp.Layout;
  // The stored text keeps its own blanks: cut the command out of the raw records.
  WorkRecord first = s.Store.Record(r);
  std::string raw(first.registro);
  if (first.Continue) raw += s.Store.Record(r + 1).registro;
  const size_t at = LastPageBreakCommand(raw, l.OpenDelimiter, l.CloseDelimiter);
  if (at == std::string::npos) return false;
  raw.erase(at, 3);
  while (!raw.empty() && raw.back() == ' ') raw.pop_back();
  s.Store.SetLineText(r, raw);
  return true;
}

namespace {
// Whether the report holds nothing but blank lines from record r to its end.
bool EndsAfterBlankLines(const ReportSession& s, int32_t r) {
  while (r < s.Store.RecordCount() && TrimBlanks(s.Store.Record(r).registro).empty()) ++r;
  return TrimBlanks(s.Store.Record(r).registro) == "END_OF_FILE";
}
}  // namespace

PageStartState ReportStart(const InterpreterContext& ctx) {
  const LayoutState& l = ctx.Layout;
  PageStartState start;
  start.LineSpacing = l.DefaultSpacing;
  start.Barcode.BarWidth = l.Barcode.DefaultBarWidth;
  start.Barcode.DefaultBarWidth = l.Barcode.DefaultBarWidth;
  // Chart properties hold for the whole run.
  start.ChartProperties = ctx.ChartProperties;
  return start;
}

}  // namespace paging

using namespace paging;

void ResetPageCanvas(ReportSession& s) { ResetPageLayout(s.Interp); }

void HidePageOverlays(ReportSession& s) {
  s.Interp.Links.Clear();
  s.Interp.Layout.LinkCounter = 0;
}

namespace {
// The line spacing and character set page `page` begins with, as
// pagination reached it; the measure walks need no more.
void BeginMeasuredPage(ReportSession& s, int32_t page) {
  InterpreterContext& ctx = s.Interp;
  ResetPageLayout(ctx);
  if (page < 1 || page > s.Pages.PagesStarted) return;
  const PageIndex::MeasureStart& start = Entry(s.Pages.PageMeasureStart, page);
  ctx.Layout.LineSpacing = start.spacing;
  ctx.Layout.MeasureCharset = start.charset;
  // What shows the runs of the page, as its drawing begins: a find walk
  // reads them so.
  if (!ctx.Search.SearchText.empty()) {
    const PageStartState drawn = StartOfPage(s, page);
    ctx.Layout.MeasureLook.BarcodeMode = drawn.Barcode.BarcodeMode;
    ctx.Layout.MeasureLook.PrintRegion = drawn.PrintRegion;
  }
}

}  // namespace

namespace paging {

void WalkPage(ReportSession& s, Pass pass, Surface& surface, const PageStartState* from) {
  InterpreterContext& ctx = s.Interp;
  LayoutState& l = ctx.Layout;
  PageIndex& index = s.Pages;
  const int32_t page = ctx.Pages.CurrentPage;
  if (from) BeginPage(ctx, *from, surface);
  else if (pass == Pass::Measure) BeginMeasuredPage(s, page);
  else BeginPage(ctx, StartOfPage(s, page), surface);
  l.CurrentY = 0;
  const int32_t start = Entry(index.PageStartIndex, page);
  const WorkRecord first = s.Store.Record(start + 1);
  // Pagination chose the page's header and footer (one leaving no room for
  // a line is left out) and where it ends.
  const bool laidOut = page >= 1 && page <= index.PagesStarted;
  const bool paginated = laidOut || (ctx.Pages.PageCount.has_value() && page <= *ctx.Pages.PageCount);
  const int32_t header = laidOut ? ShownHeader(index, page) : first.HeaderStart;
  const int32_t footer = paginated ? ShownFooter(index, page) : first.FooterStart;
  if (header > 0) WalkBlock(s, header, true, pass);
  const double headerEnd = l.CurrentY;
  MeasureFooter(s, footer);
  if (footer > 0 && (pass == Pass::Draw || pass == Pass::Print)) {
    l.CurrentY = l.FooterTop;
    WalkBlock(s, footer, false, pass);
    l.CurrentY = headerEnd;
  }
  if (pass == Pass::Print && !pass.printer->RunsPageLines()) return;
  if (!laidOut || ShowsCommon(index, page)) {
    l.CurrentLine = ctx.CommonLine;
    Run(s, pass, PagePart::Common);
  }
  if (pass == Pass::Print && !pass.printer->RunsOwnLines()) return;
  WalkPageLines(s, start, paginated ? Entry(index.PageEndRecord, page) : 0, pass);
}

}  // namespace paging

void PaginateReport(ReportSession& s) {
  InterpreterContext& ctx = s.Interp;
  LayoutState& l = ctx.Layout;
  PageIndex& index = s.Pages;
  const int32_t maxPages = index.MaxPages();
  auto& labels = ctx.Pages.PageLabels;
  // Laying out looks for nothing: a text found before waits aside, so that
  // the lines take the short ways.
  SearchState searched;
  std::swap(ctx.Search, searched);
  struct PutBack {
    SearchState& a;
    SearchState& b;
    ~PutBack() { std::swap(a, b); }
  } putBack{ctx.Search, searched};
  // While the report is laid out the measure pass takes the notes and marks
  // written in it into the annotation table, once per load.
  ctx.ReadingAnnotations = 1;
  if (s.Annotations) s.Annotations->BeginReadingAnnotations();
  ctx.Pages.CurrentPage = 0;
  ctx.Pages.PageCount.reset();
  index.PageBreakRemoved = {};
  bool limitReached = false, endsAtLimit = false;
  // The pages whose lines begin a footer block: their records name more
  // than one footer.
  std::vector<bool> footerInPage(static_cast<size_t>(maxPages) + 2, false);
  KeptBlockMeasure keptHeader, keptFooter;
  std::string status;  // written again for every page, in place
  // Page 1 begins from the report's start, whatever was drawn before.
  index.PageStarts.Clear();
  index.PagesStarted = 0;
  index.TailSetters.clear();
  BeginPage(ctx, ReportStart(ctx), *ctx.Page);
  l.CharsetsChosen.reset();
  if (s.Progress) s.Progress->Start({}, s.Store.RecordCount());
  PageTails tails(s);
  PageFit fit(s);
  LinesLow low;  // of the page being laid out
  index.ClearFitNotes();
  while (true) {
    int32_t page = ++ctx.Pages.CurrentPage;
    index.Reach(page + 1);
    if (labels.size() <= static_cast<size_t>(page)) labels.resize(static_cast<size_t>(page) + 1);
    l.CurrentY = 0;
    ResetPageCanvas(s);
    Entry(index.PageMeasureStart, page) = {l.LineSpacing, l.MeasureCharset};
    index.PagesStarted = page;
    Entry(index.PageEndRecord, page) = 0;
    const int32_t start = Entry(index.PageStartIndex, page);
    // Marks saved before a [HEADER] or [FOOTER] line that begins a page
    // leave the page its header and footer.
    const WorkRecord first = s.Store.Record(PastMarkLines(s, start + 1, s.Store.RecordCount()));
    PageBegin begun(s, page);
    PageBlocks blocks{first.HeaderStart, first.FooterStart};
    int32_t& header = blocks.header;
    int32_t& footer = blocks.footer;
    // The page's entries name the header, footer and COMMON line it is
    // laid out with, as drawing the page aside reads them.
    auto noteBlocks = [&] {
      Entry(index.PageFooterStart, page) = first.FooterStart;
      Entry(index.PageHeaderStart, page) = first.HeaderStart;
      Entry(index.PageLeavesOut, page) =
          static_cast<char>((header != first.HeaderStart ? PageIndex::kHeaderLeftOut : 0) |
                            (footer != first.FooterStart ? PageIndex::kFooterLeftOut : 0) |
                            (blocks.common ? 0 : PageIndex::kCommonLeftOut));
    };
    auto measureBlocks = [&] {
      if (header > 0) keptHeader.Measure(s, header, true);
      blocks.headerHeight = l.CurrentY;
      blocks.footerHeight = MeasureFooter(s, footer, &keptFooter);
      // A block left out still gives the page the marks saved in it.
      if (header == 0 && first.HeaderStart > 0) ReadMarksOfBlock(s, first.HeaderStart, true);
      if (footer == 0 && first.FooterStart > 0) ReadMarksOfBlock(s, first.FooterStart, false);
      const double commonTop = l.CurrentY;
      if (blocks.common) {
        l.CurrentLine = ctx.CommonLine;
        MeasureReportLine(ctx);
      }
      blocks.commonHeight = l.CurrentY - commonTop;
    };
    measureBlocks();
    noteBlocks();
    // Header, footer and COMMON line stand whole on the page: a footer
    // drawing below the page's foot begins higher; what then leaves no
    // room for a line gives way; a header or COMMON line no page has room
    // for is cut where it stands, and said.
    BlocksPlaced placed = fit.PlaceBlocks(page, blocks, PageFull(l));
    if (placed.lift > 0 || placed.footerBelow) {
      begun.Back();
      measureBlocks();
    }
    if (PageFull(l)) {
      LeaveOutBlocks(s, page, begun, blocks, measureBlocks);
      noteBlocks();
      // What stays stands otherwise without what gave way: a COMMON line
      // below a header left out is cut no more.
      if (Entry(index.PageLeavesOut, page) != 0) {
        const BlocksPlaced kept = fit.PlaceBlocks(page, blocks, PageFull(l));
        placed.headerCut = kept.headerCut;
        placed.footerCut = kept.footerCut;
        placed.commonCut = kept.commonCut;
      }
    }
    for (const auto& [shown, cut] : {std::pair{header > 0, &placed.headerCut}, std::pair{footer > 0, &placed.footerCut},
                                     std::pair{blocks.common, &placed.commonCut}})
      for (const BlocksPlaced::CutLine& line : *cut)
        if (shown) index.NoteFitLine(page, line.why, line.line, 0, s.Store, 0);
    const bool fullAtStart = PageFull(l);
    Entry(index.PageMarkSpacing, page) = l.LineSpacing;
    Entry(index.PageOpensInBlock, page) = OpenBlockLeft(l);
    bool footerSeen = false;
    l.CharsetsChosen.set(static_cast<size_t>(l.MeasureCharset));
    uint64_t choices = l.CharsetChoices;
    low.Clear();
    WalkPageLines(s, start, 0, Pass::Measure, &footerSeen, &low);
    Entry(index.PageEndRecord, page) = s.CurrentRecord;
    // A line that would reach past the page's edge begins the next page:
    // the page is laid out again up to the line before it.
    // The marks saved right before that line go with it.
    if (const int32_t kept = BeforeMarkLines(s, start, fit.LastRecordKept(page, s.CurrentRecord, fullAtStart, low));
        kept != s.CurrentRecord) {
      begun.Back();
      measureBlocks();
      l.CharsetsChosen.set(static_cast<size_t>(l.MeasureCharset));
      choices = l.CharsetChoices;
      footerSeen = false;
      WalkPageLines(s, start, kept, Pass::Measure, &footerSeen);
      Entry(index.PageEndRecord, page) = s.CurrentRecord;
    }
    fit.Settled(page, Entry(index.PageEndRecord, page));
    footerInPage[static_cast<size_t>(page)] = footerSeen;
    Entry(index.PageCharsetChosen, page) = l.CharsetChoices != choices ? l.MeasureCharset + 1 : 0;
    tails.Ended(page, footerSeen);
    if (Is(l.CurrentLine, "[HEADER]")) {
      // The next page starts after the new header block's "[DATA]".
      s.ReadLineHere();
      while (l.CurrentLine != "END_OF_FILE" && l.CurrentLine != "[DATA]") s.ReadNextLine();
      ++s.CurrentRecord;
    }
    const bool atEnd = Is(l.CurrentLine, "END_OF_FILE");
    if (page + 1 > maxPages) {
      // A report of as many pages as the limit allows may end in blank
      // lines or a page break: no page is left out.
      endsAtLimit = !atEnd && EndsAfterBlankLines(s, s.CurrentRecord + 1);
      limitReached = !atEnd && !endsAtLimit;
      break;
    }
    Entry(index.PageStartIndex, page + 1) = s.CurrentRecord;
    s.Store.ReleaseWalked(s.CurrentRecord);
    s.PageStatusText(status);
    s.Ui->SetPageStatus(status);
    if (s.Progress) s.Progress->Advance(s.CurrentRecord);
    if (atEnd || (s.LayoutStops && s.Progress && s.Progress->Stopped())) break;
  }
  int32_t count = ctx.Pages.CurrentPage;
  index.EndSpacing = l.LineSpacing;
  index.CharsetsMet = l.CharsetsChosen;
  ctx.ReadingAnnotations = 0;

  // Where the last page really ends, for the trailing page break.
  l.CurrentY = 0;
  ResetPageCanvas(s);
  if (ShowsCommon(index, count)) {
    l.CurrentLine = ctx.CommonLine;
    MeasureReportLine(ctx);
  }
  WalkPageLines(s, Entry(index.PageStartIndex, count), 0, Pass::Measure);
  const int32_t end = s.CurrentRecord;
  for (int32_t r = end - 1; r >= end - 5 && r >= 1; --r) {
    int32_t at = r;
    std::string line = s.Store.ReadLine(at);
    if (line.empty()) continue;
    const std::string before = line;
    if (count > 1 && !limitReached && !endsAtLimit && RemovePageBreak(s, r)) {
      --count;
      index.PageBreakRemoved = {r, before};
    }
    break;
  }
  // A last page holding nothing but blank lines and the end of the report:
  // a report whose last page is exactly full would otherwise end on an
  // empty page.
  if (count > 1 && EndsAfterBlankLines(s, Entry(index.PageStartIndex, count) + 1)) --count;
  ctx.Pages.PageCount = count;
  ctx.Pages.CurrentPage = count;
  // A page laid out and then dropped shows nothing: nothing is said of it.
  index.KeepFitNotesTo(count);
  index.FooterPlaces.erase(index.FooterPlaces.upper_bound(count), index.FooterPlaces.end());
  // Once the count is known: a page measured and then left out took marks.
  if (s.Annotations) s.Annotations->EndReadingAnnotations();

  // A whole number below 1e15 prints exactly and reads back as itself, so
  // the label after it needs no reading of its text.
  std::optional<double> previous;
  for (int32_t p = 1; p <= count; ++p) {
    std::string& label = labels[static_cast<size_t>(p)];
    if (!label.empty()) {
      previous.reset();
      continue;
    }
    const double value = p == 1 ? 1 : (previous ? *previous : NumberFromText(labels[static_cast<size_t>(p - 1)])) + 1;
    label = NumberToText(value);
    if (std::nearbyint(value) == value && std::fabs(value) < 1e15)
      previous = value;
    else
      previous.reset();
  }
  // Every record of a page names the footer the page was laid out with, so
  // whoever reads a page's first record draws the footer pagination measured.
  for (int32_t p = 1; p <= count; ++p) {
    const int32_t footer = Entry(index.PageFooterStart, p);
    const int32_t from = Entry(index.PageStartIndex, p) + 1;
    const int32_t to = Entry(index.PageEndRecord, p);
    // Mostly they name it already. Records as the text made them name the
    // footer in force at their line, which changes only where a footer
    // block begins and at the end of the report (a store ending in its end
    // line alone): a page with neither names the footer its first record
    // named when the page was laid out. Else a walk over the text tells,
    // with no record read one at a time.
    if (!footerInPage[static_cast<size_t>(p)] && s.Store.ReadsTextOf(from, to) &&
        (p < count || s.Store.Record(to).FooterStart == footer)) {
      s.Store.ReleaseWalked(to);
      continue;
    }
    bool named = true;
    if (!s.Store.ForEachTextRecord(from, to, [&](const WorkRecord& rec) { return named = rec.FooterStart == footer; }) ||
        !named) {
      for (int32_t r = from; r <= to; ++r)
        if (s.Store.Record(r).FooterStart != footer) s.Store.SetFooterStart(r, footer);
    }
    s.Store.ReleaseWalked(to);
  }
  RecordPageStarts(s, &fit.Drawn());
  s.Ui->SetPageStatus(s.PageStatusText());
  if (limitReached) s.Ui->PageLimitReached(maxPages);
}

double PageEndSpacing(const ReportSession& s, int32_t page) {
  const PageIndex& index = s.Pages;
  if (page >= 1 && page < index.PagesStarted && static_cast<size_t>(page) + 1 < index.PageMeasureStart.size())
    return index.PageMeasureStart[static_cast<size_t>(page) + 1].spacing;
  if (page >= 1 && page == s.PageCount()) return index.EndSpacing;
  return s.Interp.Layout.LineSpacing;
}

void PaintPage(ReportSession& s, bool clear) {
  InterpreterContext& ctx = s.Interp;
  const LayoutState& l = ctx.Layout;
  Surface& page = *ctx.Page;
  // Report coordinate 0 lies the zoomed margins inside the picture.
  page.ScaleLeft = l.ZoomFactor * l.LeftMargin;
  page.ScaleTop = l.ZoomFactor * l.TopMargin;
  if (clear) page.Cls();
  struct BandsLaid {
    InterpreterContext& ctx;
    ~BandsLaid() { ctx.MarkerBands.clear(); }
  } laid{ctx};
  if (s.Annotations) ctx.MarkerBands = s.Annotations->PageMarkerBands(PageEndSpacing(s, ctx.Pages.CurrentPage));
  LayMarkerBands(ctx, page);
  {
    // The page is drawn through a watch of its sides and of the runs it
    // cuts, which holds ctx.Page only while the page's lines run.
    SideWatch watch(page, l, s.CurrentRecord);
    struct Watched {
      InterpreterContext& ctx;
      Surface& page;
      SideWatch& watch;
      ~Watched() {
        watch.Finish();
        ctx.Page = &page;
        ctx.Runs = nullptr;
      }
    } watched{ctx, page, watch};
    ctx.Page = &watch;
    ctx.Runs = &watch;
    WalkPage(s, Pass::Draw, watch);
    NoteSidesCrossed(s.Pages, s.Store, ctx.Pages.CurrentPage, watch.TakeCrossed());
    NoteBarcodesCut(s.Pages, s.Store, ctx.Pages.CurrentPage, watch.TakeBarcodes());
  }
  if (s.Annotations) s.Annotations->DrawPageAnnotations();
}

void DrawCurrentPage(ReportSession& s, int redraw) {
  SourceRecording drawn(s.Drawn);
  s.Interp.Search.FirstHighlight.reset();
  PaintPage(s, redraw == 0);
  s.Ui->SetPageStatus(s.PageStatusText() + PageFitStatus(s, s.Interp.Pages.CurrentPage));
  FinishPageDisplay(s, redraw == 1 ? 1 : 0);
}

void MeasureCurrentPage(ReportSession& s) { WalkPage(s, Pass::Measure, *s.Interp.Page); }

void PrintLaidOutPage(ReportSession& s, int32_t page, Surface& paper, PageLinePrinter& printer) {
  s.Interp.Pages.CurrentPage = page;
  WalkPage(s, Pass(Pass::Print, &printer), paper);
}

int32_t FirstDataRecord(ReportSession& s) {
  for (int32_t r = 1; r <= s.Store.RecordCount(); ++r)
    if (TrimBlanks(s.Store.Record(r).registro) == "[DATA]") return r;
  return 0;
}

PageBlockRecords BlockRecordsOfPage(ReportSession& s, int32_t page) {
  PageBlockRecords blocks;
  blocks.headerFirst = Entry(s.Pages.PageHeaderStart, page);
  blocks.footerFirst = Entry(s.Pages.PageFooterStart, page);
  if (blocks.headerFirst > 0) blocks.headerLast = WalkBlock(s, blocks.headerFirst, true, Pass::Skip);
  if (blocks.footerFirst > 0) blocks.footerLast = WalkBlock(s, blocks.footerFirst, false, Pass::Skip);
  return blocks;
}

void FinishPageDisplay(ReportSession& s, int redraw) {
  // The page is shown: what its lines asked to run now runs.
  RunQueuedViewerCommands(s.Interp);
  const int32_t page = s.Interp.Pages.CurrentPage;
  s.Ui->SetText(s.Sections.SectionOfPage(Entry(s.Pages.PageStartIndex, page),
                                         Entry(s.Pages.PageStartIndex, page + 1)));
}

}  // namespace kex
