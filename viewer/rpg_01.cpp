/*
 * Builds the viewer's main window and ties its parts together. The constructor creates the parts,
 * Form_Load wires their callbacks and the menus, and the engine is given the loading display last.
 * Many menu entries, toolbar keys and the address box become command texts for RunViewerCommand,
 * whose interpreter is handed this window to act on; LoadReport is where a report is opened and
 * its outcome shown. Zoom, current file, options and flags are shared with the parts through ctx_.
 * Leaving goes through Form_Terminate, and once ProgramEnding() holds, LoadReport starts nothing
 * more.
 */
#include "viewer/rpg_01.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>

#include "common/Settings.h"
#include "common/TextFile.h"
#include "common/ViewerSettings.h"
#include "platform/FileLookup.h"
#include "platform/MessageBoxes.h"
#include "platform/qt/Encoding.h"
#include "viewer/OutputActions.h"
#include "viewer/PagePicture.h"
#include "viewer/StatusNotes.h"
#include "viewer/ReportEngine.h"
#include "viewer/HelpAndExit.h"
#include "viewer/ViewerContext.h"
#include "viewer/ViewerOptionEffects.h"
#include "viewer/Zoom.h"
#include "viewer/frmSplash.h"

namespace kex {
namespace {
constexpr int kOpenFilter = 160;
constexpr int kOpenTitle = 161;
constexpr int kReportTitle = 140;

const QColor kWindowColour(212, 208, 200);

QString Text(const ViewerContext& ctx, int entry) { return FromCp1252(ctx.language(entry)); }

}  // namespace

// Turns a list of label and pattern pairs split by bars into Qt's form:
// "Reports|*.kex;*.txt|All|*.*" becomes "Reports (*.kex *.txt);;All (*)". Text without a bar is
// passed on as it is, and a last label without a pattern is dropped. "*.*" becomes "*" because Qt
// would otherwise want a dot in the name.
QString OpenDialogFilter(const std::string& text) {
  if (text.find('|') == std::string::npos) return FromCp1252(text);
  QStringList parts = FromCp1252(text).split('|');
  QStringList filters;
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    QString patterns = parts[i + 1];
    patterns.replace(';', ' ');
    if (patterns.trimmed() == "*.*") patterns = "*";
    filters << parts[i] + " (" + patterns + ")";
  }
  return filters.join(";;");
}

// The parts take references to parts created before them: the view needs the bars, the page needs
// the view, and the glue needs nearly all. C++ initialises members in the order the class declares
// them, not in the order of this list, so a new part must be declared after those it uses.
rpg_01::rpg_01(ViewerContext& context, ReportEngine& engine, MessageBoxes& boxes, BusyPointer& busy,
               QWidget* parent)
    : QMainWindow(parent),
      ctx_(context),
      engine_(engine),
      boxes_(boxes),
      busy_(busy),
      services_{*this, context, engine, boxes, busy},
      interpreter_(std::make_unique<ViewerCommandInterpreter>(
          *this, ViewerCommandServices{boxes, context.language, clock_, events_, context.folders, context.bars,
                                       context.options})),
      commands_(*interpreter_),
      bars_(std::make_unique<WindowBars>(services_)),
      view_(std::make_unique<PageView>(services_, *bars_, commands_)),
      frozen_(std::make_unique<FrozenBands>(context, *bars_, *view_)),
      page_(std::make_unique<CanvasPage>(engine, *view_)),
      notes_(std::make_unique<NoteControls>(services_, *bars_, *view_, *page_)),
      columns_(std::make_unique<ColumnHandles>(services_, *view_)),
      programs_(std::make_unique<OutsidePrograms>(services_, *bars_, commands_, events_)),
      glue_(std::make_unique<CanvasGlue>(
          services_, CanvasParts{*bars_, *view_, *frozen_, commands_, *page_, *notes_, *columns_, *programs_})),
      turns_(std::make_unique<PageTurns>(services_, *bars_, *view_, commands_)),
      loading_(std::make_unique<LoadingDisplay>(services_, *bars_, *view_, commands_)),
      output_(std::make_unique<OutputActions>(services_, *bars_, *view_, *this)) {
  setObjectName("rpg_01");
  // Fitting to the paper is the user's setting, kept across reports.
  auto fit = ReadSettingValue(FindFileAnyCase(ctx_.folders.DataFolder + "/" + kViewerSettingsFile), "FITPAGE");
  // "y" with blanks around it counts as yes; a setting that is absent or has another value gives
  // 0.
  interpreter_->Print.FitPage = fit && Upper(TrimBlanks(*fit)) == "Y" ? 1 : 0;
  Form_Load();
  // After Form_Load, because the engine can call the loading display from here on, and its
  // callbacks for options and buttons are set in WireParts.
  engine_.AttachWindow(loading_.get());
}

