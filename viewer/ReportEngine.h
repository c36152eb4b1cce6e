#pragma once
// What the main window asks of the report engine: load a report, tell its
// pages and page size, and draw one page. The window owns zoom, layout,
// scrolling and the controls; the engine owns the report, its line store,
// its pagination and the current page.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "document/Find.h"

namespace kex {

class LoaderUi;
class ReportLoader;
class ReportSession;
class Surface;

// PageCount while pagination has not reached the end of the report ("+").
constexpr int32_t kPageCountPending = -1;

// The page of the loaded report in unzoomed twips.
struct PageGeometry {
  double PageLength = 0;
  double PageWidth = 0;
  // A report converted from plain text widens with its text font rather than
  // with the zoom alone: the width of a run of 50 "=" in that font when the
  // report was written. 0 for every other report.
  double TextFitWidth = 0;
  // The zoom a new report opens at (its ZOOMTOOPEN), one of the zoom steps.
  double OpeningZoom = 1;
};

// The report's PRINT_ALLOWED, SEND_ALLOWED, SAVE_ALLOWED and EXPORT_ALLOWED,
// trimmed and upper-cased; only "Y" permits.
struct ReportPermissions {
  std::string PrintAllowed = "Y";
  std::string SendAllowed = "Y";
  std::string SaveAllowed = "Y";
  std::string ExportAllowed = "Y";
};

// A place on the page picture, in its own units.
struct PagePlace {
  double Left = 0, Top = 0, Width = 0, Height = 0;
};

// A clickable area of the page drawn last, in twips of the page picture
// (0,0 is its top-left corner, the zoom applied).
struct PageLink {
  double Left = 0, Top = 0, Width = 0, Height = 0;
  std::string Target;    // what a click runs
  bool Tooltip = false;  // the report shows targets as tooltips
};

// What the window takes from the loaded report's settings.
struct ReportWindowSettings {
  double FrozenRows = 0;     // FIXEDHOR: unzoomed twips from the top margin; 0 = off
  double FrozenColumns = 0;  // FIXEDVER
  double LeftMargin = 0;     // LM and TM, negated: the page picture's origin
  double TopMargin = 0;
  int32_t Copies = 1;
  int32_t PrintZoom = 100;
  std::string PrinterName;   // empty: the default printer
  std::string MailTo;
  std::string TemplateFile;  // the template the report was merged from; "" for none
};

enum class LoadOutcome {
  Loaded,   // the report is laid out; the window shows its first page
  NoFile,   // nothing to show: the window shows its start panel
  Refused,  // the engine has told the user why; the shown report stays
};

class ReportEngine {
 public:
  virtual ~ReportEngine() = default;

  // Opens `address` (a local path or a web address), prepares it by kind and
  // lays out all of its pages. Does not draw: the window shows page 1.
  virtual LoadOutcome Load(const std::string& address) = 0;
  // Whether a report is loaded (CurrentReportFile is not ".kex").
  virtual bool HasReport() const = 0;
  // The address as the user gave it; empty when none was given.
  virtual std::string ReportAddress() const = 0;
  // Where the relative picture names of the report shown are found,
  // ending with "/" (ReportLoader::PictureFolder); empty when unknown.
  virtual std::string PictureFolder() const { return {}; }
  // The window caption for the loaded report.
  virtual std::string Title() const = 0;
  // The report's VIEWEROPTIONS setting, upper-cased; empty when none.
  virtual std::string ViewerOptions() const = 0;

  // The number of pages, kPageCountPending while they are being counted,
  // 0 before any report was loaded.
  virtual int32_t PageCount() const = 0;
  // Whether page `page` can be drawn: its start in the line store is known.
  virtual bool PageReady(int32_t page) const = 0;
  // The page shown, from 1; 0 before any was drawn.
  virtual int32_t CurrentPage() const = 0;
  virtual PageGeometry Geometry() const = 0;
  virtual ReportPermissions Permissions() const = 0;

  // Draws page `page` at `zoom` on `surface`, whose (0,0) is the top-left
  // corner of the page picture and whose units are twips times `zoom` (the
  // report's margins are the engine's business), and makes it the current
  // page. False when the page cannot be drawn; the current page then stays.
  virtual bool DrawPage(int32_t page, double zoom, Surface& surface) = 0;

