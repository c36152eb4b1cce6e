#pragma once
// Everything one pass over a report line reads and writes, gathered in one
// object passed by reference: the layout state, the state other subsystems
// own and the interpreter reads (page numbering, find, report variables), the
// link areas of the page, and the services the pass draws and reports with.
#include <array>
#include <climits>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "interp/LayoutState.h"
#include "platform/CodePage.h"

namespace kex {

class BarcodeDrawer;
class ChartRenderer;
class Clock;
class MessageBoxes;
class Surface;
struct LanguageTable;

// Page numbering, filled by the loader and pagination.
struct PageNumbering {
  int32_t CurrentPage = 1;              // the page drawn or measured, from 1
  std::optional<int32_t> PageCount;     // empty ("+") until pagination reached the end
  std::vector<std::string> PageLabels;  // printed label by page number; "" = none
  int32_t PageOffset = 0;               // report setting PAGAUX
  int32_t RangePageOffset = 0;          // report setting PAGAUX_R
  // Report setting OFPAG_R: the page count of the report a part was taken
  // from, which the part prints as its own; 0: none.
  int32_t RangePageCount = 0;

  // PageCount as a report shows it: the number, or "+".
  std::string PageCountText() const;
  // The page count the report prints: OFPAG_R when it has one.
  std::optional<int32_t> PrintedPageCount() const {
    return RangePageCount > 0 ? std::optional<int32_t>(RangePageCount) : PageCount;
  }
  // The label of CurrentPage; "" when there is none.
  const std::string& CurrentLabel() const;
};

// The find state.
struct SearchState {
  std::string SearchText;  // UTF-8, as typed; "" = no search
  int16_t MatchCase = 0;   // 1: letter case must match
  int32_t SearchHits = 0;  // highlighted runs (draw pass), lines with a hit (measure pass)
  // The first run the page drawn last shows highlighted, in surface units;
  // the window scrolls it into view.
  struct Highlight {
    double Left = 0, Top = 0, Width = 0, Height = 0;
  };
  std::optional<Highlight> FirstHighlight;
  // The page, date and time words of the line being drawn that hold a part
  // of a place of SearchText in what the line shows, by their order among
  // the words the line prints (from 0), and how many it has printed so far.
  std::vector<int> ShownWords;
  int WordsPrinted = 0;

  // Whether `text`, read in the code page of `charset`, holds SearchText as
  // a reader sees them: the same characters, exactly with MatchCase 1, else
  // compared in capitals (accented, Greek and Cyrillic letters too). False
  // with no search, or when that code page cannot write SearchText.
  bool Matches(std::string_view text, int charset) const;
  void CountHit() {
    if (SearchHits < INT32_MAX) ++SearchHits;
  }
  // SearchText as characters, in capitals unless MatchCase is 1: as text
  // read as characters is compared with it (CapitalOf).
  const std::u32string& SearchCharacters() const;
  // The search Matches makes in text of a single-byte `codePage` (one
  // DrawnClasses knows); null when no byte of it is drawn as a character
  // of SearchText.
  const FoldedSearch* SingleByteSearch(int codePage) const;