rpg_01::~rpg_01() {
  // The order matters: controls are cut off first, while the parts still exist, and the engine,
  // which this window does not own, lets go of loading_ before that member is destroyed.
  DisconnectControls();
  glue_->TearDown();
  engine_.AttachWindow(nullptr);
}

void rpg_01::DisconnectControls() {
  // Nothing the window's controls do while they go reaches the window or its parts.
  const std::initializer_list<QObject*> receivers = {this,          bars_.get(),  view_.get(), notes_.get(),
                                                     columns_.get(), glue_.get(), turns_.get(), output_.get()};
  // The child widgets are deleted by the base class, after the members here are gone, so they must
  // be cut off by hand beforehand. The search takes in children of children. A new part that
  // filters events or receives signals of the controls belongs in the list above.
  for (QObject* child : findChildren<QObject*>()) {
    for (QObject* receiver : receivers) {
      child->removeEventFilter(receiver);
      disconnect(child, nullptr, receiver, nullptr);
    }
  }
}

// --- building the window ----------------------------------------------------

void rpg_01::Form_Load() {
  setContextMenuPolicy(Qt::NoContextMenu);  // no toolbar toggles on a right click
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, kWindowColour);
  setPalette(palette);
  setAutoFillBackground(true);

  ctx_.annotations.MarkerStrokeLeft = 100000;
  WireParts();
  WireMenus();
  // Nothing is loaded yet: the controls a report governs wait for one.
  EnableReportButtons();
  setWindowTitle(Text(ctx_, kReportTitle));
  resize(1024, 740);
}

void rpg_01::WireParts() {
  WindowBars& b = *bars_;
  b.OnToolbar1Click = [this](const std::string& key) { Toolbar1_ButtonClick(key); };
  b.OnToolbar1MenuClick = [this](const std::string& key) { Toolbar1_ButtonMenuClick(key); };
  b.OnToolbar5Click = [this](const std::string& key, bool checked) { glue_->Toolbar5_ButtonClick(key, checked); };
  b.OnEditEntry = [this](int entry) { programs_->EditEntry(entry); };
  b.OnZoomChosen = [this] { turns_->CSize_Click(); };
  b.OnAddressEntered = [this] { comboaddress_KeyPress(); };
  b.OnSectionChosen = [this] { turns_->Combosection_Click(); };
  // Another template of the data file: merged again with it and shown.
  b.OnTemplateChosen = [this](int index) {
    // A negative index means no template is chosen. The template is picked before the command
    // runs, so that the load of the same address finds it.
    if (index < 0) return;
    engine_.PickTemplate(index);
    RunViewerCommand("ZULCMDLOADREPORT=" + engine_.ReportAddress());
  };
  b.OnLogoClicked = [this] {
    if (!ctx_.files.LogoCommand.empty()) RunViewerCommand(ctx_.files.LogoCommand);
  };
  b.OnPageNotesAsked = [this] {
    // The list is given a function to ask for the session rather than a pointer, as another report
    // may be loaded while it is open.
    PageNotesList list(this, [this]() -> const ReportSession* { return engine_.Session(); }, engine_.CurrentPage(),
                       bars_->PageNotes->text());
    // Another page or report shown under the list ends it.
    connect(this, &rpg_01::PageShown, &list, &QDialog::reject);
    // exec runs its own event loop, so pages can change meanwhile. The list is local, and its
    // connection goes when it does.
    list.exec();
  };
  view_->OnPageMoved = [this](const PageMove& moved) { emit PageMoved(moved.Dx, moved.Dy); };
  view_->OnPagePlaced = [this] { notes_->Place(); };
  view_->OnPanned = [this] { notes_->HideResizeGrips(); };
  view_->OnSurfaceKept = [this] { glue_->PageSurfaceKept(); };
  view_->OnPageShown = [this] { emit PageShown(); };
  // The result is handed back so that PageTurns can tell a refused exit from a real one.
  turns_->OnExit = [this] { return Form_Terminate(); };
  loading_->OnApplyViewerOptions = [this] { ApplyViewerOptions(); };
  loading_->OnEnableReportButtons = [this] { EnableReportButtons(); };
}

