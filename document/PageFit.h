#pragma once
// Every line of a page stands whole above the page's edge: pagination asks
// here, once a page's lines are laid out, where the page must end so that a
// line reaching past the edge begins the next page. Only a line nothing
// stands before on its page, or one taller than a page's room, stays where
// it is: the edge cuts it, and the page says so.
#include <algorithm>
#include <array>
#include <bitset>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "document/Paging.h"
#include "document/ReportSession.h"
#include "interp/InterpreterContext.h"

namespace kex {

class ReportSession;

namespace paging {

class PagesCarried;

// What the lines of a page may draw below the tops of their lines, read from
// their text without drawing them: the largest font size they may print in,
// and whether they may draw further down than a line of text (pictures,
// boxes, circles, barcodes, charts, text moved down within its line).
struct ReachBound {
  double size = 0;         // the largest font size in points
  bool unbounded = false;  // anything else that may reach further
};

// Reads the bound of a page's lines from their text without drawing them.
// Only the bytes a command that may set a size or draw below its line
// begins with are looked at ("=", "\\" and "V"), so that a page costs little
// more than a look for three bytes; a command it cannot place counts. The
// font size in force is carried from line to line and page to page in
// drawing order.
class ReachScan {
 public:
  // The size pages begin in, before any line sets one.
  explicit ReachScan(double size) : size_(size) {}
  // Whole lines of `text` from its start, at most `most` of them (0: all),
  // each of one record: reading stops before a marker or a line longer than
  // a record. A page's header, footer and COMMON line are read only for the
  // size they leave, a page's own lines (`counts`) for their bound too. The
  // bytes read; `lines` the lines they hold. Once the bound's size reaches
  // `mostSize` (0: none), the largest the lines may set, the lines after are
  // read only for the size they leave: nothing else they hold may reach
  // further.
  size_t Read(std::string_view text, char open, char close, bool counts, int32_t most, int32_t& lines,
              double mostSize = 0);
  // One line read so.
  void Text(std::string_view line, char open, char close, bool counts) {
    int32_t lines = 0;
    Read(line, open, close, counts, 0, lines);
  }
  // The page's own lines begin: their bound is read from here on.
  void BeginLines() { bound_ = {size_, false}; }
  ReachBound Bound() const { return lost_ ? ReachBound{size_, true} : bound_; }
  // A block was left open over a line's end: the next line's bytes belong
  // to it up to its close, so no size read after it can be trusted.
  bool Lost() const { return lost_; }
  // The size in force after the lines read, and back to one read before.
  double Size() const { return size_; }
  void SetSize(double size) { size_ = size; }

