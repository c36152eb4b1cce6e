#pragma once
// The loaded report: the line store, the page index, the sections and the
// interpreter state the page loops drive, with the window services they
// report to. One per viewer (or per control); the loader resets it for every
// report.
#include <bitset>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "document/LineStore.h"
#include "document/Sections.h"
#include "interp/InterpreterContext.h"
#include "platform/SourceFiles.h"

namespace kex {

class Downloader;
class ReportLoader;
struct Folders;
struct LanguageTable;

// What the page loops tell the window; every member defaults to doing nothing.
class ReportUi : public SectionBar {
 public:
  // Panel 1 of the status bar.
  virtual void SetPageStatus(const std::string& text) {}
  // Lets the page picture show what pagination has drawn so far.
  virtual void RepaintPage() {}
  virtual void RunViewerCommand(const std::string& command) {}
  // Pagination stopped at the page limit.
  virtual void PageLimitReached(int32_t maxPages) {}
};

// The state each page of a laid-out report begins with, pages told in
// order from 1. Pages that begin alike keep one state between them.
class PageStartTable {
 public:
  void Clear() {
    states_.clear();
    ofPage_.clear();
  }
  // Page `page` begins with `start`; every page before it is told already.
  // Gives the state's place among those kept.
  uint32_t Add(int32_t page, const PageStartState& start);
  // Page `page` begins with the state kept at `state` (as Add gave it).
  void Repeat(int32_t page, uint32_t state);
  // What page `page` begins with; null for a page not told.
  const PageStartState* Of(int32_t page) const {
    if (page < 1 || static_cast<size_t>(page) > ofPage_.size()) return nullptr;
    return &states_[ofPage_[static_cast<size_t>(page) - 1]];
  }
  int32_t Pages() const { return static_cast<int32_t>(ofPage_.size()); }