void rpg_01::WireMenus() {
  auto on = [&](const char* name, auto handler) { connect(MenuEntry(name), &QAction::triggered, this, handler); };
  // Only the pointer to the text is kept until the menu is used, so the text must be a string
  // literal or live as long as the window.
  auto command = [&](const char* name, const char* text) {
    on(name, [this, text] { RunViewerCommand(text); });
  };
  command("go_firstpage", "ZULCMDFIRSTPAGE");
  command("go_previouspage", "ZULCMDPREVIOUSPAGE");
  command("go_topage", "ZULCMDGOTOPAGE");
  command("go_nextpage", "ZULCMDNEXTPAGE");
  command("go_lastpage", "ZULCMDLASTPAGE");
  command("reloadreport", "ZULCMDREFRESH");
  command("menu_reloadreport", "ZULCMDREFRESH");
  command("printme", "ZULCMDPRINTSETUP");
  command("menu_printreport", "ZULCMDPRINTSETUP");
  // Through the command, so changed marks are settled before another report opens.
  command("menu_openreport", "ZULCMDLOADREPORT");
  on("findtexts", [this] { turns_->FindTextSequence(); });
  on("menu_findtext", [this] { turns_->FindTextSequence(); });
  on("findagain", [this] { turns_->FindAgainSequence(); });
  on("menu_findagain", [this] { turns_->FindAgainSequence(); });
  on("menu_savereportas", [this] { SaveReportAsChecked(); });
  on("menu_export", [this] { output_->Export(); });
  on("menu_send", [this] { output_->SendToReportRecipients(); });
  on("menu_openaddress", [this] { output_->OpenAddress(); });
  on("menu_exit", [this] { Form_Terminate(); });
  on("menu_helpcontents", [this] { OpenHelpFile(ctx_, boxes_, this); });
  on("menu_about", [this] { ShowAbout(); });
}

// --- the option interface and the window's state -------------------------------

void rpg_01::HideStatusBar() { StatusBar1->hide(); }

void rpg_01::HideToolbars() {
  Toolbar1->hide();
  Toolbar5->hide();
}

void rpg_01::HideAddressBar() { Toolbar2->hide(); }
void rpg_01::HideSectionBar() { Toolbar3->hide(); }
void rpg_01::HideScrollBars() { view_->HideScrollBars(); }

void rpg_01::PlaceWindow(const WindowRect& g) {
  // Done first, so that the position and size below are given to a normal window and not to a
  // maximised or minimised one.
  setWindowState(windowState() & ~(Qt::WindowMaximized | Qt::WindowMinimized));
  // The geometry is the outer size; the client area is what is left inside the frame.
  const int width = PixelExtent(g.Width - kFrameWidthTwips);
  const int height = PixelExtent(g.Height - kFrameHeightTwips);
  move(Pixels(g.Left), Pixels(g.Top));
  // If either measure comes out at zero or less, neither is applied: the window moves but keeps
  // its size.
  if (width > 0 && height > 0) resize(width, height);
}

void rpg_01::ShowInState(int state) {
  if (state == kWindowMaximised) {
    // Gives the window the whole available area before asking for the maximised state, so it has
    // that size even where the window manager does not maximise it.
    if (QScreen* screen = QGuiApplication::primaryScreen()) resize(screen->availableSize());
    showMaximized();
  } else if (state == kWindowMinimised) {
    showMinimized();
  } else {
    showNormal();
  }
  // Draws at once instead of waiting for the event loop, which may not run again until a load that
  // follows has ended.
  repaint();
}

