#pragma once
// The viewer's main window. It builds its parts — the bars (WindowBars),
// the page area (PageView), the frozen bands, the page canvas with its note
// controls and column guides, the page turns and zoom, what loading shows
// (LoadingDisplay) and the output actions — wires their controls to what
// they do, loads reports, and is what the viewer commands act on
// (ViewerCommandTarget). The report itself comes from a ReportEngine.
#include <QMainWindow>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "common/StartupOptions.h"
#include "platform/Clock.h"
#include "platform/qt/QtDesktop.h"
#include "viewer/CanvasGlue.h"
#include "viewer/CanvasPage.h"
#include "viewer/ColumnHandles.h"
#include "viewer/FrozenBands.h"
#include "viewer/LoadingDisplay.h"
#include "viewer/NoteControls.h"
#include "viewer/OutsidePrograms.h"
#include "viewer/PageTurns.h"
#include "viewer/PageView.h"
#include "viewer/ReportCommands.h"
#include "viewer/WindowBars.h"
#include "viewer/WindowServices.h"
#include "viewer/commands/ViewerCommandInterpreter.h"
#include "viewer/commands/ViewerCommandTarget.h"

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QProgressBar;
class QScrollBar;
class QStatusBar;
class QToolBar;

namespace kex {

class BusyPointer;
class ClickLabel;
class DotWidget;
class MessageBoxes;
class OutputActions;
class PagePicture;
class ReportEngine;
class TextNoteBox;
class YellowNoteFrame;
struct ViewerContext;

// The open dialog's filter from its language text, written as
// "Reports|*.kex;*.kdn|All files|*.*".
QString OpenDialogFilter(const std::string& text);

// Automatic loads (a report that loads or reloads a report as it opens)
// follow one another at most this often; a report that reloads itself stops there.
constexpr int kMaxChainedLoads = 3;

class rpg_01 : public QMainWindow, public OptionWindow, public ViewerCommandTarget {
  Q_OBJECT
  // First, as the parts are built from them and the members below refer to the parts.
  ViewerContext& ctx_;
  ReportEngine& engine_;
  MessageBoxes& boxes_;
  BusyPointer& busy_;
  const WindowServices services_;
  SystemClock clock_;
  QtEventPump events_;
  std::unique_ptr<ViewerCommandInterpreter> interpreter_;
  ReportCommands commands_;
  // The window's parts, each built on those before it.
  std::unique_ptr<WindowBars> bars_;
  std::unique_ptr<PageView> view_;
  std::unique_ptr<FrozenBands> frozen_;
  std::unique_ptr<CanvasPage> page_;
  std::unique_ptr<NoteControls> notes_;
  std::unique_ptr<ColumnHandles> columns_;
  std::unique_ptr<OutsidePrograms> programs_;
  std::unique_ptr<CanvasGlue> glue_;
  std::unique_ptr<PageTurns> turns_;
  std::unique_ptr<LoadingDisplay> loading_;
  bool closeAsked_ = false;  // while a report loaded
  std::unique_ptr<OutputActions> output_;

 public:
  rpg_01(ViewerContext& context, ReportEngine& engine, MessageBoxes& boxes, BusyPointer& busy,
         QWidget* parent = nullptr);
  ~rpg_01() override;

  // Runs a viewer command or opens what the text names. The user's own
  // clicks, menus and the address bar give UserClick; what the report
  // issues is Automatic.
  void RunViewerCommand(const std::string& command, CommandOrigin origin = CommandOrigin::UserClick);
  ViewerCommandInterpreter& Interpreter() { return *interpreter_; }
  // Printing, exports, saving, mail and the small dialogs.
  OutputActions& Output() { return *output_; }

  // Toolbar positions from 1; a position outside the toolbar gives an empty slot.
  const ToolbarSlot& Toolbar1Button(int position) const { return bars_->Toolbar1Button(position); }
  const ToolbarSlot& Toolbar5Button(int position) const { return bars_->Toolbar5Button(position); }
  // A menu entry of the window by its name (menu_..., go_..., use_...); nullptr if none.
  QAction* MenuEntry(const std::string& name) const { return bars_->MenuEntry(name); }

  // Heights of the address and the annotation toolbar, in twips.
  double Toolbar2HeightTwips() const { return bars_->Toolbar2HeightTwips(); }
  double Toolbar5HeightTwips() const { return bars_->Toolbar5HeightTwips(); }