  // The addresses of the history, newest first, for the address box.
  virtual std::vector<std::string> AddressHistory() const { return {}; }

  // Where the engine tells the window what loading and drawing do to it
  // (captions, status texts, the section bar, viewer commands, progress).
  virtual void AttachWindow(LoaderUi* window) {}
  // The user picked entry `index` of the template bar: the next load of the
  // same data file merges it with that template.
  virtual void PickTemplate(int index) {}
  virtual ReportWindowSettings WindowSettings() const { return {}; }
  // The link areas of the page drawn last.
  virtual std::vector<PageLink> PageLinks() const { return {}; }
  // The first text the page drawn last shows highlighted as found.
  virtual std::optional<PagePlace> FoundPlace() const { return std::nullopt; }

  // The first page of the named section (exact name), 0 when there is none.
  virtual int32_t FirstPageOfSection(const std::string& name) const { return 0; }
  // Empties the section table and the section bar.
  virtual void ClearSections() {}
  // The report's line spacing in twips and its variables in slot order
  // (name, value), for the design grid.
  virtual double LineSpacing() const { return 0; }
  virtual std::vector<std::pair<std::string, std::string>> Variables() const { return {}; }
  // The current value of the report variable `name` ("$COL", upper-cased).
  virtual std::optional<std::string> ColumnValue(const std::string& name) const { return std::nullopt; }

  // Looks for `text` from the page after `startBelow` (FindAgain: after the
  // page shown), and makes the first page holding it current, drawn on
  // `surface` at `zoom` as DrawPage draws; when none does, `returnPage` is
  // current again and drawn (message 280 told). True when found.
  virtual bool Find(const std::string& text, bool matchCase, FindMode mode, int32_t startBelow,
                    int32_t returnPage, double zoom, Surface& surface) {
    return false;
  }

  // The report's session and loader, where the marks of the page live and
  // the report is written with them; null for an engine without marks.
  virtual ReportSession* Session() { return nullptr; }
  virtual ReportLoader* Loader() { return nullptr; }
};

// Stands in for the report engine until the real one is wired in: a report
// is any existing local file, shown as blank pages of a fixed size with a
// frame and the page number.
class BlankReportEngine : public ReportEngine {
 public:
  // A4 portrait in twips.
  static constexpr double kA4Width = 11906;
  static constexpr double kA4Length = 16838;

  explicit BlankReportEngine(int32_t pages = 1, PageGeometry geometry = {kA4Length, kA4Width, 0, 1})
      : pages_(pages), geometry_(geometry) {}

  LoadOutcome Load(const std::string& address) override;
  bool HasReport() const override { return !file_.empty(); }
  std::string ReportAddress() const override { return address_; }
  std::string Title() const override;
  std::string ViewerOptions() const override { return viewerOptions_; }
  int32_t PageCount() const override { return file_.empty() ? 0 : pages_; }
  bool PageReady(int32_t page) const override;
  int32_t CurrentPage() const override { return currentPage_; }
  PageGeometry Geometry() const override { return file_.empty() ? PageGeometry{} : geometry_; }
  ReportPermissions Permissions() const override { return permissions_; }
  bool DrawPage(int32_t page, double zoom, Surface& surface) override;

  // For tests: what the next load reports.
  void SetViewerOptions(std::string options) { viewerOptions_ = std::move(options); }
  void SetPermissions(ReportPermissions p) { permissions_ = std::move(p); }
  void SetPageCount(int32_t pages) { pages_ = pages; }
  void SetGeometry(PageGeometry g) { geometry_ = g; }
  // Pages drawn so far, in order.
  const std::vector<int32_t>& DrawnPages() const { return drawn_; }

 private:
  int32_t pages_;
  PageGeometry geometry_;
  ReportPermissions permissions_;
  std::string viewerOptions_;
  std::string address_;
  std::string file_;
  int32_t currentPage_ = 0;
  std::vector<int32_t> drawn_;
};

}  // namespace kex