// --- options and permissions ------------------------------------------------

void rpg_01::ApplyViewerOptions() {
  // The options are first turned into a set of effects, then handed out to the bars, the glue and
  // the window. LoadReport comes here after reading a report's own options, and the loading
  // display can ask for it too. The three hiding steps near the end act when their effect is set
  // and otherwise leave the buttons and the zoom box as they are.
  ViewerOptionEffects e = EffectsOfOptions(ctx_.options);
  bars_->ApplyOptionEffects(e, view_->Facts().Width);
  glue_->ApplyOptions();
  if (e.NormalWindow) setWindowState(windowState() & ~(Qt::WindowMaximized | Qt::WindowMinimized));
  ctx_.options.AutoSave = e.AutoSave;
  if (e.HideReloadButtons) RunViewerCommand("ZULCMDREFRESHBUTTON=0");
  if (e.HidePageButtons) RunViewerCommand("ZULCMDDIRBUTTONS=0");
  if (e.HideZoomBox) CSize->hide();
  update();
}

void rpg_01::EnableReportButtons() {
  // Collects what decides which controls are usable: page count, whether a report is held, its
  // permissions and the non-printing switch. It runs at start, again when a load has counted the
  // pages, and when no file was opened, so it must work without a report.
  ButtonEnablingInput in;
  in.PageCount = engine_.PageCount();
  // An address that failed to load leaves nothing loaded all the same.
  in.NothingLoaded = !engine_.HasReport();
  in.Permissions = engine_.Permissions();
  in.ShowNonPrinting = ctx_.ShowNonPrinting;
  bars_->EnableReportButtons(in);
  // The test covers a call that arrives while glue_ does not exist.
  if (glue_) glue_->KeepMarkToolsAsShown();
}

// --- viewer commands ----------------------------------------------------------

void rpg_01::RunViewerCommand(const std::string& command, CommandOrigin origin) { commands_.Run(command, origin); }

std::string rpg_01::CurrentReportFile() const { return ctx_.CurrentReportFile; }
std::string rpg_01::ReportAddress() const { return engine_.ReportAddress(); }
std::string rpg_01::PictureFolder() const { return engine_.PictureFolder(); }

int32_t rpg_01::PageCount() const {
  // The engine's count may be negative; whoever asks the window gets 0 instead.
  int32_t count = engine_.PageCount();
  return count < 0 ? 0 : count;
}

std::string rpg_01::PrintAllowed() const { return engine_.Permissions().PrintAllowed; }
std::string rpg_01::SaveAllowed() const { return engine_.Permissions().SaveAllowed; }

void rpg_01::SetShowNonPrinting(int show) { ctx_.ShowNonPrinting = show; }
void rpg_01::RepaintPage() { p1->repaint(); }
void rpg_01::RefreshWindow() { repaint(); }
double rpg_01::ZoomFactor() const { return ctx_.ZoomFactor; }
void rpg_01::SetZoomFactor(double factor) { ctx_.ZoomFactor = factor; }

void rpg_01::ClearFrozenPanes() {
  // Resets the counts alone; nothing is redrawn here. LoadReport sets both again from the next
  // report's settings.
  FrozenRows = 0;
  FrozenColumns = 0;
}

void rpg_01::ReloadReport() {
  // Scroll values are reset before the load, so the report starts from its top again. A reload
  // asked for by a queued command counts towards the chained loads in LoadReport.
  view_->ResetScrollValues();
  view_->ApplyArea();
  LoadReport(engine_.ReportAddress());
}

void rpg_01::ShowPrintDialog(PrintOptions& options) { output_->PrintDialog(options); }

void rpg_01::PrintIntoPdf(const std::string& arguments, const std::string& reportFile, const std::string& pdf) {
  output_->PrintIntoPdf(arguments, reportFile, pdf);
}

bool rpg_01::WriteAnnotatedReport(const std::string& destination, const std::string&, bool pack) {
  return glue_->WriteAnnotatedReport(destination, pack);
}

void rpg_01::SendReportByMail(const std::string& recipients) { output_->SendByMail(recipients); }