 private:
  // SearchText as one code page writes it, and the search made of it.
  struct Prepared {
    int codePage = 0;
    std::optional<std::string> text;     // null: the code page cannot write it
    std::optional<FoldedSearch> search;  // single-byte code pages
    std::optional<std::string> upper;    // two-byte ones, MatchCase 0
  };
  // Reports may change the character set on every line: each code page met
  // keeps its search while the text and MatchCase stay.
  const Prepared& PreparedIn(int codePage) const;
  struct PreparedSearches {
    std::string text;
    std::u32string typed;   // text as characters
    std::u32string folded;  // as SearchCharacters gives them
    int16_t matchCase = 0;
    size_t last = 0;  // the entry asked for last
    std::deque<Prepared> byCodePage;  // entries stay where they are as more come
  };
  mutable PreparedSearches prepared_;
};

constexpr int kMaxReportVariables = 300;
// Column expressions look at the first slots only.
constexpr int kColumnVariableSlots = 100;

struct ReportVariable {
  std::string Name;  // with its "$" or "@", upper-cased
  std::string Value;
  bool operator==(const ReportVariable&) const = default;
};

// The $ and @ variables of the report's settings block, slots 1..300.
struct ReportVariables {
  std::array<ReportVariable, kMaxReportVariables + 1> Slots;
  bool operator==(const ReportVariables&) const = default;
};

// A clickable area over a linked run or picture, kept for the page canvas.
// Target is report text: whoever shows it as a tooltip shows it as plain
// text (escaped), never as rich text.
struct LinkArea {
  int32_t Index = 0;  // LinkCounter when it was placed
  double Left = 0, Top = 0, Width = 0, Height = 0;  // surface units
  std::string Target;    // what a click runs, through RunViewerCommand
  bool Tooltip = false;  // show Target as the tooltip
};

// The link areas of the page drawn; no fixed limit.
struct PageLinkAreas {
  std::vector<LinkArea> Areas;
  // Adds the area, or replaces the one with the same index.
  void Place(const LinkArea& area);
  const LinkArea* Find(int32_t index) const;
  void Clear() { Areas.clear(); }
};

// The commands by which saved marks come back from a report, in the order
// the measure pass tests them.
enum class AnnotationCommandKind {
  Check, YNoteText, TNoteText, YNoteColor, TNoteColor, TNote, YNote, Marker
};

// Where the report shown came from, for the pictures and charts it names.
// Empty texts when unknown.
struct ReportOrigin {
  std::string ReportAddress;      // the address the user gave (a path or a web address)
  std::string CurrentReportFile;  // the file shown: after a load, its copy in the work folder
  std::string WorkFolder;
  // Where its relative picture names are found first, ending with "/": the
  // folder its pack was unpacked into, its own folder, or the download cache.
  std::string PictureFolder;
};

// A highlighter band of the page drawn, in surface units: it lies over the
// paper and the filled boxes, under everything else the page draws.
struct MarkerBand {
  double Left = 0, Top = 0, Right = 0, Bottom = 0;
  int32_t Colour = 0;
  int32_t Mark = 0;  // the slot of the mark it draws
};

// A barcode run a page draws otherwise than its line asks: turned to an
// angle no symbol is drawn at, so left out, or drawn growing up past the
// page's top, which cuts it.
struct BarcodeRunCut {
  int16_t Mode = 0;
  std::string Run;  // as the drawers take it
  int32_t Angle = 0;
  bool PastTop = false;  // false: left out for its angle
};

// Whoever watches a page drawn to be seen learns of the runs it cuts.
class RunWatch {
 public:
  virtual ~RunWatch() = default;
  virtual void BarcodeCut(const BarcodeRunCut& run) = 0;
  // A symbol is being drawn: what of it the page's top cuts is told as
  // its run's cut, not as its line's.
  virtual void SymbolDrawing(bool drawing) = 0;
};

// What drawing a page onto paper does otherwise than the window, as the
// print commands have it; the window has none. The page is drawn alike:
// these are the printer's pens, its way of finding pictures and running
// report programs, and notes in place of boxes nobody would answer.
class PaperRules {
 public:
  virtual ~PaperRules() = default;
  // The file a PIC command names, looked for where printing looks for it;
  // nullopt when there is nothing to draw.
  virtual std::optional<std::string> PictureFile(const std::string& name) = 0;
};

// Operations of the layers above that a pass calls.
class InterpreterHost {
 public:
  virtual ~InterpreterHost() = default;
  // Registers the section heading in `line` (it begins with ":") and removes
  // the ":" from it.
  virtual void AddSection(std::string& line);
  virtual void RunViewerCommand(const std::string& command) {}
  // Called after each link area placed on the page, for the frozen panes.
  virtual void CopyLinkToFrozenPanes(const LinkArea& area) {}
  // A mark saved in the report, met by the measure pass while annotations
  // are read; `command` as the block split left it.
  virtual void ReadAnnotationCommand(AnnotationCommandKind kind, const std::string& command) {}
  virtual ReportOrigin Origin() const { return {}; }
  // Copies the picture at the web `address` into the work folder's cache
  // (anew, or only when no copy is there yet, as the viewer's refresh
  // setting says) and gives the copy's path, which may name a copy of an
  // earlier fetch or nothing at all when the download failed; "" when web
  // pictures are not fetched.
  virtual std::string FetchPicture(const std::string& address) { return {}; }
  // Where the picture of the `index`th chart drawn on `page` at x, y goes:
  // beside the report shown (ChartPictureName); "" when it has no folder.
  virtual std::string ChartPictureFile(int32_t index, int32_t page, double x, double y);
  // The chart's picture is drawn, or could not be written.
  virtual void ChartPictureDone(const std::string& file) {}
};

// Texts in slots 1..kSlots, an empty slot being free: the POSTSHOW queue
// and the EXEC targets already run.
struct TextSlotList {
  static constexpr int kSlots = 250;
  std::array<std::string, kSlots + 1> Slots;  // slot 0 unused

