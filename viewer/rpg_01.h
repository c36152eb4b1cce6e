#pragma once
// The viewer's main window: it builds its parts (the bars, the page view,
// the frozen bands, the page canvas, the output actions), wires their
// controls to what they do, and is what the viewer commands act on. The
// report itself comes from a ReportEngine.
#include <QIcon>
#include <QPointF>
#include <QMainWindow>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "annot/PageCanvas.h"
#include "common/StartupOptions.h"
#include "document/Find.h"
#include "output/OutputContext.h"
#include "platform/Clock.h"
#include "platform/qt/QtDesktop.h"
#include "viewer/ToolCursors.h"
#include "viewer/FrozenBands.h"
#include "viewer/PageView.h"
#include "viewer/ReportCommands.h"
#include "viewer/WindowBars.h"
#include "viewer/WindowServices.h"
#include "viewer/commands/ViewerCommandInterpreter.h"
#include "viewer/commands/ViewerCommandTarget.h"

class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QScrollBar;
class QStatusBar;
class QToolBar;

namespace kex {

class BusyPointer;
class ClickLabel;
class DotWidget;
class OutputActions;
class MessageBoxes;
class PagePicture;
class QtSurface;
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
  const ToolbarSlot& Toolbar1Button(int position) const;
  const ToolbarSlot& Toolbar5Button(int position) const;
  // A menu entry of the window by its name (menu_..., go_..., use_...); nullptr if none.
  QAction* MenuEntry(const std::string& name) const;

  // Heights of the address and the annotation toolbar, in twips.
  double Toolbar2HeightTwips() const;
  double Toolbar5HeightTwips() const;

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
  // Paging buttons by the page count, the rest by the report's permissions.
  void EnableReportButtons();
  // Releases the three freeze buttons of the main toolbar.
  void ReleaseFreezeButtons();

  // Layout.
  void Form_Resize();
  void LayoutMainWindow() override;
  void UpdateScrollBars();
  void HScroll1_Change();
  void VScroll1_Change();
  const PageArea& Area() const { return view_->Area(); }
  WindowFacts Facts() const { return view_->Facts(); }

  // Zoom: 1 in, 2 out, anything else applies the zoom in force.
  void Lupas(int operation) override;
  void CSize_Click();
  // Fills the zoom box with its nine steps and shows the zoom in force.
  void FillZoomBox();

  // Page navigation; each draws the page it goes to.
  void GoToFirstPage() override;
  void GoToPreviousPage() override;
  void GoToNextPage() override;
  void GoToLastPage() override;
  // 0 asks with the go-to-page window.
  void GoToPageNumber(int32_t page) override;
  // The first page of the named section.
  void GoToSection(const std::string& name) override;

  // Loads `file` as CurrentReportFile and shows its first page, or the start
  // panel when there is nothing to show.
  void LoadReport(const std::string& file);
  void ShowStartPanel();
  void HideStartPanel();
  bool StartPanelShown() const;

  // The keyboard of the page: Escape ends the viewer when KEX.INI asks for
  // it, "+" and "-" zoom, the arrows, Page Up and Down, Home and End scroll
  // and turn pages. Keys by their code, characters by their text.
  void HandlePageKey(int key, const QString& text);

  // Find: the dialog and the search it asks for, and the search again from
  // the page after the one shown.
  void FindTextSequence();
  void FindAgainSequence();

  // The frozen panes: the three toggles of the toolbars, the bands a fix
  // line commits (unzoomed twips, 0 = off), and what every page display
  // ends with (panes filled, queued commands run).
  void ToggleFreezeRows();
  void ToggleFreezeColumns();
  void ToggleFreezeRowsAndColumns();
  void CommitFrozenBands(double rows, double columns);
  void FinishPageDisplay(int flag);

