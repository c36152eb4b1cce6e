#pragma once
// The page loops: laying the whole report out into pages, and drawing one
// page from the line store.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/Clock.h"

#include "interp/InterpreterContext.h"

namespace kex {

class ReportSession;
class Surface;

// Text attributes back to their start and the page's link areas gone, before
// a page is laid out or drawn.
void ResetPageCanvas(ReportSession& s);
// Link areas out of sight while the zoom changes.
void HidePageOverlays(ReportSession& s);

// The one painter of a page, for the window, its pictures and paper alike:
// page CurrentPage on the page surface (Interp.Page) at ZoomFactor, the
// report's origin the layout's margins inside it; cleared first when
// `clear`. The page's highlighter bands lie under its lines; then its
// header, footer at the bottom of the data area, the COMMON line and
// exactly the lines pagination gave the page, in their order; then its
// other marks over them.
void PaintPage(ReportSession& s, bool clear);

// Shows page CurrentPage in the window: PaintPage, the page status, and what
// the page's lines asked to run once it is shown. redraw 0 clears the page
// first; 1 draws over what is there.
void DrawCurrentPage(ReportSession& s, int redraw);

// The line spacing drawing page `page` leaves, as pagination met it: the
// height of its highlighter bands.
double PageEndSpacing(const ReportSession& s, int32_t page);

// Walks page CurrentPage as DrawCurrentPage does, with the measure pass and
// without drawing: find counts its hits this way.
void MeasureCurrentPage(ReportSession& s);

// Which lines of a page a walk passes.
enum class PagePart { Header, Footer, Common, Lines };

// What prints the lines of a page on paper, one at a time from CurrentLine.
class PageLinePrinter {
 public:
  virtual ~PageLinePrinter() = default;
  virtual void Line(PagePart part) = 0;
  // False: the page's COMMON line and own lines are passed by.
  virtual bool RunsPageLines() const { return true; }
  // False: the page's own lines are passed by, its COMMON line run.
  virtual bool RunsOwnLines() const { return RunsPageLines(); }
};

// Walks page `page` of a report laid out by PaginateReport as
// DrawCurrentPage draws it, handing every line to `printer` in place of
// drawing it: so paper holds exactly the lines the window shows on it.
// The page begins on `paper` from the state the window draws it from.
void PrintLaidOutPage(ReportSession& s, int32_t page, Surface& paper, PageLinePrinter& printer);

// Page `page` drawn on `surface` at 100 per cent as DrawCurrentPage draws
// it, marks aside, also before the report is laid out: the page shown, its
// layout, links and queued commands stay as they were; nothing is run,
// charted, registered or told.
void DrawPageApart(ReportSession& s, int32_t page, Surface& surface);

// The state page `page` begins with on screen, in find and on paper,
// whichever page was drawn before it: each page's is what the page before
// it leaves when the report is drawn in order from its start, recorded by
// pagination, with the spacing and character set pagination met.
PageStartState StartOfPage(ReportSession& s, int32_t page);

// What drawing page `page` of a laid-out report from `start` leaves for the
// page after it, every line drawn aside: the page shown, its layout, links
// and queued commands stay as they were.
PageStartState DrawnPageEnd(ReportSession& s, int32_t page, const PageStartState& start);

// The first "[DATA]" record of the store, after which page 1 begins; 0
// when there is none.
int32_t FirstDataRecord(ReportSession& s);

// The records walking page `page` reads besides its own lines: its header
// and footer blocks, each from its marker record to the line that ends it
// (first 0: the page has no such block). Page `page` is one pagination laid out.
struct PageBlockRecords {
  int32_t headerFirst = 0, headerLast = 0;
  int32_t footerFirst = 0, footerLast = 0;
};
PageBlockRecords BlockRecordsOfPage(ReportSession& s, int32_t page);

// Lays the whole report out from page 1: PageStartIndex, page labels, page
// count, sections, and the notes and marks written in the report. Stops at
// the page limit (the window is told).
void PaginateReport(ReportSession& s);

// Every page of a laid-out report drawn aside, as its text lines in order
// (the runs drawn at one height make a line, "TEXT @Y" with Y in twips):
// what the window shows of each page, marks left out. The page shown, its layout, links and queued
// commands stay as they were; nothing is fetched, run or charted.
// Times and dates read `at`.
std::vector<std::vector<std::string>> PageTextLines(ReportSession& s, const LocalDateTime& at);
// The text lines of page `page` alone, as PageTextLines gives them.
std::vector<std::string> PageTextLinesOf(ReportSession& s, const LocalDateTime& at, int32_t page);
// Each page's text lines as a digest, in place of the lines: two pages
// alike show the same lines where their digests are the same. Only one
// page's lines are held at a time.
std::vector<uint64_t> PageTextDigests(ReportSession& s, const LocalDateTime& at);
// The digests of `pages` alone (ascending), as PageTextDigests takes
// them, each handed to `each` as its page is drawn.
void PageTextDigestsOf(ReportSession& s, const LocalDateTime& at, const std::vector<int32_t>& pages,
                       const std::function<void(int32_t page, uint64_t digest)>& each);
// The pages two laid-out reports both have whose text may differ, in
// order: all but those drawn from the same start state with the same
// records, header and footer blocks, footer place, label and COMMON line,
// which show the same text at the same time and date. `each` hears of every
// page as it is looked at; a stopped bar of `a` stops the look, its answer
// then partial.
std::vector<int32_t> PagesMadeOtherwise(ReportSession& a, ReportSession& b,
                                        const std::function<void(int32_t page)>& each = {});

// Where a line of nothing but marks may stand to be read on page `page`
// of a laid-out report, in the place its numbers say: before record
// `Record`, a line of the page's own the walk reads with no block open and
// outside every header and footer block (`blocks`, from RecordsOfBlocks:
// a line there is read on every page that block serves), or before the
// [HEADER] or [FOOTER] line the page begins with; with `Spacing` in force.
// Record 0: the page has no such place.
struct MarkLinePlace {
  int32_t Record = 0;
  double Spacing = 0;
};
MarkLinePlace MarkLinePlaceOf(ReportSession& s, int32_t page, const std::vector<bool>& blocks);
// Where marks may stand within lines to be read on page `page`, where a
// line of nothing but marks would be read as something else: before each
// line of text of the page's own the walk reads with no block open and
// outside every header and footer block, in order, with `Spacing` in force
// where it begins.
std::vector<MarkLinePlace> InlineMarkPlacesOf(ReportSession& s, int32_t page, const std::vector<bool>& blocks);

// Entry r: whether record r is a line of a header or footer block, after
// its marker up to the line that ends it.
std::vector<bool> RecordsOfBlocks(ReportSession& s);

// Entry r: whether a page's walk reads record r (its header, its footer or
// its own lines), where a mark in it would be taken. A record no page reads,
// past an END_OF_FILE line or in a block no page uses, holds no mark read.
std::vector<bool> RecordsReadForMarks(ReportSession& s);

// After a page is shown: the EXEC targets that waited for the page and the
// POSTSHOW queue run, then the section box shows the page's section.
void FinishPageDisplay(ReportSession& s, int redraw);

}  // namespace kex