void rpg_01::SetToolbar1ButtonVisible(int position, bool visible) {
  // A position without an action is passed over.
  if (QAction* a = Toolbar1Button(position).Action) a->setVisible(visible);
}

void rpg_01::SetMenuEntryVisible(const std::string& name, bool visible) {
  if (QAction* a = MenuEntry(name)) a->setVisible(visible);
}

void rpg_01::SetZoomBoxVisible(bool visible) { CSize->setVisible(visible); }

void rpg_01::SetBarVisible(ViewerBar bar, bool visible) {
  // Shown again, the layout decides which scroll bars the page needs.
  if (bar == ViewerBar::ScrollBars && !visible) HideScrollBars();
  bars_->SetBarVisible(bar, visible);
}

std::string rpg_01::WindowCaption() const { return ToCp1252(windowTitle()); }

void rpg_01::SetWindowState(int state) {
  // Minimising and maximising show the window. Back to normal, a window not yet visible has just
  // its state flags cleared, since showNormal would bring it up too early.
  if (state == kWindowMinimised) showMinimized();
  else if (state == kWindowMaximised) showMaximized();
  else if (isVisible()) showNormal();
  else setWindowState(windowState() & ~(Qt::WindowMaximized | Qt::WindowMinimized));
}

void rpg_01::SetWindowWidth(int32_t width) {
  // The width given includes the frame, which is taken off first. At least one pixel is left,
  // where PlaceWindow would ignore such a size.
  resize(std::max(1, PixelExtent(width - kFrameWidthTwips)), height());
}

void rpg_01::SetWindowHeight(int32_t height) {
  resize(width(), std::max(1, PixelExtent(height - kFrameHeightTwips)));
}

void rpg_01::SetWindowTop(int32_t top) { move(x(), Pixels(top)); }
void rpg_01::SetWindowLeft(int32_t left) { move(Pixels(left), y()); }

// --- layout ---------------------------------------------------------------------

void rpg_01::Form_Resize() {
  if (view_->Shape->isVisible()) view_->ShowStartPanel();  // kept at the right edge
  if (ctx_.options.FixedWindowSize == 1) {
    // A fixed size and the maximised state exclude each other. Going back to normal is a state
    // change, so changeEvent calls this method again and the layout is done then.
    if (isMaximized()) {
      showNormal();
      return;
    }
    const WindowRect& g = ctx_.options.WindowGeometry;
    const QSize fixed(PixelExtent(g.Width - kFrameWidthTwips), PixelExtent(g.Height - kFrameHeightTwips));
    // Asked once: a window manager that keeps another size gets the layout anyway.
    if (!isMinimized() && fixed.width() > 0 && fixed.height() > 0 && size() != fixed &&
        !fixedSizeAsked_) {
      // Set before resize, which may send its event from within the call. That second pass finds
      // the flag up, skips this block whatever size it got, clears the flag and lays out. Without
      // the flag, a window manager insisting on another size would cause resizes without end.
      fixedSizeAsked_ = true;
      resize(fixed);
      return;
    }
    fixedSizeAsked_ = false;
  }
  view_->Relayout(LayoutMode::Resize);
  // Decided anew at each layout, so a status bar hidden by HideStatusBar stays hidden past a
  // resize only if NoStatusBar is 1.
  StatusBar1->setVisible(ctx_.options.NoStatusBar != 1);
}

void rpg_01::LayoutMainWindow() { view_->Relayout(LayoutMode::LayoutOnly); }

void rpg_01::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  Form_Resize();
}

void rpg_01::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  // A change of state may come without a resize, and the fixed size and layout must be checked
  // then too.
  if (event->type() == QEvent::WindowStateChange) Form_Resize();
}

// --- opening reports ------------------------------------------------------------

std::string rpg_01::AskReportFile() {
  // Stands for as long as the dialog is open and ends on each way out of the method.
  ModalDialogGuard guard(ctx_.flags);
  QString start = ctx_.LastFolder.empty() ? QDir::homePath() : PathToQt(ctx_.LastFolder);
  QFileDialog dialog(this, Text(ctx_, kOpenTitle), start, OpenDialogFilter(ctx_.language(kOpenFilter)));
  dialog.setDefaultSuffix("kex");
  dialog.setFileMode(QFileDialog::ExistingFile);
  // A cancelled dialog gives an empty string, which OpenReport takes as leaving everything as it
  // is.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  // The name as the file system spells it.
  return PathFromQt(dialog.selectedFiles().front());
}

