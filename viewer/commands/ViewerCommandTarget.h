#pragma once
// What the viewer commands do to the window and the loaded report. The main
// window implements it; the interpreter knows nothing else of the window.
// Positions and heights are twips of the window, as its layout keeps them.
#include <cstdint>
#include <string>

#include "viewer/commands/CommandOrigin.h"
#include "viewer/commands/PrintSetup.h"

namespace kex {

// The bars the bar commands show and hide.
enum class ViewerBar {
  StatusBar,   // StatusBar1
  ScrollBars,  // VScroll1, HScroll1 and their corner covers
  Toolbars,    // the main toolbar Toolbar1 and the annotation toolbar Toolbar5
  AddressBar,  // Toolbar2
  SectionBar,  // Toolbar3
  TemplateBar  // Toolbar4
};

// A search asked for without the find dialog.
struct FindRequest {
  std::string Text;
  bool MatchCase = false;
  bool FromStart = false;  // start at page 1, coming back to the page shown when nothing is found
  bool operator==(const FindRequest&) const = default;
};

class ViewerCommandTarget {
 public:
  virtual ~ViewerCommandTarget() = default;

  // The loaded report.
  // The file shown; ".kex" alone while no report is loaded.
  virtual std::string CurrentReportFile() const = 0;
  // The address the report was opened from, as given; "" when none.
  virtual std::string ReportAddress() const = 0;
  // Where the relative picture names of the report shown are found, ending
  // with "/" (ReportLoader::PictureFolder).
  virtual std::string PictureFolder() const = 0;
  // The number of pages; 0 while they are being counted.
  virtual int32_t PageCount() const = 0;
  // The report's PRINT_ALLOWED and SAVE_ALLOWED, trimmed and upper-cased.
  virtual std::string PrintAllowed() const = 0;
  virtual std::string SaveAllowed() const = 0;

  // Pages and sections; each draws the page it goes to.
  virtual void GoToFirstPage() = 0;
  virtual void GoToPreviousPage() = 0;
  virtual void GoToNextPage() = 0;
  virtual void GoToLastPage() = 0;
  // 0 asks for the page with the go-to-page window.
  virtual void GoToPageNumber(int32_t page) = 0;
  virtual void GoToSection(const std::string& name) = 0;

  // Drawing.
  // 1 draws the regions marked not for printing too, 0 leaves them out.
  virtual void SetShowNonPrinting(int show) = 0;
  // Clears the page picture and draws the current page again.
  virtual void DrawCurrentPage() = 0;
  // Repaints the page picture at once, before a wait.
  virtual void RepaintPage() = 0;
  // Repaints the whole window, after a modal dialog.
  virtual void RefreshWindow() = 0;

  // Zoom: 1 one step larger, 2 one step smaller, 0 applies ZoomFactor as it
  // stands (re-lays out and redraws the page with its marks).
  virtual double ZoomFactor() const = 0;
  virtual void SetZoomFactor(double factor) = 0;
  virtual void Lupas(int operation) = 0;

  // The page picture inside the window and the vertical scroll bar.
  virtual double PageTop() const = 0;
  virtual void SetPageTop(double top) = 0;
  virtual double PagePictureHeight() const = 0;
  virtual double WindowHeight() const = 0;
  virtual int32_t VScrollMax() const = 0;
  // The twips one unit of the vertical bar moves the page (its tag).
  virtual void SetVScrollStep(double step) = 0;
  // Moving the bar moves the page through the bar's own change handler.
  virtual void SetVScrollValue(int32_t value) = 0;

  // Find.
  // Takes the request as the find state (normal find mode) and, when its
  // text is not empty, searches from the page after the one shown (from
  // page 1 with FromStart). An empty text only clears the search text.
  virtual void Find(const FindRequest& request) = 0;
  // The find dialog and, when confirmed with a text, the search.
  virtual void ShowFindDialog() = 0;

  // Reloading and opening.
  virtual bool WindowVisible() const = 0;
  // Empties the annotation table (every entry's kind and page).
  virtual void ClearAnnotations() = 0;
  // No frozen rows and columns until the reloaded report's settings set them.
  virtual void ClearFrozenPanes() = 0;
  // Loads the report at ReportAddress afresh (scroll bars at 0) and shows page 1.
  virtual void ReloadReport() = 0;
  // Opens `address` (a local path or a web address); "" asks for a file.
  virtual void OpenReport(const std::string& address) = 0;

  // Annotations.
  virtual bool AnnotationsChanged() const = 0;
  // Writes the report with its marks into AnnotatedCopyName(CurrentReportFile);
  // with `pack` it then packs that copy into `destination` (the folder of
  // the report given as `folder`) and the marks count as saved. False when
  // it failed, after telling the user why. With `pack`, also true when the
  // user, told the marks cannot be saved there, chose to go on without
  // them: they then stay unsaved.
  virtual bool WriteAnnotatedReport(const std::string& destination, const std::string& folder,
                                    bool pack) = 0;

  // Mail: recipients comma-separated.
  virtual void SendReportByMail(const std::string& recipients) = 0;

  // The print dialog, modal: fills `options` and sets PrintConfirmed to 1
  // when the user prints on a local printer.
  virtual void ShowPrintDialog(PrintOptions& options) = 0;
  // Prints into the PDF file `pdf` with the print program's `arguments`
  // (of `reportFile`), waiting for it; then says where the file went, or
  // why it did not.
  virtual void PrintIntoPdf(const std::string& arguments, const std::string& reportFile, const std::string& pdf) = 0;

  // Window furniture.
  // Buttons of the main toolbar by position from 1, separators counted.
  virtual void SetToolbar1ButtonVisible(int position, bool visible) = 0;
  // Entries of the page's pop-up menu by name (go_firstpage, printme, ...).
  virtual void SetMenuEntryVisible(const std::string& name, bool visible) = 0;
  virtual void SetZoomBoxVisible(bool visible) = 0;
  virtual void SetZoomBoxLeft(int32_t left) = 0;
  virtual void SetBarVisible(ViewerBar bar, bool visible) = 0;
  // The bar's own height while shown: for Toolbars the annotation toolbar's.
  virtual int32_t BarOwnHeight(ViewerBar bar) const = 0;
  // Arranges bars and page area from the bar heights.
  virtual void LayoutMainWindow() = 0;

  // The window.
  virtual std::string WindowCaption() const = 0;
  // 0 normal, 1 minimised, 2 maximised.
  virtual void SetWindowState(int state) = 0;
  virtual void SetWindowWidth(int32_t width) = 0;
  virtual void SetWindowHeight(int32_t height) = 0;
  virtual void SetWindowTop(int32_t top) = 0;
  virtual void SetWindowLeft(int32_t left) = 0;

  // The program's one exit routine: the save decision for changed marks,
  // then the clean-up. False when the user chose to stay.
  virtual bool ExitViewer() = 0;
  // True once the exit routine has decided to end the program: waits and
  // nested commands stop.
  virtual bool ProgramEnding() const = 0;
};

}  // namespace kex