  // OptionWindow: what some start-up options do to the window at once.
  void HideStatusBar() override;
  void HideToolbars() override;
  void HideAddressBar() override;
  void HideSectionBar() override;
  void HideScrollBars() override;
  void PlaceWindow(const WindowRect& geometry) override;

  // Shows the window in state 0 normal, 1 minimised, 2 maximised.
  void ShowInState(int state);

  // The option flags applied to buttons, menus and the window.
  void ApplyViewerOptions();

  // Layout.
  void Form_Resize();
  void LayoutMainWindow() override;
  const PageArea& Area() const { return view_->Area(); }

  // Zoom: 1 in, 2 out, anything else applies the zoom in force.
  void Lupas(int operation) override { turns_->Lupas(operation); }
  void CSize_Click() { turns_->CSize_Click(); }

  // Page navigation; each draws the page it goes to.
  void GoToFirstPage() override { turns_->GoToFirstPage(); }
  void GoToPreviousPage() override { turns_->GoToPreviousPage(); }
  void GoToNextPage() override { turns_->GoToNextPage(); }
  void GoToLastPage() override { turns_->GoToLastPage(); }
  // 0 asks with the go-to-page window.
  void GoToPageNumber(int32_t page) override { turns_->GoToPageNumber(page); }
  // The first page of the named section.
  void GoToSection(const std::string& name) override { turns_->GoToSection(name); }

  // Loads `file` as CurrentReportFile and shows its first page, or the start
  // panel when there is nothing to show.
  void LoadReport(const std::string& file);
  bool StartPanelShown() const { return view_->StartPanelShown(); }

  // The keyboard of the page.
  void HandlePageKey(int key, const QString& text) { turns_->HandlePageKey(key, text); }

  // Bands a fix line commits (unzoomed twips, 0 = off).
  void CommitFrozenBands(double rows, double columns) { frozen_->Commit(rows, columns); }

  // The About box.
  void ShowAbout();
  // The one way out: the save decision, the clean-up, then the program ends.
  // False when the user chose to stay.
  bool Form_Terminate();

  // The text of the first status panel.
  QString StatusText() const;
  // Ends the event loop once the exit routine has run; the window cannot
  // tell whether one is running, its program can.
  std::function<void()> EndProgram;

  // ViewerCommandTarget
  std::string CurrentReportFile() const override;
  std::string ReportAddress() const override;
  std::string PictureFolder() const override;
  int32_t PageCount() const override;
  std::string PrintAllowed() const override;
  std::string SaveAllowed() const override;
  void SetShowNonPrinting(int show) override;
  void DrawCurrentPage() override { view_->DrawCurrentPage(); }
  void RepaintPage() override;
  void RefreshWindow() override;
  double ZoomFactor() const override;
  void SetZoomFactor(double factor) override;
  double PageTop() const override { return Area().p1.Top; }
  void SetPageTop(double top) override { view_->SetPageTop(top); }
  double PagePictureHeight() const override { return Area().p1.Height; }
  double WindowHeight() const override { return view_->Facts().Height; }
  int32_t VScrollMax() const override { return Area().VScroll1.Max; }
  void SetVScrollStep(double step) override { view_->SetVScrollStep(step); }
  void SetVScrollValue(int32_t value) override { view_->SetVScrollValue(value); }
  void Find(const FindRequest& request) override { turns_->Find(request); }
  void ShowFindDialog() override { turns_->FindTextSequence(); }
  bool WindowVisible() const override { return isVisible(); }
  void ClearAnnotations() override { glue_->ClearAnnotations(); }
  void ClearFrozenPanes() override;
  void ReloadReport() override;
  // Asks for a file with the open dialog when `address` is empty, then loads it.
  void OpenReport(const std::string& address) override;
  bool AnnotationsChanged() const override { return glue_->AnnotationsChanged(); }
  // The report with its marks. Packed (at exit, reload and open) it goes
  // back to its own address, but a listing or data file the report was
  // made from is never replaced: the report goes beside it as ".kex"; a web
  // address takes none. A failure is told and the marks stay changed.
  bool WriteAnnotatedReport(const std::string& destination, const std::string& folder,
                            bool pack) override;
  void SendReportByMail(const std::string& recipients) override;
  void ShowPrintDialog(PrintOptions& options) override;
  void PrintIntoPdf(const std::string& arguments, const std::string& reportFile, const std::string& pdf) override;
  void SetToolbar1ButtonVisible(int position, bool visible) override;
  void SetMenuEntryVisible(const std::string& name, bool visible) override;
  void SetZoomBoxVisible(bool visible) override;
  void SetZoomBoxLeft(int32_t left) override {}
  void SetBarVisible(ViewerBar bar, bool visible) override;
  int32_t BarOwnHeight(ViewerBar bar) const override { return bars_->BarOwnHeight(bar); }
  std::string WindowCaption() const override;
  void SetWindowState(int state) override;
  void SetWindowWidth(int32_t width) override;
  void SetWindowHeight(int32_t height) override;
  void SetWindowTop(int32_t top) override;
  void SetWindowLeft(int32_t left) override;
  bool ExitViewer() override { return Form_Terminate(); }
  bool ProgramEnding() const override { return commands_.Ending(); }