void rpg_01::OpenReport(const std::string& given) {
  std::string address = given.empty() ? AskReportFile() : given;
  // A cancelled dialog leaves the shown report as it was.
  if (address.empty()) return;
  LoadReport(address);
}

void rpg_01::comboaddress_KeyPress() {
  // An address is a file name or a web address, kept as the file system's bytes.
  std::string address = TrimBlanks(PathFromQt(comboaddress->currentText()));
  if (address.empty()) return;
  view_->HideStartPanel();
  // Puts the address back without the blanks around it, so the box shows what is being loaded.
  comboaddress->setEditText(PathToQt(address));
  engine_.ClearSections();
  RunViewerCommand("ZULCMDLOADREPORT=" + address, CommandOrigin::UserClick);
  // The command may have ended the program, for instance through something the report asks for,
  // and then the focus is left alone.
  if (!ProgramEnding()) p1->setFocus();
}

void rpg_01::SeedPrintOptions() {
  // The report's settings replace the print options of the one before. Copies or a zoom of zero or
  // less count as not given: 0 copies become 1 and a zoom of 0 becomes 100. FitPage is not
  // touched, as it belongs to the user.
  const ReportWindowSettings report = engine_.WindowSettings();
  PrintOptions& print = interpreter_->Print;
  print.Copies = report.Copies > 0 ? report.Copies : 1;
  print.PrintZoom = report.PrintZoom > 0 ? report.PrintZoom : 100;
  print.PrinterName = report.PrinterName;
}