 private:
  double size_;
  ReachBound bound_;
  bool lost_ = false;
};

// Where a line leaves the next to begin, from where it began (`top`) and
// where the walk stands after it: a line that ends the page by its own
// command leaves nothing below it.
inline double PlaceLeft(double top, double after) { return after < kPageFullY ? after : top; }

// How low the lines of a page stand: the lowest place one begins at, and
// the lowest one leaves the next to begin at (PlaceLeft); and where each
// began, by its record (a line of two records at its second).
struct LinesLow {
  double top = -std::numeric_limits<double>::infinity();
  double left = -std::numeric_limits<double>::infinity();
  struct Begun {
    int32_t record;
    double top, spacing;
  };
  std::vector<Begun> lines;
  bool footer = false;  // a footer block began among them
  // Another page's, the room for its lines kept.
  void Clear() {
    top = left = -std::numeric_limits<double>::infinity();
    lines.clear();
    footer = false;
  }
  void Line(int32_t record, double begun, double spacing, double after) {
    top = std::max(top, begun);
    left = std::max(left, PlaceLeft(begun, after));
    lines.push_back({record, begun, spacing});
  }
};

// A line of a page drawn aside: what part of the page it is, its first
// record (a line of the page's own) or its text (a header, footer or COMMON
// line), where it begins and how far up and down it draws; `drew` false
// when it drew nothing.
struct LineReach {
  PagePart part = PagePart::Lines;
  int32_t first = 0;
  std::string line;
  double top = 0, reach = 0;
  double inkTop = 0;  // the highest it draws
  double left = 0;    // where it leaves the next line to begin (PlaceLeft)
  bool drew = false;
  // What it draws from its place down, apart from what a place of its own
  // sets higher (ownDrew false: nothing).
  double ownTop = 0, ownReach = 0;
  bool ownDrew = false;
  // The highest that anything it draws past the page's foot begins, and
  // where the walk stands after the line: what begins at or below the foot
  // and below where the line's own flow ends, the line draws there by a
  // place of its own, which no page's room makes whole.
  double pastTop = 0, after = 0;
  // Something it draws lies between the footer's first line and the foot.
  bool overFooter = false;
};

// What becomes of an element of a page (a line of any part, and the chart,
// picture, barcode or box it draws): the one rule every element is placed
// by. It stands whole above the page's foot; or a line of the page's own
// begins the next page, when a line before it stands on its page and it
// fits the room a page has; or a footer begins higher by `lift`, so that it
// ends at the foot; else the edge cuts it where it stands, and it is said.
// A header, footer or COMMON line that leaves no room for a line gives way
// (LeaveOutBlocks).
struct Placement {
  enum What { Stands, Moves, Lifted, Cut } what = Stands;
  double lift = 0;
};
// `foot`: the page's edge below where lines begin; `room`: how far a line
// of the page's own may reach below its top on a page of its own; `before`:
// a line before it stands on the page.
Placement Place(const LineReach& element, double foot, double room, bool before);
// Why the page's edge cuts an element reaching past `foot` where it
// stands: it is taller than the room (LineCut), or it draws at a place of
// its own below the foot, past its own flow (PlacedLow): rows the line
// runs on to are its flow.
PageIndex::FitNote::Kind CutAtFoot(const LineReach& element, double foot);

// Where a footer's first line draws: from `inkTop`, its middle at `middle`.
struct FooterLine {
  double inkTop = 0, middle = 0;
};
// The foot for a line of the page's own above the footer's first line
// (none: the footer draws nothing) that leaves the next line to begin at
// `left`: a line draws into the line after it as far as its text reaches
// past its place, so one whose place ends above the footer's may reach
// into it up to its middle, and one whose place runs into it not at all.
double FootAboveFooter(double foot, const std::optional<FooterLine>& footer, double left);

// The header and footer a page is laid out with (0: none), whether it
// shows the COMMON line, and the room each took as they were measured last.
struct PageBlocks {
  int32_t header = 0, footer = 0;
  double headerHeight = 0, footerHeight = 0;
  bool common = true;
  double commonHeight = 0;
};

// How the header, footer and COMMON line of a page stand: how much higher
// the footer begins (twips), whether it draws only below the data area
// (and so takes no room from the lines), and the lines of each the page's
// edge cuts, as the report holds them.
struct BlocksPlaced {
  double lift = 0;
  bool footerBelow = false;
  struct CutLine {
    std::string line;
    PageIndex::FitNote::Kind why;  // LineCut or PlacedLow
  };
  std::vector<CutLine> headerCut, footerCut, commonCut;
};

// What a page left for the next, kept apart from the spacing and character
// set, which each page takes as pagination met them: pages alike share one.
PageStartState KeptApart(PageStartState left);

// What pages drawn aside while they were laid out left for the page after
// each, where the layout drawn stood: those pages need no walk again.
class DrawnStarts {
 public:
  // Page `page` begins with `start`; pages are told in order.
  void Note(int32_t page, const PageStartState& start) {
    table_.Add(page, KeptApart(start));
    if (told_.size() <= static_cast<size_t>(page)) told_.resize(static_cast<size_t>(page) + 1);
    told_[static_cast<size_t>(page)] = true;
  }
  // What page `page` begins with; null for a page not told.
  const PageStartState* Of(int32_t page) const {
    return page >= 0 && static_cast<size_t>(page) < told_.size() && told_[static_cast<size_t>(page)] ? table_.Of(page)
                                                                                                      : nullptr;
  }

 private:
  PageStartTable table_;
  std::vector<bool> told_;
};

// The lines of a header or footer block, read once while it is in force:
// pages meet their blocks in the report's order, and the pages carried
// after those laid out, so the last two of each are kept.
class KeptBlockLines {
 public:
  explicit KeptBlockLines(ReportSession& s) : s_(s) {}
  // The block at `marker`, read aside: the walk goes on from where it
  // stands. Good until two other blocks of its kind are read.
  const std::vector<std::string>& Of(int32_t marker, bool header);
  // What stands for the block at `marker` (0: none) among blocks of the
  // same lines, which draw alike: the first of them read. A report may
  // repeat one header block on every page.
  int32_t Same(int32_t marker, bool header);

