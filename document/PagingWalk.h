#pragma once
// The page walk's own pieces, shared by pagination and by what finds where
// marks are read: not for use beyond the document library.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "document/ReportSession.h"
#include "interp/CarryReportLine.h"
#include "interp/CommandBlock.h"
#include "platform/MessageBoxes.h"

namespace kex {

class PageLinePrinter;
class Surface;

namespace paging {

inline bool Is(const std::string& line, std::string_view upper) {
  if (line.size() != upper.size()) return false;
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    if (c != upper[i]) return false;
  }
  return true;
}

inline bool IsMarkerExactly(const std::string& line) {
  return line == "[FOOTER]" || line == "[HEADER]" || line == "[DATA]";
}

// What a walk does with the lines it passes: Carry takes them through what
// drawing them leaves for the lines after, drawing no more than it must;
// Collect keeps their text.
struct Pass {
  enum Kind { Measure, Draw, Skip, Print, Carry, Collect };
  constexpr Pass(Kind k, PageLinePrinter* p = nullptr) : kind(k), printer(p) {}
  constexpr Pass(LineCarry* c) : kind(Carry), carry(c) {}
  constexpr Pass(std::vector<std::string>* lines) : kind(Collect), collected(lines) {}
  bool operator==(Kind k) const { return kind == k; }
  Kind kind;
  PageLinePrinter* printer = nullptr;
  LineCarry* carry = nullptr;
  std::vector<std::string>* collected = nullptr;
};

// Whether the page is full: a line after this one would begin the next.
bool PageFull(const LayoutState& l);

// The header and footer page `page` of a laid-out report shows (0: none).
inline int32_t ShownHeader(const PageIndex& index, int32_t page) {
  const size_t p = static_cast<size_t>(page);
  if (page < 0 || p >= index.PageHeaderStart.size()) return 0;
  return p < index.PageLeavesOut.size() && (index.PageLeavesOut[p] & PageIndex::kHeaderLeftOut) ? 0
                                                                                              : index.PageHeaderStart[p];
}
inline int32_t ShownFooter(const PageIndex& index, int32_t page) {
  const size_t p = static_cast<size_t>(page);
  if (page < 0 || p >= index.PageFooterStart.size()) return 0;
  return p < index.PageLeavesOut.size() && (index.PageLeavesOut[p] & PageIndex::kFooterLeftOut) ? 0
                                                                                              : index.PageFooterStart[p];
}

// Whether page `page` of a laid-out report shows the report's COMMON line.
inline bool ShowsCommon(const PageIndex& index, int32_t page) {
  const size_t p = static_cast<size_t>(page);
  return page < 0 || p >= index.PageLeavesOut.size() || !(index.PageLeavesOut[p] & PageIndex::kCommonLeftOut);
}

// A header or footer block: from its marker record to the line that ends it.
// Returns the last record read. `onlyLayout`, when given, is cleared when a
// line run may have done more than move the layout.
int32_t WalkBlock(ReportSession& s, int32_t markerRecord, bool header, Pass pass, bool* onlyLayout = nullptr);

class KeptBlockMeasure;
// Measures the footer block at `footerRecord` from Y 0 and sets FooterTop;
// CurrentY comes back unchanged. `kept`, when given, keeps the measure for
// the next page. The footer's measured height.
double MeasureFooter(ReportSession& s, int32_t footerRecord, KeptBlockMeasure* kept = nullptr);
// Where the footer at `footerRecord` (0: none) of `height` begins on page
// CurrentPage: at the bottom of the data area less its height, higher by
// what pagination lifted it on the page (FooterPlaces); 0 or less where it
// takes no room from the page's lines: without a footer, or one drawing
// only below the data area.
double PlacedFooterTop(const ReportSession& s, int32_t footerRecord, double height);

// What measuring a page's start left open: 0 no block, 1 a block, 2 a block
// holding a saved mark.
char OpenBlockLeft(const LayoutState& l);

// Runs a measure that must leave nothing behind: no section, no mark read.
// Pictures a line names are found beside the report of `report`, when given.
class AsideHost final : public InterpreterHost {
 public:
  explicit AsideHost(const InterpreterHost* report = nullptr) : report_(report) {}
  void AddSection(std::string&) override {}
  ReportOrigin Origin() const override { return report_ ? report_->Origin() : ReportOrigin{}; }