void rpg_01::LoadReport(const std::string& file) {
  // Runs in three stages: the old zoom and file are kept aside, the engine loads, and the outcome
  // decides what is shown. Loaded takes over the report's settings and draws page 1, NoFile brings
  // back the start panel, and otherwise the kept zoom and file are restored.
  if (ProgramEnding()) return;
  // A report that opens another as it loads (or itself again) is followed
  // a few times only.
  chainedLoads_ = runningQueued_ ? chainedLoads_ + 1 : 0;
  // A load begun by the user sets the count to 0. One begun by that report's queued commands makes
  // it 1, the next 2, and so on; past the limit the request is dropped before anything has been
  // changed.
  if (chainedLoads_ > kMaxChainedLoads) return;
  interpreter_->ResetForNewReport();
  const double keptZoom = ctx_.ZoomFactor;
  const std::string keptFile = ctx_.CurrentReportFile;
  ctx_.ZoomFactor = 1;
  bars_->FillZoomBox(ctx_.ZoomFactor);
  // An empty name is stored as kNoReportFile, the marker that the toolbar and SaveReportAsChecked
  // compare with to see that nothing is open.
  ctx_.CurrentReportFile = file.empty() ? kNoReportFile : file;
  busy_.SetBusy(true);
  LoadOutcome outcome;
  // Notices raised from here on wait for ShowHeldNotices, so they do not interrupt the load and
  // come once the window shows its result.
  loading_->HoldNotices();
  {
    // The inner block ends EngineBusy as soon as the engine is done, before RunQueued is reached
    // further down.
    ReportCommands::EngineBusy loading(commands_);
    loading_->BeginLoad();
    outcome = engine_.Load(ctx_.CurrentReportFile);
    loading_->EndLoad();
  }
  busy_.SetBusy(false);
  // The window was asked to close while the report loaded.
  if (closeAsked_) {
    closeAsked_ = false;
    // Queued, so the window closes after this method has returned to the event loop and not in the
    // middle of it.
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
  }

  if (outcome == LoadOutcome::Loaded) {
    view_->HideStartPanel();
    const std::string options = Upper(engine_.ViewerOptions());
    if (!options.empty()) {
      // Parsed over the options already in force, and applied at once; a report without options
      // skips both steps.
      ParseViewerOptions(options, ctx_.options, ctx_.bars, this);
      ApplyViewerOptions();
    }
    const ReportWindowSettings report = engine_.WindowSettings();
    view_->HideFrozenPanes();
    FrozenRows = report.FrozenRows;
    FrozenColumns = report.FrozenColumns;
    SeedPrintOptions();
    // The report's opening zoom is rounded to a step the viewer offers, and the picture is sized
    // with it below.
    ctx_.ZoomFactor = NearestZoomStep(engine_.Geometry().OpeningZoom);
    bars_->ShowZoom(ctx_.ZoomFactor);
    setWindowTitle(FromTextNamingFiles(engine_.Title()));
    // Once more now the pages are counted: a one-page report has no paging.
    EnableReportButtons();
    view_->ResetScrollValues();
    view_->SizePictureAtZoom();
    // What the report asked for while it loaded runs before its first page
    // is shown, as it would have while loading.
    runningQueued_ = true;
    commands_.RunQueued();
    // A queued command may have ended the program, and then no page is drawn. The mark stays up
    // during the drawing, so a load that the first page sets off counts as chained too.
    if (!ProgramEnding()) view_->DrawPageAt(1);
    runningQueued_ = false;
    if (!ProgramEnding()) loading_->ShowHeldNotices();
    glue_->RepeatPackedNotice();
    if (!ProgramEnding() && isVisible()) p1->setFocus();
    return;
  }
  if (outcome == LoadOutcome::NoFile) {
    // Back to the state of an empty viewer: marker file name, no page, start panel, no page notes
    // and the plain title. The buttons follow last, when the rest is settled.
    ctx_.CurrentReportFile = kNoReportFile;
    glue_->ResetForNoReport();
    view_->HidePage();
    view_->ShowStartPanel();
    bars_->ShowPageNotesCount(0);
    setWindowTitle(Text(ctx_, kReportTitle));
    EnableReportButtons();
  } else {
    // Refused: the report shown stays, at the zoom it was shown at.
    ctx_.CurrentReportFile = keptFile;
    ctx_.ZoomFactor = keptZoom;
    bars_->FillZoomBox(ctx_.ZoomFactor);
  }
  if (outcome == LoadOutcome::Refused && engine_.HasReport()) {
    bars_->FillZoomBox(ctx_.ZoomFactor);
    // The zoom was set to 1 for the load, so the page still shown is sized and drawn again at the
    // zoom just restored.
    view_->SizePictureAtZoom();
    view_->DrawShownPage();
  }
  if (!ProgramEnding()) loading_->ShowHeldNotices();
  glue_->RepeatPackedNotice();
  runningQueued_ = true;
  commands_.RunQueued();
  runningQueued_ = false;
  // Sent here since a load that did not succeed may draw no page. An open list of page notes
  // closes on it.
  emit PageShown();
}

// --- toolbar clicks -------------------------------------------------------------

void rpg_01::Toolbar1_ButtonClick(const std::string& key) {
  // Grips and handles on notes go before any button acts, and the repaint below clears them from
  // the screen even if the action takes long.
  notes_->HideResizeGrips();
  notes_->HideTextNoteHandles();
  ctx_.flags.ExecEnabled = 1;
  repaint();
  if (StartPanelShown()) view_->HideStartPanel();
  // Both are asked, as the name alone does not show that the engine holds a report. The zoom and
  // save keys below do nothing without one.
  const bool loaded = ctx_.CurrentReportFile != kNoReportFile && engine_.HasReport();
  // The numbers mirror each other: back01 is the first page and back02 the previous one, but for01
  // is the next page and for02 the last. With the current page at 0, back02 goes to the first
  // page.
  if (key == "back01") GoToFirstPage();
  else if (key == "back02") engine_.CurrentPage() == 0 ? GoToFirstPage() : GoToPreviousPage();
  else if (key == "ir") GoToPageNumber(0);
  else if (key == "for01") GoToNextPage();
  else if (key == "for02") GoToLastPage();
  else if (key == "acerca") { if (loaded) Lupas(kZoomIn); }
  else if (key == "aleja") { if (loaded) Lupas(kZoomOut); }
  else if (key == "findtext") turns_->FindTextSequence();
  else if (key == "findagain") turns_->FindAgainSequence();
  else if (key == "fixedver") frozen_->Toggle(FreezeKind::Columns);
  else if (key == "fixedhor") frozen_->Toggle(FreezeKind::Rows);
  else if (key == "fixedboth") frozen_->Toggle(FreezeKind::Both);
  else if (key == "imprime") output_->QuickPrint(interpreter_->Print);
  else if (key == "printsetup") RunViewerCommand("ZULCMDPRINTSETUP");
  else if (key == "sendbymail") output_->SendToReportRecipients();
  else if (key == "CSV") output_->Export(ExportKind::Csv);
  else if (key == "PDFbutton") output_->ExportPdf();
  else if (key == "XLSbutton") output_->ExportSpreadsheet();
  else if (key == "abrir") {
    // Raised before the command, so that it is already set when the load runs. The refresh key and
    // the openfile entry do the same.
    ctx_.flags.ReportReopened = 1;
    RunViewerCommand("ZULCMDLOADREPORT");
  } else if (key == "salvar") {
    if (loaded) SaveReportAsChecked();
  } else if (key == "refresh") {
    ctx_.flags.ReportReopened = 1;
    RunViewerCommand("ZULCMDREFRESH");
  } else if (key == "salir") {
    Form_Terminate();
  } else if (key == "about") {
    ShowAbout();
  }
}