 private:
  std::vector<PageStartState> states_;
  std::vector<uint32_t> ofPage_;  // entry p - 1: page p's state in states_
};

// Where each page starts and ends, as pagination laid it out. Page drawing
// follows it exactly, so every body line shows on exactly one page.
struct PageIndex {
  // Entry p: the record after which page p's lines begin (entries 0..MaxPages).
  std::vector<int32_t> PageStartIndex;
  // Entry p: the last record pagination read for page p's own lines.
  std::vector<int32_t> PageEndRecord;
  // Entry p: the footer record pagination laid page p out with (0: none).
  std::vector<int32_t> PageFooterStart;
  // Entry p: the header record in force at page p's first record (0: none).
  std::vector<int32_t> PageHeaderStart;
  // Entry p: what of its header (kHeaderLeftOut), footer (kFooterLeftOut)
  // and COMMON line (kCommonLeftOut) page p leaves out, as they left no
  // room for a line: the page neither shows it nor lays its lines out under
  // it; the marks saved in it are read all the same.
  static constexpr char kHeaderLeftOut = 1, kFooterLeftOut = 2, kCommonLeftOut = 4;
  std::vector<char> PageLeavesOut;
  // The pages whose footer stands elsewhere than the bottom of the data
  // area puts it (most have no entry), for the footer record named: higher
  // by Lift (twips), so that what it draws ends above the page's foot; or,
  // Below, drawing nothing but below the data area wherever it begins (at
  // places of the page's own), so that it takes no room from the lines.
  struct FooterPlace {
    int32_t Footer = 0;
    double Lift = 0;
    bool Below = false;
  };
  std::map<int32_t, FooterPlace> FooterPlaces;
  // Entry p: the line spacing in force where page p's own lines begin, the
  // spacing a mark saved at the start of the page is read back with.
  // Here and in PageOpensInBlock, a page of nothing but the [HEADER] line
  // that ends it tells what lines put before that line would begin with:
  // the header in force before it, not the one it begins.
  std::vector<double> PageMarkSpacing;
  // Entry p: 1 when a block left open before page p's own lines (by a
  // header, a footer or the common line) is still open where they begin:
  // their first block is read into it, not as a block of its own; 2 when
  // that block holds a saved mark.
  std::vector<char> PageOpensInBlock;
  // The line spacing the last line of the report leaves.
  double EndSpacing = 0;
  // The record whose trailing page break pagination took away, and its
  // line as the report holds it (record 0: none).
  struct RemovedPageBreak {
    int32_t Record = 0;
    std::string Line;
  } PageBreakRemoved;
  // Entry p: 1 + the character set page p's own lines leave, when they
  // choose one; 0 when they choose none.
  std::vector<int32_t> PageCharsetChosen;
  // Every character set a page began in or a line chose, as pagination met them.
  std::bitset<256> CharsetsMet;
  // Entry p: the line spacing and character set page p began with when
  // pagination reached it (set for pages 1..PagesStarted).
  struct MeasureStart {
    double spacing = kDefaultLineSpacing;
    int32_t charset = 0;
  };
  std::vector<MeasureStart> PageMeasureStart;
  int32_t PagesStarted = 0;
  // Entry p: 1 + the entry of TailSetters that page p's last line sets,
  // when it sets all the report's data lines may set of what a page leaves
  // for the next (PageTails); 0 when it does not, or that is not known.
  std::vector<int32_t> PageTail;
  // The blocks of such a line that set it, in order: pages ending alike
  // share one.
  std::vector<std::string> TailSetters;
  // Where pagination laid a page out otherwise than the report asks, and
  // why: a line taller than the page's room, cut by its edge (LineCut); one
  // drawing at a place of its own below the page's foot, cut there
  // (PlacedLow); a header, footer or COMMON line that left no room for a
  // line, left out there. Printing adds what the paper's edges cut of a
  // page the window shows whole (PaperCut), told alike. Drawing a page adds
  // what it draws past the page's left or right side or its top (SideCut).
  // A line that needs more room than the footer leaves it is drawn over
  // the footer (OverFooter).
  struct FitNote {
    enum Kind { LineCut, LeftOut, PaperCut, SideCut, OverFooter, BarcodeCut, PlacedLow };
    static constexpr char kRightEdge = 1, kBottomEdge = 2, kLeftEdge = 4, kTopEdge = 8;
    int32_t Page = 0;
    Kind What = LineCut;
    // All but LeftOut: the line, as the report holds it; empty past the
    // lines of its kind the notes keep (NoteFitLine), where Record (not 0)
    // says where it is read again.
    std::string Line;
    char Parts = 0;  // LeftOut: what was left out, as PageLeavesOut has it; PaperCut, SideCut: the edges
    int32_t Record = 0;
    uint64_t LineKey = 0;  // FitLineKey of the line
    // BarcodeCut: the run with its barcode word ("B128B \"Kex\""), its angle;
    // Parts kTopEdge when the page's top cuts it, else it was left out.
    std::string Run;
    int32_t Angle = 0;
    // What of the line the note tells of ("the text note"); empty: the line.
    std::string Element;
    bool operator==(const FitNote&) const = default;
  };
  std::vector<FitNote> FitNotes;
  // The lines whose notes keep their text: the first of each kind; the
  // others are read again from the store where they are told.
  static constexpr size_t kFitLinesNamed = 10;
  std::vector<std::pair<FitNote::Kind, uint64_t>> FitLinesNamed;
  // Where FitNotes may hold a page's SideCut note of a line, by a hash of
  // the page and line: a page drawn again finds its notes without reading
  // every page's. An entry may be stale after FitNotes was emptied or
  // thinned; it is checked before use (NoteSidesCrossed).
  std::unordered_multimap<size_t, size_t> SideNotesAt;

  // Notes `line` of page `page`, cut or drawn past a side (`what`, on the
  // edges `parts`). Past the lines the programs name, the note keeps the
  // record the line begins at in `store` instead of its text, when it
  // reads back there as the same line.
  FitNote& NoteFitLine(int32_t page, FitNote::Kind what, std::string line, char parts, const LineStore& store,
                       int32_t record);
  // The notes of the pages up to `pages` alone.
  void KeepFitNotesTo(int32_t pages);
  void ClearFitNotes();
  // The whole state each page begins with beyond the spacing and character
  // set above: page 1 the report's start, each next one what drawing the
  // page before it leaves (StartOfPage). Recorded by pagination.
  PageStartTable PageStarts;

  // Empties the index for a report of at most maxPages pages (at least 1);
  // entries 0 and 1 exist.
  void Reset(int32_t maxPages);
  // Entries 0..page exist (up to MaxPages), 0 where not yet set. The tables
  // grow with the pages laid out: sized for the page limit at once, a short
  // report paid for a megabyte of fresh memory.
  void Reach(int32_t page);
  int32_t MaxPages() const { return maxPages_; }