  // Stores `text` in the first free slot; false when all are taken.
  bool Add(const std::string& text);
  // Whether a taken slot holds exactly `text`.
  bool Holds(const std::string& text) const;
  void Clear();
};

// EXEC targets met while a pass ran, waiting until the page has been drawn;
// more than this on one page are dropped.
constexpr size_t kMaxPendingExecs = 250;

// The chart properties set so far, by GRAPH_ key (upper case), each value
// in the form its key passes it. They hold until set again, across charts,
// pages and reports.
using ChartPropertyMap = std::map<std::string, std::string>;

// Colours the marker highlighter may paint over: white, and the fill colour
// of every filled box drawn since the program started.
struct MarkableColourTable {
  static constexpr int kSlots = 100;  // slots 1..100 take fill colours
  std::array<int32_t, kSlots + 1> MarkableColours{};
  int16_t MarkableCount = 0;  // the slot of the last colour recorded

  MarkableColourTable() { MarkableColours[0] = 0xFFFFFF; }
  // Enters `colour` into the first free slot unless a slot before it holds
  // it already; black is never kept (a slot holding 0 counts as free).
  void Record(int32_t colour);
};

// What the interpreter's error box needs; the control library builds one of
// its own.
struct ReportErrorBoxes {
  MessageBoxes& Boxes;
  const LanguageTable& Language;
  char& ShowInterpreterErrors;  // 'Y' while boxes are shown, 'N' once declined
};

struct InterpreterContext {
  InterpreterContext(Surface& page, BarcodeDrawer& barcodes, MessageBoxes& boxes,
                     const LanguageTable& language, Clock& clock, InterpreterHost& host)
      : Page(&page), Barcodes(&barcodes), Boxes(&boxes), Language(&language), Time(&clock),
        Host(&host) {}

  // Services.
  Surface* Page;  // the page picture the draw pass draws on
  BarcodeDrawer* Barcodes;
  MessageBoxes* Boxes;
  const LanguageTable* Language;
  Clock* Time;
  InterpreterHost* Host;

  // The interpreter's own state.
  LayoutState Layout;
  PageLinkAreas Links;
  char ShowInterpreterErrors = 'Y';  // back to 'Y' at every load
  // 1 while the measure pass hands saved marks to the host: the pagination
  // at load and the writer of annotated reports set it, nothing else, so a
  // find or a footer measured later never reads a mark twice.
  int16_t ReadingAnnotations = 0;
  MarkableColourTable Markable;  // lives for the whole run
  // ADSETTINGS.INI: exactly "Y" makes an x of 0 in BOX and BOXF the left edge.
  std::string BOXZMZ;
  // ADSETTINGS.INI: exactly "Y" makes an x of 0 in PIC the left edge.
  std::string PICZMZ;