  // In design mode, the design grid over the page shown.
  void StatusBar1_DblClick();
  // Prints the whole report once on the default printer, without a dialog.
  void QuickPrint();
  // Writes the column positions back into the report's template.
  void SaveTemplate();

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
  int32_t PageCount() const override;
  std::string PrintAllowed() const override;
  std::string SaveAllowed() const override;
  void SetShowNonPrinting(int show) override;
  void DrawCurrentPage() override;
  void RepaintPage() override;
  void RefreshWindow() override;
  double ZoomFactor() const override;
  void SetZoomFactor(double factor) override;
  double PageTop() const override { return Area().p1.Top; }
  void SetPageTop(double top) override;
  double PagePictureHeight() const override { return Area().p1.Height; }
  double WindowHeight() const override { return Facts().Height; }
  int32_t VScrollMax() const override { return Area().VScroll1.Max; }
  void SetVScrollStep(double step) override;
  void SetVScrollValue(int32_t value) override;
  void Find(const FindRequest& request) override;
  void ShowFindDialog() override { FindTextSequence(); }
  bool WindowVisible() const override { return isVisible(); }
  void ClearAnnotations() override;
  void ClearFrozenPanes() override;
  void ReloadReport() override;
  // Asks for a file with the open dialog when `address` is empty, then loads it.
  void OpenReport(const std::string& address) override;
  bool AnnotationsChanged() const override;
  // The report with its marks. Packed (at exit, reload and open) it goes
  // back to its own address, but a listing or data file the report was
  // made from is never replaced: the report goes beside it as ".kex"; a web
  // address takes none. A failure is told and the marks stay changed.
  bool WriteAnnotatedReport(const std::string& destination, const std::string& folder,
                            bool pack) override;
  void SendReportByMail(const std::string& recipients) override;
  void ShowPrintDialog(PrintOptions& options) override;
  void SetToolbar1ButtonVisible(int position, bool visible) override;
  void SetMenuEntryVisible(const std::string& name, bool visible) override;
  void SetZoomBoxVisible(bool visible) override;
  void SetZoomBoxLeft(int32_t left) override {}
  void SetBarVisible(ViewerBar bar, bool visible) override;
  int32_t BarOwnHeight(ViewerBar bar) const override;
  std::string WindowCaption() const override;
  void SetWindowState(int state) override;
  void SetWindowWidth(int32_t width) override;
  void SetWindowHeight(int32_t height) override;
  void SetWindowTop(int32_t top) override;
  void SetWindowLeft(int32_t left) override;
  bool ExitViewer() override { return Form_Terminate(); }
  bool ProgramEnding() const override { return commands_.Ending(); }

  // Toolbars and bars.
  QToolBar* Toolbar1 = nullptr;  // main toolbar
  QToolBar* Toolbar5 = nullptr;  // annotation toolbar
  QToolBar* Toolbar2 = nullptr;  // address bar
  QToolBar* Toolbar3 = nullptr;  // section bar
  QToolBar* Toolbar4 = nullptr;  // template bar
  QStatusBar* StatusBar1 = nullptr;
  QLabel* StatusPanel1 = nullptr;
  QLabel* StatusPanel2 = nullptr;
  QProgressBar* Progressbar1 = nullptr;
  QComboBox* CSize = nullptr;
  QLabel* reportlabel = nullptr;
  QComboBox* comboaddress = nullptr;
  QLabel* sectionlabel = nullptr;
  QComboBox* Combosection = nullptr;
  QLabel* templatelabel = nullptr;
  QComboBox* Combotemplate = nullptr;
  ClickLabel* dist16 = nullptr;
  QLineEdit* textxy = nullptr;

  // The page area.
  QWidget* PageAreaWidget = nullptr;
  PagePicture* p1 = nullptr;
  PagePicture* phor = nullptr;
  PagePicture* pver = nullptr;
  PagePicture* pboth = nullptr;
  QScrollBar* HScroll1 = nullptr;
  QScrollBar* VScroll1 = nullptr;
  QWidget* tapita = nullptr;
  QWidget* tapaver = nullptr;
  QWidget* TapaHor = nullptr;
  QFrame* Shape = nullptr;
  ClickLabel* Label1 = nullptr;
  ClickLabel* Label2 = nullptr;
  ClickLabel* Label3 = nullptr;

