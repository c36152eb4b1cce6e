/*
 * Stands in for the window when the command code is exercised in tests. A test sets the public
 * members, runs commands, and then compares Calls and the members. Queries answer straight from
 * the members and leave no line, while actions go through Record. Only a few actions also change
 * the state, among them SetZoomFactor, SetPageTop and ExitViewer; the others leave the members
 * alone, so a test that needs an effect must set it up itself.
 */
#pragma once
// A ViewerCommandTarget without a window: it keeps the state the commands
// read and write in plain members and records every action, in order, as
// one line of text ("GoToPageNumber 4"), so tests compare whole sequences.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "viewer/commands/ViewerCommandTarget.h"

namespace kex {

class RecordingCommandTarget : public ViewerCommandTarget {
 public:
  // What the commands read; tests set it.
  std::string ReportFile = ".kex";
  std::string Address;
  std::string Pictures;
  int32_t Pages = 0;
  std::string Print = "Y";
  std::string Save = "Y";
  // Zoom and Top are written back by SetZoomFactor and SetPageTop, so a later command in the same
  // test reads the new value.
  double Zoom = 1;
  double Top = 361;
  // With these defaults the page is 7838 taller than the window (16838 - 9000), which leaves
  // something to scroll.
  double PictureHeight = 16838;
  double Height = 9000;
  int32_t ScrollMax = 200;
  bool Visible = true;
  // Answers AnnotationsChanged. ClearAnnotations only records its call and does not reset this.
  bool Changed = false;
  // Set to false to follow the path of a failed write; Changed then stays as it is.
  bool WriteSucceeds = true;
  // Set to false to have ExitViewer refuse, in which case ProgramEnding goes on returning the
  // value of Ending.
  bool ExitAccepted = true;
  bool Ending = false;
  std::string Caption = "Kex";
  // Read through BarOwnHeight, which gives 0 for bars not listed. The status bar and scroll bars
  // are left out; BarWord uses constants for their sizes.
  std::map<ViewerBar, int32_t> OwnHeights{{ViewerBar::Toolbars, 420},
                                          {ViewerBar::AddressBar, 390},
                                          {ViewerBar::SectionBar, 390},
                                          {ViewerBar::TemplateBar, 390}};
  // The print dialog: what it does to the options; by default it prints.
  std::function<void(PrintOptions&)> PrintDialog = [](PrintOptions& o) { o.PrintConfirmed = 1; };
  // Runs inside ShowFindDialog, RepaintPage and similar, for nesting tests.
  std::function<void()> OnRepaint;

  // Nothing in this class empties the list, so a test that looks at a later step alone has to
  // clear it first.
  std::vector<std::string> Calls;

  std::string CurrentReportFile() const override { return ReportFile; }
  std::string ReportAddress() const override { return Address; }
  std::string PictureFolder() const override { return Pictures; }
  int32_t PageCount() const override { return Pages; }
  std::string PrintAllowed() const override { return Print; }
  std::string SaveAllowed() const override { return Save; }

  void GoToFirstPage() override { Record("GoToFirstPage"); }
  void GoToPreviousPage() override { Record("GoToPreviousPage"); }
  void GoToNextPage() override { Record("GoToNextPage"); }
  void GoToLastPage() override { Record("GoToLastPage"); }
  // The page is recorded as asked, without a check against Pages, so a test sees the exact number
  // the command code passed.
  void GoToPageNumber(int32_t page) override { Record("GoToPageNumber " + std::to_string(page)); }
  // Free text stands in brackets, so that an empty name or blanks at its ends show in the line: an
  // empty one gives "GoToSection []".
  void GoToSection(const std::string& name) override { Record("GoToSection [" + name + "]"); }

  void SetShowNonPrinting(int show) override { Record("SetShowNonPrinting " + std::to_string(show)); }
  void DrawCurrentPage() override { Record("DrawCurrentPage"); }
  void RepaintPage() override;
  void RefreshWindow() override { Record("RefreshWindow"); }

  double ZoomFactor() const override { return Zoom; }
  void SetZoomFactor(double factor) override;
  void Lupas(int operation) override { Record("Lupas " + std::to_string(operation)); }

  double PageTop() const override { return Top; }
  void SetPageTop(double top) override;
  double PagePictureHeight() const override { return PictureHeight; }
  double WindowHeight() const override { return Height; }
  int32_t VScrollMax() const override { return ScrollMax; }
  void SetVScrollStep(double step) override;
  // The value is not limited to ScrollMax and not kept; only the line shows it.
  void SetVScrollValue(int32_t value) override { Record("SetVScrollValue " + std::to_string(value)); }

  void Find(const FindRequest& r) override;
  void ShowFindDialog() override { Record("ShowFindDialog"); }

  bool WindowVisible() const override { return Visible; }
  void ClearAnnotations() override { Record("ClearAnnotations"); }
  void ClearFrozenPanes() override { Record("ClearFrozenPanes"); }
  void ReloadReport() override { Record("ReloadReport"); }
  // Address and ReportFile keep their old values, so commands run afterwards still see the earlier
  // report.
  void OpenReport(const std::string& address) override { Record("OpenReport [" + address + "]"); }

  bool AnnotationsChanged() const override { return Changed; }
  bool WriteAnnotatedReport(const std::string& destination, const std::string& folder,
                            bool pack) override;

  void SendReportByMail(const std::string& recipients) override {
    Record("SendReportByMail [" + recipients + "]");
  }
  void ShowPrintDialog(PrintOptions& options) override;
  // Only the arguments are recorded. The report file and the PDF are fields of that same string,
  // the second and the fourteenth, but a differing reportFile or pdf passed here would not show.
  void PrintIntoPdf(const std::string& arguments, const std::string& reportFile, const std::string& pdf) override {
    Record("PrintIntoPdf " + arguments);
  }

  void SetToolbar1ButtonVisible(int position, bool visible) override;
  void SetMenuEntryVisible(const std::string& name, bool visible) override;
  // The std::string is needed because two character pointers cannot be added.
  void SetZoomBoxVisible(bool visible) override { Record(std::string("SetZoomBoxVisible ") + (visible ? "1" : "0")); }
  void SetZoomBoxLeft(int32_t left) override { Record("SetZoomBoxLeft " + std::to_string(left)); }
  void SetBarVisible(ViewerBar bar, bool visible) override;
  int32_t BarOwnHeight(ViewerBar bar) const override;
  void LayoutMainWindow() override { Record("LayoutMainWindow"); }

  std::string WindowCaption() const override { return Caption; }
  void SetWindowState(int state) override { Record("SetWindowState " + std::to_string(state)); }
  void SetWindowWidth(int32_t v) override { Record("SetWindowWidth " + std::to_string(v)); }
  void SetWindowHeight(int32_t v) override { Record("SetWindowHeight " + std::to_string(v)); }
  void SetWindowTop(int32_t v) override { Record("SetWindowTop " + std::to_string(v)); }
  void SetWindowLeft(int32_t v) override { Record("SetWindowLeft " + std::to_string(v)); }

  bool ExitViewer() override;
  bool ProgramEnding() const override { return Ending; }

 private:
  // The one way into Calls within this class, which is what keeps the lines in the order of the
  // actions. The line is taken by value and moved, so the texts built by the callers are not
  // copied again.
  void Record(std::string line) { Calls.push_back(std::move(line)); }
};

// The name the recording uses for a bar.
const char* BarName(ViewerBar bar);

}  // namespace kex