 private:
  ReportSession& s_;
  struct Kept {
    int32_t marker = 0;
    uint64_t used = 0;
    std::vector<std::string> lines;
  };
  // By kind, the footer's first: the last two blocks read, the blocks of
  // different lines met, and the markers read lately with their Same.
  std::array<std::array<Kept, 2>, 2> kept_;
  std::array<std::vector<Kept>, 2> met_;
  std::array<std::array<std::pair<int32_t, int32_t>, 256>, 2> told_{};
  std::array<size_t, 2> next_{};
  uint64_t reads_ = 0;
};

// The pagination of one report asks it page after page, in order.
class PageFit {
 public:
  explicit PageFit(ReportSession& s);
  ~PageFit();
  PageFit(const PageFit&) = delete;
  PageFit& operator=(const PageFit&) = delete;

  // Page `page` is laid out with its header, footer and COMMON line
  // measured and its own lines up to record `end` (PageEndRecord). `full`:
  // the page was full before its first line. The last record the page keeps
  // so that its lines stand whole: `end`, or the record before the first
  // line that must begin the next page. Lines the edge cuts where they stand
  // are noted in the page index. `low`: how low the page's own lines stand.
  int32_t LastRecordKept(int32_t page, int32_t end, bool full, const LinesLow& low);

  // Page `page`, about to be laid out with `blocks` measured from its
  // beginning, before its first line: how they stand (Place). Where its
  // footer stands elsewhere than the bottom of the data area puts it,
  // the page index notes it (FooterPlaces); `full`: the page was full after
  // them.
  BlocksPlaced PlaceBlocks(int32_t page, const PageBlocks& blocks, bool full);

  // Page `page` is laid out for good, its own lines up to record `end`.
  void Settled(int32_t page, int32_t end);
  // What the pages drawn aside as laid out left for the next.
  const DrawnStarts& Drawn() const { return drawn_; }

 private:
  // Reads the font sizes of page `page`'s header, footer and COMMON line
  // and its own lines up to record `end` into the scan.
  // `mostSize` (0: none) is the largest size its lines may set, each of
  // them bound by no more (ReachScan::Read).
  void Scan(int32_t page, int32_t end, double mostSize = 0);
  // The pages after the last read up to page `page`, as laid out, read so.
  void ReadTo(int32_t page);
  // The largest size page `page`'s lines may be drawn in, told without
  // reading the pages: the report's start, the largest its data lines set
  // (planned_), and what the header and footer blocks met and the COMMON
  // line set; none where the pages must be read (a block left open).
  std::optional<double> ToldSize(int32_t page);
  // Whether every line of page `page` stands whole by their `bound`, the
  // page's blocks placed and `low` its lines: the bound's cells end above
  // the foot, or above the footer's first line.
  bool CellsStand(int32_t page, bool full, bool footer, const LinesLow& low, const ReachBound& bound);

  ReportSession& s_;
  ReachScan scan_;
  int32_t scanned_ = 0;  // the last page read into scan_
  double startSize_;
  // The largest size the report's data lines set, where none may draw
  // below its cell (LineStore::PlannedMostSize).
  std::optional<double> planned_;
  // What the blocks and COMMON lines met set, and which blocks were read.
  double blocksMost_ = 0;
  bool blocksLost_ = false;
  std::array<std::vector<int32_t>, 2> blocksRead_;  // by kind, the footer's first
  std::string commonRead_;
  bool commonKnown_ = false;
  // The state page carriedPage_ begins with, drawn so far (pages are drawn
  // aside only once one needs a look).
  int32_t carriedPage_ = 1;
  PageStartState carried_;
  // The state page `page` begins with, the pages before it drawn aside.
  const PageStartState& CarriedTo(int32_t page);
  // Where the first line page `page`'s footer draws stands, its header,
  // footer and COMMON line drawn aside; none: it draws nothing.
  std::optional<FooterLine> FirstFooterLine(int32_t page);
  // FirstFooterLine of the page being laid out, looked at once: its lines
  // read meanwhile change none of what decides it.
  const std::optional<FooterLine>& FooterLineOfPage(int32_t page);
  std::optional<std::pair<int32_t, std::optional<FooterLine>>> pageFooter_;
  // The last pages' looks at it, by all that decides it: pages alike draw
  // their blocks alike. What is large is compared where it stands, and
  // copied only when it changed. The report's variables are left out: they
  // are set before its pages are laid out, and no line sets them. The
  // footer stands for the blocks of the same lines (KeptBlockLines::Same),
  // the header by what the footer may be drawn otherwise by
  // (HeaderAsFooterMeets).
  struct FooterMiddleKey {
    int32_t footer;
    bool common;
    std::optional<std::pair<double, int>> measured;
    std::optional<std::tuple<int32_t, double, bool>> place;
    bool labelBlank, countBlank;
    bool operator==(const FooterMiddleKey&) const = default;
  };
  struct FooterMiddleLook {
    FooterMiddleKey key;
    std::string header;
    std::string commonLine;
    PageStartState start;
    LayoutState layout;
    std::optional<FooterLine> line;
  };
  // Pages turn through a few starts (a font the page before left) and
  // blocks: a few looks are kept, the oldest going first.
  static constexpr size_t kMiddleLooks = 32;
  std::vector<FooterMiddleLook> middleLooks_;
  size_t nextLook_ = 0;
  // What of the header block at `header` the footer of a page begun from
  // `start` is drawn after: where its lines leave what they leave by their
  // command blocks alone (nothing in them waits for the runs after it, and
  // the page begins with nothing waiting), those blocks; else its lines.
  // The last header's is kept.
  const std::string& HeaderAsFooterMeets(int32_t header, const PageStartState& start);
  struct HeaderMet {
    int32_t header = -1;
    bool regular = false;
    std::string blocks, lines;
  } headerMet_;
  // The page drawn last: the state it began with and its last record.
  PageStartState drawnFrom_;
  int32_t drawnEnd_ = 0;
  DrawnStarts drawn_;
  KeptBlockLines blocks_;
  std::unique_ptr<PagesCarried> carrier_;