  // Menus: the page's pop-up menu and the never shown menu bar.
  QMenu* contextmenu3 = nullptr;
  QMenu* menu_file = nullptr;
  QMenu* menu_edit = nullptr;
  QMenu* menu_help = nullptr;

  // Frozen rows and columns of the page in unzoomed twips; 0 = off.
  double& FrozenRows;
  double& FrozenColumns;

  // --- the page canvas -------------------------------------------------------
  // The marks of the report shown and what the page's mouse, keys and menus
  // do to them; null when the engine keeps no marks.
  PageCanvas* Canvas() const { return canvas_.get(); }
  // The report with its marks, for the output paths.
  AnnotatedReportWriter& AnnotationWriter();

  // The page picture's mouse in its own pixels: buttons and keys as the
  // canvas compares them (1 left, 2 right, 4 middle; 1 Shift, 2 Ctrl, 4 Alt).
  void p1_MouseMove(int button, int shift, QPointF at);
  void p1_MouseUp(int button, int shift, QPointF at);
  void p1_Click();
  void p1_DblClick();
  void p1_KeyUp(int keyCode, int shift);
  // The annotation toolbar, by the button's key; `checked` is a check
  // button's new state.
  void Toolbar5_ButtonClick(const std::string& key, bool checked);
  // The edit button's entries, from 1: the report, its template, the
  // template in the report editor.
  void Toolbar5_ButtonMenuClick(int entry);
  // The colour chooser for the marker or the check mark, modal.
  void ShowColourChooser(ColourTarget target);
  // The note menu's font and colour items on the selected note.
  void notesfonts_Click();
  void menufontcolor_Click();
  void backgroundcolor_Click();
  // Column handles (design mode, column guides on): a drag ends with the
  // ghost's place committed.
  void ShowColumnGuides(bool on);
  // The fix lines of the frozen bands, shown off the picture until the
  // pointer brings them; hidden with false.
  void ShowFixLines(bool vertical, bool horizontal);

  // Note controls: frames 1..20 on the page area, boxes 1..100 inside the
  // page picture (nullptr until first used), selection dots 1..4, the
  // grips (0 Dott, 1 DottNS, 2 DottWE, 3..7 DottU1..DottU5).
  YellowNoteFrame* commentbox(int k) const;
  TextNoteBox* TextNote(int n) const;
  DotWidget* dotmarker(int i) const;
  DotWidget* ResizeGrip(int i) const;
  DotWidget* ColumnHandle(int slot) const;
  DotWidget* DotMoveTextNote = nullptr;
  DotWidget* DotMenuTextNote = nullptr;
  DotWidget* columna = nullptr;
  DotWidget* linefixhor = nullptr;
  DotWidget* linefixver = nullptr;
  QMenu* contextmenu = nullptr;   // the mark menu
  QMenu* contextmenu2 = nullptr;  // the note menu
  int ColumnMode = 0;

 signals:
  // The page picture moved by this many twips: yellow notes follow it.
  void PageMoved(double dxTwips, double dyTwips);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  class EngineBridge;
  friend class EngineBridge;
  friend class OutputActions;

  void Form_Load();
  void WireBars();
  void DisconnectControls();

  void Toolbar1_ButtonClick(const std::string& key);
  void Toolbar1_ButtonMenuClick(const std::string& key);
  void comboaddress_KeyPress();
  void Combosection_Click();
  void SaveReportAsChecked();

  // The page shown, drawn again at the zoom in force; false when the
  // picture cannot take its size.
  bool DrawShownPage() { return view_->DrawShownPage(); }
  bool DrawPageAt(int32_t page) { return view_->DrawPageAt(page); }
  void ShowPageTurn(int32_t page);
  std::string AskReportFile();
  void RunFind(bool fromStart);
  void RunFindWalk(FindMode mode, int32_t startBelow, int32_t returnPage);
  void SeedPrintOptions();