 private:
  const InterpreterHost* report_;
};

// What a walk aside would tell went to the user when the page was laid out.
class AsideBoxes final : public MessageBoxes {
 public:
  BoxAnswer Show(const std::string&, const std::string&, BoxIcon, BoxButtons buttons) override {
    return FirstButton(buttons);
  }
};

// A line of nothing but blocks of saved marks (or empty ones) is read on
// the page of the line after it, where the save put it. The first record from `record` on, up to
// `last`, that holds more than marks: what a page begun at `record` shows
// (its header and footer) is told by that record.
int32_t PastMarkLines(ReportSession& s, int32_t record, int32_t last);
// A page laid out again up to record `kept`, before a line that begins the
// next page: the record it ends on so that the lines of nothing but marks
// right before that line go with it. The page keeps its first line
// (`start` + 1) and what a block left open takes in.
int32_t BeforeMarkLines(ReportSession& s, int32_t start, int32_t kept);

struct LinesLow;

// The page's own lines from its start record: a footer block among them takes
// no room and is not drawn. Stops after `endRecord` when it is known, else
// after the line that ends the page. `footerSeen`, when given, is set when a
// footer block begins among them; `low`, when given, is lowered by each.
void WalkPageLines(ReportSession& s, int32_t startRecord, int32_t endRecord, Pass pass, bool* footerSeen = nullptr,
                   LinesLow* low = nullptr);

// Page CurrentPage walked as it is drawn on `surface`: header, footer at the
// bottom of the data area, the COMMON line and the page's own lines. Measure
// walks it without drawing (find), passing the footer once only. Every walk
// begins from the state recorded for the page, or from `from` when given.
void WalkPage(ReportSession& s, Pass pass, Surface& surface, const PageStartState* from = nullptr);

// The start page `page` takes from `recorded`: the spacing and character
// set as pagination met them, which laid the pages out by them.
PageStartState MeasuredStart(const PageIndex& index, int32_t page, PageStartState recorded);

// What the report's first page begins with: the report's own spacing and
// bar width, nothing a report shown or printed before set.
PageStartState ReportStart(const InterpreterContext& ctx);

// What the last line of each page sets of what a page leaves for the next,
// noted as pagination lays the pages out (PageIndex::PageTail): where the
// report's data lines may set no more than that line sets, the lines before
// it on the page change nothing the next page begins with.
class PageTails {
 public:
  explicit PageTails(ReportSession& s);
  // Page `page`'s own lines ended at CurrentRecord, on CurrentLine;
  // `footerSeen`: a footer block began among them.
  void Ended(int32_t page, bool footerSeen);

 private:
  ReportSession& s_;
  LineCarry lines_;
  std::optional<uint32_t> needed_;  // none: no page's tail is told
  std::string blocks_, before_;
};

class DrawnStarts;
class KeptBlockLines;
// Records what every page of a laid-out report begins with (PageStarts),
// walking the pages in order as they are drawn; a page `drawn` tells the
// start of is not walked.
void RecordPageStarts(ReportSession& s, const DrawnStarts* drawn = nullptr);

template <class T>
T& Entry(std::vector<T>& v, int32_t p) {
  static T spare;
  if (p < 0 || static_cast<size_t>(p) >= v.size()) {
    spare = T();
    return spare;
  }
  return v[static_cast<size_t>(p)];
}

// What the report's first page begins with.
PageStartState ReportStart(const InterpreterContext& ctx);

// Where a line of a page's own begins as the measure walk laid it out: its
// first record, its top and the line spacing in force there.
struct LineBegun {
  int32_t first = 0;
  double top = 0, spacing = 0;
};

// Pages carried one after another as they are drawn, as pagination laid
// them out: aside, nothing shown, run or read. The blocks read and the
// footers measured on one page serve the next.
class PagesCarried {
 public:
  // `blocks`: the header and footer blocks as pagination reads them.
  explicit PagesCarried(ReportSession& s, KeptBlockLines* blocks = nullptr);
  ~PagesCarried();
  PagesCarried(const PagesCarried&) = delete;
  PagesCarried& operator=(const PagesCarried&) = delete;
  // What page `page`, begun from `start`, leaves for the next.
  PageStartState Carry(int32_t page, const PageStartState& start);
  // Page `page` drawn aside from `start` on `surface` as DrawPageAside
  // draws it, but with `printer` drawing only its own lines from the one
  // at `from` on: what comes before that line (header, footer, COMMON
  // line and lines) is carried without drawing, every state that outlasts
  // a line included, and the line is drawn from where the measure walk
  // began it. Page `page` is one pagination laid out up to its last
  // record (PageEndRecord), no footer block among its lines. What it
  // leaves for the next page.
  PageStartState DrawTail(int32_t page, const PageStartState& start, const LineBegun& from, Surface& surface,
                          PageLinePrinter& printer);

 private:
  ReportSession& s_;
  struct Kept;
  std::unique_ptr<Kept> kept_;
};
// Page `page` drawn aside from `start` on `surface`, `printer` drawing each
// of its lines; what it leaves for the next page.
PageStartState DrawPageAside(ReportSession& s, int32_t page, const PageStartState& start, Surface& surface,
                             PageLinePrinter& printer);

// Runs `walk` on the session's interpreter apart from the report shown: no
// mark is read, nothing is fetched, run or charted, and the layout, the
// page and the record come back as they were.
template <class Walk>
void Aside(ReportSession& s, Walk&& walk) {
  InterpreterContext& ctx = s.Interp;
  const InterpreterContext saved = ctx;
  const int32_t record = s.CurrentRecord;
  AsideHost host;
  AsideBoxes boxes;
  ctx.Host = &host;
  ctx.Boxes = &boxes;
  ctx.ReadingAnnotations = 0;
  ctx.Charts = nullptr;
  ctx.ExecArmed = 0;
  ctx.Search = SearchState{};
  walk();
  ctx = saved;
  s.CurrentRecord = record;
}

}  // namespace paging
}  // namespace kex