  // Viewer commands a report runs. EXEC acts only while ExecArmed is 1:
  // the window sets it at every click on its main toolbar and clears it when
  // the zoom changes, so a page is never redrawn into running them again.
  int16_t ExecArmed = 0;
  TextSlotList ExecOnceList;   // targets EXEC has run; lives for the whole run
  TextSlotList PostShowQueue;  // run and emptied after each page display
  // EXEC targets met while a pass ran: a target that turns the page must
  // not start a pass inside the running one. Run after the page is drawn.
  std::vector<std::string> PendingExecs;

  // Charts: the renderer that writes chart pictures (null: charts are left
  // out), the properties set so far, and the charts placed on the page
  // drawn, which numbers their picture files.
  ChartRenderer* Charts = nullptr;
  ChartPropertyMap ChartProperties;
  int32_t ChartsOnPage = 0;

  // The highlighter bands of the page being drawn: laid before its lines,
  // and again over every filled box it draws.
  std::vector<MarkerBand> MarkerBands;
  // Drawing onto paper: printing's own rules; null in the window.
  PaperRules* Paper = nullptr;
  // The watch of a page drawn to be seen, in the window or on paper; null
  // while a page is only measured or read.
  RunWatch* Runs = nullptr;

  // State owned by the document layer, read here.
  PageNumbering Pages;
  SearchState Search;
  ReportVariables Variables;
  std::string CommonLine;  // the report's COMMON line, drawn on every page

  // Room the draw pass takes again for every line: the line's copy, its
  // text runs and its block's commands keep their memory from line to line.
  struct DrawBuffers {
    std::string line, run;
    std::vector<std::string> commands;
  } DrawRoom;

  ReportErrorBoxes ErrorBoxes() { return {*Boxes, *Language, ShowInterpreterErrors}; }
};

// The interpreter's part of loading a report: text attributes and the
// surface font back to their start, error boxes shown again. State a report
// sets by its commands (barcode mode and height, text angle, printing region,
// a pending link, a block left open) ends with the report: a report's look
// never depends on the one viewed before it. The loader seeds the
// report-derived fields (delimiters, page size, spacing, bar width, LINKTIPS)
// itself. Viewer commands queued and not yet run are dropped; the EXEC
// targets already run and the chart properties stay for the whole run.
void ResetLayoutForLoad(InterpreterContext& ctx);

// The interpreter's part of starting a page: alignment, trimming, case flags,
// mask, bold/italic/underline/strikethrough, colour and pen of `page` back
// to their start, the link areas of the previous page gone, the chart
// numbering from the start.
void ResetPageLayout(InterpreterContext& ctx, Surface& page);
inline void ResetPageLayout(InterpreterContext& ctx) { ResetPageLayout(ctx, *ctx.Page); }

// What a page begins with beyond what every page resets: what the pages
// before it leave when they are laid out in order. A page takes it whole,
// never from the page drawn before it.
struct PageStartState {
  double LineSpacing = kDefaultLineSpacing;  // a SPACING not yet used by a line move
  int Charset = 0;                           // of the font and of the measure pass
  std::string FontName = "arial";
  double FontSize = 8;  // points at 100 per cent
  int16_t PrintRegion = 1;
  BarcodeFields Barcode;  // mode, widths, height and text angle
  int16_t LinkPending = 0;
  std::string LinkTarget;
  ChartPropertyMap ChartProperties;
  bool operator==(const PageStartState&) const = default;
};

// The state the context stands in now, drawn on `page` at ZoomFactor: what
// a page walked so far leaves for the next.
PageStartState TakePageStart(const InterpreterContext& ctx, const Surface& page);

// Starts a page from `start` alone: ResetPageLayout, then its state on the
// layout and on `page` (the font scaled by ZoomFactor), the link areas and
// the chart properties.
void BeginPage(InterpreterContext& ctx, const PageStartState& start, Surface& page);

}  // namespace kex