  // The page canvas's side of the window.
  class CanvasBridge;
  class CanvasScope;
  class MarksPacker;
  class MarksWriter;
  struct CanvasParts;
  struct CanvasPartsDeleter {
    void operator()(CanvasParts* parts) const;
  };
  friend class CanvasBridge;
  friend class CanvasScope;
  void BuildCanvas();
  void TearDownCanvas();
  void RunConfiguration();
  // Opens `text` in the text editor (the report editor for "KexEdit ...")
  // and offers to load the report again.
  void OpenInEditor(const std::string& text, bool interactive);
  // Starts an outside program; tells why when it cannot.
  bool StartOutsideProgram(const std::string& program, const std::vector<std::string>& arguments,
                           int32_t* pid);
  void BuildCanvasControls();
  void BuildCanvasMenus();
  bool CanvasReady() const;
  void PlaceNotes();
  void LayOutNoteControls(const PageAnnotationLayout& layout);
  void ShowNewNoteControl(const NoteLayout& note);
  void SetNoteControl(const NoteLayout& note);
  YellowNoteFrame* EnsureFrame(int k);
  TextNoteBox* EnsureTextNote(int n);
  bool LeaveFocusedNote();
  void PlaceResizeGripsAround(int frame);
  void ShowResizeGripControls(int frame);
  void HideResizeGripControls();
  void ShowTextNoteHandleControls(int box);
  void HideTextNoteHandleControls();
  void ShowSelectionDotControls(const DotPlacement& dots);
  void HideSelectionDotControls();
  void SetPagePointer(PointerShape shape, const std::string& file);
  void SelectToolButtonDisplay(int index);
  void UpdateToolMenuChecksDisplay(std::string_view tool);
  void SetUndoRedoEnabled(bool undo, bool redo);
  void ShowMarksHiddenDisplay();
  void ShowToolColourDisplay(ColourTarget target, int number);
  void SetMarkToolsEnabled(bool enabled, bool textNote);
  void PopupNoteMenu();
  void NoteGripMoved(int grip, QMouseEvent* event);
  void PageSurfaceKept();
  void PlaceColumnHandles();
  void ApplyNoteFontAndColours(int32_t slot);
  void ResetCanvasForNoReport();

  std::unique_ptr<EngineBridge> bridge_;
  std::unique_ptr<OutputActions> output_;
  int chainedLoads_ = 0;
  bool runningQueued_ = false;
  bool fixedSizeAsked_ = false;

  // The page canvas and the page picture it works on: the surface the last
  // page was drawn on stays, so marks are painted on it as they are made.
  std::unique_ptr<CanvasParts, CanvasPartsDeleter> canvasParts_;
  std::unique_ptr<PageCanvas> canvas_;
  int canvasDepth_ = 0;
  Surface* idleSurface_ = nullptr;  // the engine's own page between drawings
  ToolCursors cursors_;
  QCursor loadedIcon_;
  std::vector<YellowNoteFrame*> frames_;  // by frame index, 0 unused
  std::vector<TextNoteBox*> textNotes_;   // by box index, 0 unused
  std::vector<DotWidget*> dots_;          // selection dots 1..4
  std::vector<DotWidget*> grips_;
  int gripFrame_ = 0;
  bool layingOutNotes_ = false;
  struct ControlDrag {
    int Index = 0;
    QPointF Anchor;  // where the button went down, in the control's pixels
    bool Moved = false;
  };
  ControlDrag noteDrag_, gripDrag_, handleDrag_, columnDrag_;
  std::map<int, DotWidget*> columnHandles_;  // by the variable's slot
  std::map<int, std::string> columnNames_;
  double columnDragStart_ = 0;
  QIcon markerIcon_, checkIcon_, colourIcon_, shownIcon_, hiddenIcon_;
};

}  // namespace kex