  // The marks of the report shown; null when the engine keeps no marks.
  PageCanvas* Canvas() const { return page_->Canvas(); }
  // The note menu's background colour item on the selected note.
  void backgroundcolor_Click() { notes_->backgroundcolor_Click(); }
  // Note controls: frames 1..20, boxes 1..100 (nullptr until first used),
  // selection dots 1..4; column handles by the variable's slot.
  YellowNoteFrame* commentbox(int k) const { return notes_->commentbox(k); }
  TextNoteBox* TextNote(int n) const { return notes_->TextNote(n); }
  DotWidget* dotmarker(int i) const { return notes_->dotmarker(i); }
  DotWidget* ColumnHandle(int slot) const { return columns_->ColumnHandle(slot); }

  // The controls by their own names, as the parts hold them.
  QToolBar* const& Toolbar1 = bars_->Toolbar1;  // main toolbar
  QToolBar* const& Toolbar5 = bars_->Toolbar5;  // annotation toolbar
  QToolBar* const& Toolbar2 = bars_->Toolbar2;  // address bar
  QToolBar* const& Toolbar3 = bars_->Toolbar3;  // section bar
  QToolBar* const& Toolbar4 = bars_->Toolbar4;  // template bar
  QStatusBar* const& StatusBar1 = bars_->StatusBar1;
  QLabel* const& StatusPanel1 = bars_->StatusPanel1;
  QProgressBar* const& Progressbar1 = bars_->Progressbar1;
  QComboBox* const& CSize = bars_->CSize;
  QLabel* const& reportlabel = bars_->reportlabel;
  QComboBox* const& comboaddress = bars_->comboaddress;
  QComboBox* const& Combosection = bars_->Combosection;
  QComboBox* const& Combotemplate = bars_->Combotemplate;
  ClickLabel* const& dist16 = bars_->dist16;
  QWidget* const& PageAreaWidget = view_->PageAreaWidget;
  PagePicture* const& p1 = view_->p1;
  PagePicture* const& phor = view_->phor;
  PagePicture* const& pver = view_->pver;
  PagePicture* const& pboth = view_->pboth;
  QScrollBar* const& HScroll1 = view_->HScroll1;
  QScrollBar* const& VScroll1 = view_->VScroll1;
  ClickLabel* const& Label1 = view_->Label1;
  DotWidget* const& linefixhor = frozen_->linefixhor;
  DotWidget* const& columna = columns_->columna;
  QMenu* const& contextmenu = glue_->contextmenu;  // the mark menu
  QMenu* const& contextmenu2 = notes_->contextmenu2;  // the note menu
  QMenu* const& contextmenu3 = bars_->contextmenu3;  // the page menu

  // Frozen rows and columns of the page in unzoomed twips; 0 = off.
  double& FrozenRows = view_->FrozenRows;
  double& FrozenColumns = view_->FrozenColumns;

 signals:
  // The page picture moved by this many twips: yellow notes follow it.
  void PageMoved(double dxTwips, double dyTwips);
  // A load ended, or a page and its status were shown (a turn, a find, a
  // zoom): what watches the window looks at it then.
  void PageShown();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void Form_Load();
  void WireParts();
  void WireMenus();
  void DisconnectControls();
  void EnableReportButtons();

  void Toolbar1_ButtonClick(const std::string& key);
  void Toolbar1_ButtonMenuClick(const std::string& key);
  void comboaddress_KeyPress();
  void SaveReportAsChecked();
  std::string AskReportFile();
  void SeedPrintOptions();

  int chainedLoads_ = 0;
  bool runningQueued_ = false;
  bool fixedSizeAsked_ = false;
};

}  // namespace kex