void rpg_01::Toolbar1_ButtonMenuClick(const std::string& key) {
  if (key == "openfile") {
    ctx_.flags.ReportReopened = 1;
    RunViewerCommand("ZULCMDLOADREPORT");
  } else if (key == "savetemplate") {
    output_->SaveTemplate();
  } else if (key == "openurl") {
    output_->OpenAddress();
  } else if (key == "savereportas") {
    SaveReportAsChecked();
  } else if (key == "savetemplateas") {
    output_->SaveTemplateCopy();
  } else if (key == "sendinpack" || key == "sendinPDF") {
    // The form is chosen before sending: sendinPDF passes true, sendinpack false.
    output_->ChooseMailAsPdf(key == "sendinPDF");
    output_->SendToReportRecipients();
  }
}

void rpg_01::SaveReportAsChecked() {
  // The save itself refuses a report that forbids saving.
  if (ctx_.CurrentReportFile != kNoReportFile) output_->SaveAs();
}

// --- About and exit -------------------------------------------------------------

void rpg_01::ShowAbout() {
  // Comes first because Form_Load fills the box, and its close button works, only while
  // ActivateGuard is 1. exec returns when the box has closed, and the box goes with this method.
  ModalDialogGuard guard(ctx_.flags);
  frmSplash about(ctx_, boxes_, this);
  about.Form_Load();
  about.exec();
}

bool rpg_01::Form_Terminate() {
  // Returns true when the program is ending, also on a second call, and false when the user chose
  // to stay; closeEvent then keeps the window open.
  if (ProgramEnding()) return true;
  // Changed marks are saved or given up first; Cancel keeps the viewer.
  if (!SettleChangedAnnotations(*this, ctx_.options, boxes_, ctx_.language)) return false;
  // Must come before close(), which leads back into closeEvent: there the event passes because the
  // program is already ending, and the user is not asked about the marks twice.
  commands_.EndProgram();
  RunExitRoutine(ctx_, boxes_);
  close();
  // The callback comes last, when the exit routine has run and the window has been asked to close;
  // it may be unset.
  if (EndProgram) EndProgram();
  return true;
}

void rpg_01::closeEvent(QCloseEvent* event) {
  // Not half way through a load: once it has ended.
  if (ctx_.flags.Loading > 0) {
    // LoadReport finds this mark after the engine returns and asks for the close again. The
    // loading display is told as well, and this event is turned down for now.
    closeAsked_ = true;
    loading_->CloseAsked();
    event->ignore();
    return;
  }
  // Closing by the title bar thus takes the same path as the exit menu, including the question
  // about changed marks.
  if (!ProgramEnding() && !Form_Terminate()) {
    event->ignore();
    return;
  }
  event->accept();
}

QString rpg_01::StatusText() const { return StatusPanel1->text(); }

}  // namespace kex