  // How the blocks stood on a page, by what they are, the font size their
  // page began in and the room they took: pages mostly meet one alike.
  struct BlocksKey {
    int32_t header, footer;
    bool common;
    double size, headerHeight, footerHeight, commonHeight;
    bool full;
    auto operator<=>(const BlocksKey&) const = default;
  };
  // Blocks drawn to be placed stood as the state their page began with
  // drew them (`from`); those read from their text alone stand so in any.
  struct KeptPlace {
    BlocksPlaced placed;
    std::optional<PageStartState> from;
  };
  // Only while their blocks are in force.
  std::map<BlocksKey, KeptPlace> placed_;
};

// What laying a page out changes beyond its layout, kept as the page
// begins so that it can be laid out again from there: the marks read, the
// sections met, its label, the line spacing and the character sets.
class PageBegin {
 public:
  PageBegin(ReportSession& s, int32_t page);
  void Back();

 private:
  ReportSession& s_;
  int32_t page_;
  int sections_;
  std::string label_;
  double spacing_;
  int charset_;
  uint64_t choices_;
  std::bitset<256> chosen_;
};

// Page `page` is full before its first line. When its header, footer and
// COMMON line took room and leave no block open (which what is read after
// them takes in), the footer is left out, else the header, else both, else
// the COMMON line with each of those, until `measure` (the header, footer
// and COMMON line measured from the page's beginning into `blocks`) leaves
// room for a line; the page index notes what was left out. Where nothing
// left out leaves room, the page keeps them all.
void LeaveOutBlocks(ReportSession& s, int32_t page, PageBegin& begun, PageBlocks& blocks,
                    const std::function<void()>& measure);

// The marks saved in the header or footer block at `marker`, read for the
// page being laid out as measuring the block there reads them, the layout
// left as it was: the page leaves the block out.
void ReadMarksOfBlock(ReportSession& s, int32_t marker, bool header);

// What page `page`'s edges cut or what was left out to leave room for its
// lines, as the window says it: where the page's notes stand in the
// session's notes, in order; what one note says (the line it names quoted
// as the report holds it); all the page's notes one after another, each
// after a blank; and the page status's part, the first note alone, so that
// the status stays one line however many and long the notes are.
std::vector<size_t> PageFitNotes(const ReportSession& s, int32_t page);
std::string FitNoteText(const ReportSession& s, const PageIndex::FitNote& note);
std::string PageFitText(const ReportSession& s, int32_t page);
std::string PageFitStatus(const ReportSession& s, int32_t page);

// What the programs say of the notes pagination (and printing) left, in
// order: a note of a line (Line, as the report holds it, which the note
// names) cut by the page's foot or the paper's edges, or of the pages a
// header, footer or COMMON line was left out on. The pages of one line
// cut, or of one thing left out, make one note. Every line is named: a
// note that keeps no text is read again from `store`; the lines neither
// kept nor read are counted in one note, with their pages.
struct FitNoteSaid {
  std::string Line;  // empty: the note names no line
  std::string Text;
};
std::vector<FitNoteSaid> FitNotesSaid(const std::vector<PageIndex::FitNote>& notes, const LineStore* store = nullptr);

}  // namespace paging
}  // namespace kex