 private:
  int32_t maxPages_ = 0;
};

// The page canvas's part in a session; the marks themselves live in the
// layer above, which sets ReportSession::Annotations.
class AnnotationHooks {
 public:
  virtual ~AnnotationHooks() = default;
  // Pagination of a newly loaded report starts: the marks shown before go.
  virtual void BeginReadingAnnotations() {}
  // A mark saved in the report, met while pagination reads them.
  virtual void ReadAnnotationCommand(AnnotationCommandKind kind, const std::string& command) {}
  // Pagination has read every saved mark of the report and counted its pages.
  virtual void EndReadingAnnotations() {}
  // Where reading the saved marks stands as pagination begins a page, and
  // back to it when the page is laid out again.
  virtual void KeepReadingPoint() {}
  virtual void BackToReadingPoint() {}
  // The highlighter bands of the page about to be drawn on the session's
  // page surface, `lineSpacing` high: laid under its lines.
  virtual std::vector<MarkerBand> PageMarkerBands(double lineSpacing) { return {}; }
  // The last step of drawing a page: its other marks over it.
  virtual void DrawPageAnnotations() {}
};

// What tells two lines of fit notes apart without their text.
uint64_t FitLineKey(std::string_view line);
// The text of `note`'s line: kept, or read again from `store`; empty when
// the store no longer holds it.
std::string FitNoteLine(const PageIndex::FitNote& note, const LineStore& store);
// The line drawn as `drawn` with the walk at `record`, as the report holds
// it: pagination may have taken a trailing page break out of the store.
std::string LineAsHeld(const PageIndex& index, const LineStore& store, int32_t record, std::string drawn);

class ReportSession : public InterpreterHost {
 public:
  ReportSession(Surface& page, BarcodeDrawer& barcodes, MessageBoxes& boxes,
                const LanguageTable& language, Clock& clock, ReportUi& ui);

  InterpreterContext Interp;
  ReportUi* Ui;
  LineStore Store;
  PageIndex Pages;
  SectionTable Sections;
  int32_t CurrentRecord = 0;
  AnnotationHooks* Annotations = nullptr;  // none: marks are neither read nor drawn

  // Set by the owner, for the pictures a report names: the loader (the
  // report's address, the file shown, the refresh setting), the folders
  // (the work folder and its Cache), and the downloader that fetches web
  // pictures into the Cache (null: they are not fetched).
  ReportLoader* Loader = nullptr;
  const Folders* Paths = nullptr;
  Downloader* PictureDownloader = nullptr;
  // Measures the text and pictures of a line as pagination lays the pages
  // out, alike for the window and the paper; none: the page's own surface.
  Surface* LineMeasure = nullptr;
  // The files the pages of the report shown read as they were drawn (its
  // pictures): sources of every output of it, as the loader lists them.
  SourceFiles Drawn;
  // Where walks over the whole report the window does not show as they go
  // (its pages read for a save, a saved copy laid out aside) tell how far
  // they got; none by default. Each walk starts it anew; its owner finishes it.
  ProgressSink* Progress = nullptr;
  // A layout nobody keeps (a saved copy laid out aside) ends where its bar
  // is stopped; one the window shows always runs to its end.
  bool LayoutStops = false;

  // Convenience views of the interpreter's page numbering.
  int32_t CurrentPage() const { return Interp.Pages.CurrentPage; }
  // The number of pages, or 0 while pagination has not finished.
  int32_t PageCount() const { return Interp.Pages.PageCount.value_or(0); }

  // InterpreterHost
  void AddSection(std::string& line) override;
  void RunViewerCommand(const std::string& command) override;
  void ReadAnnotationCommand(AnnotationCommandKind kind, const std::string& command) override;
  ReportOrigin Origin() const override;
  std::string FetchPicture(const std::string& address) override;
  // Where reading the report's saved marks stands, and back to it.
  virtual void KeepMarksReadPoint() {
    if (Annotations) Annotations->KeepReadingPoint();
  }
  virtual void BackToMarksReadPoint() {
    if (Annotations) Annotations->BackToReadingPoint();
  }

  // Reads the line at the next record into Interp.Layout.CurrentLine
  // (both records of a continued line), advancing CurrentRecord.
  void ReadNextLine();
  // Reads the line at CurrentRecord itself.
  void ReadLineHere();

  // "message 151 n message 152 count" for panel 1 of the status bar.
  std::string PageStatusText() const;
  // The same into `text`, whose room is kept for the next page.
  void PageStatusText(std::string& text) const;
};

}  // namespace kex
