#include "viewer/rpg_01.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QWidgetAction>
#include <cmath>
#include <memory>

#include "common/Fields.h"
#include "common/LanguageTable.h"
#include "common/Numbers.h"
#include "common/Paths.h"
#include "common/TextFile.h"
#include "common/Settings.h"
#include "common/ViewerSettings.h"
#include "document/ReportLoader.h"
#include "platform/FileLookup.h"
#include "platform/MessageBoxes.h"
#include "platform/qt/Encoding.h"
#include "platform/qt/QtDesktop.h"
#include "platform/net/Downloader.h"
#include "platform/qt/QtSurface.h"
#include "viewer/ButtonEnabling.h"
#include "viewer/CanvasWidgets.h"
#include "viewer/OutputActions.h"
#include "viewer/PageNavigation.h"
#include "viewer/PagePicture.h"
#include "viewer/ReportEngine.h"
#include "viewer/Startup.h"
#include "viewer/TemplateSave.h"
#include "viewer/ToolbarLayout.h"
#include "viewer/ViewerContext.h"
#include "viewer/ViewerOptionEffects.h"
#include "viewer/Zoom.h"
#include "viewer/find_form.h"
#include "viewer/frmSplash.h"
#include "viewer/gotopage.h"

namespace kex {
namespace {
constexpr int kOpenFilter = 160;
constexpr int kOpenTitle = 161;
constexpr int kReportTitle = 140;
constexpr int kMessageTitle = 0;
constexpr int kExitQuestion = 315;
constexpr int kNoTemplate = 340;
constexpr int kTemplateNotSaved = 346;
constexpr int kPageLimitReached = 487;
constexpr int kPrintFieldHasSeparator = 485;
// The annotation toolbar's edit button names the template with the report editor.
constexpr const char* kReportEditorWord = "KexEdit ";
// The main toolbar's PDF button and the two buttons of the reload.
constexpr int kPdfButtonPosition = 24;
constexpr std::initializer_list<int> kReloadButtonPositions = {26, 27};
// Progress is shown in steps of a thousandth.
constexpr int kProgressSteps = 1000;

QString Text(const ViewerContext& ctx, int entry) { return FromCp1252(ctx.language(entry)); }

}  // namespace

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


// What loading and the page loops tell the window; the report engine
// passes it on.
class rpg_01::EngineBridge : public LoaderUi, public ProgressSink {
 public:
  explicit EngineBridge(rpg_01& w) : w_(w) {}

  void ReleaseFreezeButtons() override { w_.ReleaseFreezeButtons(); }
  void ApplyViewerOptions() override { w_.ApplyViewerOptions(); }
  void ShowZoom(double zoomFactor) override {
    w_.ctx_.ZoomFactor = NearestZoomStep(zoomFactor);
    w_.FillZoomBox();
  }
  void SetPdfButtonVisible(bool visible) override {
    if (QAction* a = w_.bars_->Toolbar1Button(kPdfButtonPosition).Action) a->setVisible(visible);
  }
  void Repaint() override { w_.repaint(); }
  void SetAddressText(const std::string& address) override {
    // Credentials inside an address are never shown.
    w_.bars_->comboaddress->setEditText(FromCp1252(RedactAddress(address)));
  }
  void SetEditMenu(const std::string& reportAddress, const std::string& templateFile) override {
    const ToolbarSlot& edit = w_.bars_->Toolbar5Button(kEditButtonPosition);
    if (QAction* e = edit.Entry(1)) e->setText(FromCp1252(RedactAddress(reportAddress)));
    if (QAction* e = edit.Entry(2)) e->setText(FromCp1252(templateFile));
    if (QAction* e = edit.Entry(3); e && !templateFile.empty())
      e->setText(FromCp1252(kReportEditorWord + templateFile));
  }
  void SetTemplateSaveEnabled(bool enabled) override {
    const ToolbarSlot& save = w_.bars_->Toolbar1Button(kSaveButtonPosition);
    for (int entry : {2, 3})
      if (QAction* e = save.Entry(entry)) e->setEnabled(enabled);
  }
  void ShowTemplateBar(const std::vector<std::string>& titles, const std::string& shown) override {
    QComboBox* combo = w_.bars_->Combotemplate;
    {
      QSignalBlocker quiet(combo);
      combo->clear();
      for (const std::string& title : titles) combo->addItem(FromCp1252(title));
      combo->setEditText(FromCp1252(shown));
      combo->setCurrentIndex(combo->findText(FromCp1252(shown)));
    }
    combo->show();
    w_.commands_.FromReport("ZULCMDTEMPLATEBAR=1");
  }
  void HideTemplateBar() override { w_.commands_.FromReport("ZULCMDTEMPLATEBAR=0"); }
  void ShowStartPanel(bool visible) override {
    if (visible) w_.ShowStartPanel();
    else w_.HideStartPanel();
  }
  void SetStatusText(const std::string& text) override { w_.bars_->SetStatus(text); }
  void SetCaption(const std::string& caption) override { w_.setWindowTitle(FromCp1252(caption)); }
  void SetAutoSaveAllowed(bool allowed) override {
    if (QAction* a = w_.bars_->Toolbar5Button(kAutoSavePosition).Action) a->setEnabled(allowed);
  }
  void SetReloadButtonsVisible(bool visible) override {
    for (int p : kReloadButtonPositions)
      if (QAction* a = w_.bars_->Toolbar1Button(p).Action) a->setVisible(visible);
  }
  void SetFreezeButtons(bool rows, bool columns) override { w_.bars_->SetFreezeButtons(rows, columns); }
  void EnableReportButtons() override { w_.EnableReportButtons(); }
  ProgressSink* Progress() override { return this; }

  // ReportUi
  void SetPageStatus(const std::string& text) override { w_.bars_->SetPageStatus(text); }
  void RunViewerCommand(const std::string& command) override { w_.commands_.FromReport(command); }
  void PageLimitReached(int32_t maxPages) override {
    w_.boxes_.Show(w_.ctx_.language(kPageLimitReached) + " " + std::to_string(maxPages),
                   w_.ctx_.language(kReportTitle), BoxIcon::Information, BoxButtons::Ok);
  }

  // SectionBar
  void ClearList() override { w_.bars_->Combosection->clear(); }
  void AddItem(const std::string& name) override { w_.bars_->Combosection->addItem(FromCp1252(name)); }
  void SetText(const std::string& name) override {
    QComboBox* combo = w_.bars_->Combosection;
    QSignalBlocker quiet(combo);
    combo->setCurrentIndex(name.empty() ? -1 : combo->findText(FromCp1252(name), Qt::MatchExactly | Qt::MatchCaseSensitive));
  }
  void Hide() override { w_.bars_->Toolbar3->hide(); }

  // ProgressSink: the progress bar over the status bar while the report is read.
  void Start(const std::string& caption, int64_t maximum) override {
    maximum_ = maximum > 0 ? maximum : 1;
    step_ = -kProgressSteps;
    w_.Progressbar1->setRange(0, kProgressSteps);
    w_.Progressbar1->setValue(0);
    if (!caption.empty()) w_.Progressbar1->setFormat(FromCp1252(caption));
    const bool shown = w_.ctx_.CurrentReportFile != kNoReportFile && w_.ctx_.options.NoStatusBar != 1;
    w_.Progressbar1->setVisible(shown);
  }
  void Advance(int64_t value) override {
    int step = static_cast<int>(std::clamp<int64_t>(value, 0, maximum_) * kProgressSteps / maximum_);
    // A repaint for every tenth of a hundred: the load does not yield.
    if (step / 10 == step_ / 10) return;
    step_ = step;
    w_.Progressbar1->setValue(step);
    if (w_.Progressbar1->isVisible()) w_.Progressbar1->repaint();
  }
  void Finish() override { w_.Progressbar1->hide(); }

 private:
  rpg_01& w_;
  int64_t maximum_ = 1;
  int step_ = -kProgressSteps;
};

rpg_01::rpg_01(ViewerContext& context, ReportEngine& engine, MessageBoxes& boxes,
               BusyPointer& busy, QWidget* parent)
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
      FrozenRows(view_->FrozenRows),
      FrozenColumns(view_->FrozenColumns) {
  setObjectName("rpg_01");
  bridge_ = std::make_unique<EngineBridge>(*this);
  // Fitting to the paper is the user's setting, kept across reports.
  auto fit = ReadSettingValue(FindFileAnyCase(ctx_.folders.DataFolder + "/" + kViewerSettingsFile),
                              "FITPAGE");
  interpreter_->Print.FitPage = fit && Upper(TrimBlanks(*fit)) == "Y" ? 1 : 0;
  Form_Load();
  BuildCanvas();
  output_ = std::make_unique<OutputActions>(*this, engine_, ctx_, boxes_, busy_);
  engine_.AttachWindow(bridge_.get());
}

rpg_01::~rpg_01() {
  DisconnectControls();
  TearDownCanvas();
  engine_.AttachWindow(nullptr);
}

void rpg_01::DisconnectControls() {
  // Nothing the window's controls do while they go reaches the window or its parts.
  const std::initializer_list<QObject*> receivers = {this, bars_.get(), view_.get(), output_.get()};
  for (QObject* child : findChildren<QObject*>()) {
    for (QObject* receiver : receivers) {
      if (!receiver) continue;
      child->removeEventFilter(receiver);
      disconnect(child, nullptr, receiver, nullptr);
    }
  }
}

// --- building the window ----------------------------------------------------

void rpg_01::Form_Load() {
  setContextMenuPolicy(Qt::NoContextMenu);  // no toolbar toggles on a right click
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, QColor(212, 208, 200));
  setPalette(palette);
  setAutoFillBackground(true);

  WindowBars& b = *bars_;
  Toolbar1 = b.Toolbar1;
  Toolbar5 = b.Toolbar5;
  Toolbar2 = b.Toolbar2;
  Toolbar3 = b.Toolbar3;
  Toolbar4 = b.Toolbar4;
  StatusBar1 = b.StatusBar1;
  StatusPanel1 = b.StatusPanel1;
  StatusPanel2 = b.StatusPanel2;
  Progressbar1 = b.Progressbar1;
  CSize = b.CSize;
  reportlabel = b.reportlabel;
  comboaddress = b.comboaddress;
  sectionlabel = b.sectionlabel;
  Combosection = b.Combosection;
  templatelabel = b.templatelabel;
  Combotemplate = b.Combotemplate;
  dist16 = b.dist16;
  textxy = b.textxy;
  contextmenu3 = b.contextmenu3;
  menu_file = b.menu_file;
  menu_edit = b.menu_edit;
  menu_help = b.menu_help;
  PageView& v = *view_;
  PageAreaWidget = v.PageAreaWidget;
  p1 = v.p1;
  phor = v.phor;
  pver = v.pver;
  pboth = v.pboth;
  HScroll1 = v.HScroll1;
  VScroll1 = v.VScroll1;
  tapita = v.tapita;
  tapaver = v.tapaver;
  TapaHor = v.TapaHor;
  Shape = v.Shape;
  Label1 = v.Label1;
  Label2 = v.Label2;
  Label3 = v.Label3;
  linefixhor = frozen_->linefixhor;
  linefixver = frozen_->linefixver;

  ctx_.annotations.MarkerStrokeLeft = 100000;
  WireBars();
  view_->OnPageMoved = [this](const PageMove& moved) { emit PageMoved(moved.Dx, moved.Dy); };
  view_->OnPagePlaced = [this] { PlaceNotes(); };
  view_->OnPanned = [this] { HideResizeGripControls(); };
  view_->OnSurfaceKept = [this] { PageSurfaceKept(); };
  p1->installEventFilter(this);
  CSize->installEventFilter(this);
  CSize->lineEdit()->installEventFilter(this);
  setWindowTitle(Text(ctx_, kReportTitle));
  resize(1024, 740);
}

void rpg_01::WireBars() {
  WindowBars& b = *bars_;
  b.OnToolbar1Click = [this](const std::string& key) { Toolbar1_ButtonClick(key); };
  b.OnToolbar1MenuClick = [this](const std::string& key) { Toolbar1_ButtonMenuClick(key); };
  b.OnToolbar5Click = [this](const std::string& key, bool checked) { Toolbar5_ButtonClick(key, checked); };
  b.OnEditEntry = [this](int entry) { Toolbar5_ButtonMenuClick(entry); };
  b.OnZoomChosen = [this] { CSize_Click(); };
  b.OnAddressEntered = [this] { comboaddress_KeyPress(); };
  b.OnSectionChosen = [this] { Combosection_Click(); };
  // Another template of the data file: merged again with it and shown.
  b.OnTemplateChosen = [this](int index) {
    if (index < 0) return;
    engine_.PickTemplate(index);
    RunViewerCommand("ZULCMDLOADREPORT=" + engine_.ReportAddress());
  };
  b.OnLogoClicked = [this] {
    if (!ctx_.files.LogoCommand.empty()) RunViewerCommand(ctx_.files.LogoCommand);
  };

  auto on = [&](const char* name, auto handler) { connect(b.MenuEntry(name), &QAction::triggered, this, handler); };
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
  on("findtexts", [this] { FindTextSequence(); });
  on("menu_findtext", [this] { FindTextSequence(); });
  on("findagain", [this] { FindAgainSequence(); });
  on("menu_findagain", [this] { FindAgainSequence(); });
  on("menu_savereportas", [this] { SaveReportAsChecked(); });
  on("menu_export", [this] { output_->Export(); });
  on("menu_send", [this] { output_->SendToReportRecipients(); });
  on("menu_openaddress", [this] { output_->OpenAddress(); });
  on("menu_exit", [this] { Form_Terminate(); });
  on("menu_helpcontents", [this] { OpenHelpFile(ctx_); });
  on("menu_about", [this] { ShowAbout(); });
}

// --- positions and the option interface -------------------------------------

const ToolbarSlot& rpg_01::Toolbar1Button(int position) const { return bars_->Toolbar1Button(position); }
const ToolbarSlot& rpg_01::Toolbar5Button(int position) const { return bars_->Toolbar5Button(position); }
QAction* rpg_01::MenuEntry(const std::string& name) const { return bars_->MenuEntry(name); }
double rpg_01::Toolbar2HeightTwips() const { return bars_->Toolbar2HeightTwips(); }
double rpg_01::Toolbar5HeightTwips() const { return bars_->Toolbar5HeightTwips(); }

void rpg_01::HideStatusBar() { StatusBar1->hide(); }

void rpg_01::HideToolbars() {
  Toolbar1->hide();
  Toolbar5->hide();
}

void rpg_01::HideAddressBar() { Toolbar2->hide(); }
void rpg_01::HideSectionBar() { Toolbar3->hide(); }
void rpg_01::HideScrollBars() { view_->HideScrollBars(); }

void rpg_01::PlaceWindow(const WindowRect& g) {
  setWindowState(windowState() & ~(Qt::WindowMaximized | Qt::WindowMinimized));
  // The geometry is the outer size; the client area is what is left inside the frame.
  const int width = PixelExtent(g.Width - kFrameWidthTwips);
  const int height = PixelExtent(g.Height - kFrameHeightTwips);
  move(Pixels(g.Left), Pixels(g.Top));
  if (width > 0 && height > 0) resize(width, height);
}

void rpg_01::ShowInState(int state) {
  if (state == kWindowMaximised) {
    if (QScreen* screen = QGuiApplication::primaryScreen()) resize(screen->availableSize());
    showMaximized();
  } else if (state == kWindowMinimised) {
    showMinimized();
  } else {
    showNormal();
  }
  repaint();
}

// --- options and permissions ------------------------------------------------

void rpg_01::ApplyViewerOptions() {
  ViewerOptionEffects e = EffectsOfOptions(ctx_.options);
  bars_->ApplyOptionEffects(e, Facts().Width);
  if (canvas_) canvas_->AnnotationToolsHidden = ctx_.options.NoAnnotationTools;
  if (e.NormalWindow) setWindowState(windowState() & ~(Qt::WindowMaximized | Qt::WindowMinimized));
  ctx_.options.AutoSave = e.AutoSave;
  if (e.HideReloadButtons) RunViewerCommand("ZULCMDREFRESHBUTTON=0");
  if (e.HidePageButtons) RunViewerCommand("ZULCMDDIRBUTTONS=0");
  if (e.HideZoomBox) CSize->hide();
  update();
}

void rpg_01::EnableReportButtons() {
  ButtonEnablingInput in;
  in.PageCount = engine_.PageCount();
  in.NothingLoaded = engine_.ReportAddress().empty() && ctx_.CurrentReportFile == kNoReportFile;
  in.Permissions = engine_.Permissions();
  in.ShowNonPrinting = ctx_.ShowNonPrinting;
  bars_->EnableReportButtons(in);
}

void rpg_01::ReleaseFreezeButtons() { bars_->ReleaseFreezeButtons(); }

// --- viewer commands ----------------------------------------------------------

void rpg_01::RunViewerCommand(const std::string& command, CommandOrigin origin) { commands_.Run(command, origin); }

std::string rpg_01::CurrentReportFile() const { return ctx_.CurrentReportFile; }
std::string rpg_01::ReportAddress() const { return engine_.ReportAddress(); }

int32_t rpg_01::PageCount() const {
  int32_t count = engine_.PageCount();
  return count < 0 ? 0 : count;
}

std::string rpg_01::PrintAllowed() const { return engine_.Permissions().PrintAllowed; }
std::string rpg_01::SaveAllowed() const { return engine_.Permissions().SaveAllowed; }

void rpg_01::SetShowNonPrinting(int show) { ctx_.ShowNonPrinting = show; }
void rpg_01::DrawCurrentPage() { view_->DrawCurrentPage(); }
void rpg_01::RepaintPage() { p1->repaint(); }
void rpg_01::RefreshWindow() { repaint(); }
double rpg_01::ZoomFactor() const { return ctx_.ZoomFactor; }
void rpg_01::SetZoomFactor(double factor) { ctx_.ZoomFactor = factor; }
void rpg_01::SetPageTop(double top) { view_->SetPageTop(top); }
void rpg_01::SetVScrollStep(double step) { view_->SetVScrollStep(step); }
void rpg_01::SetVScrollValue(int32_t value) { view_->SetVScrollValue(value); }

void rpg_01::ClearFrozenPanes() {
  FrozenRows = 0;
  FrozenColumns = 0;
}

void rpg_01::ReloadReport() {
  view_->ResetScrollValues();
  view_->ApplyArea();
  LoadReport(engine_.ReportAddress());
}

void rpg_01::ShowPrintDialog(PrintOptions& options) { output_->PrintDialog(options); }

void rpg_01::SendReportByMail(const std::string& recipients) { output_->SendByMail(recipients); }

void rpg_01::SetToolbar1ButtonVisible(int position, bool visible) {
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

int32_t rpg_01::BarOwnHeight(ViewerBar bar) const { return bars_->BarOwnHeight(bar); }

std::string rpg_01::WindowCaption() const { return ToCp1252(windowTitle()); }

void rpg_01::SetWindowState(int state) {
  if (state == kWindowMinimised) showMinimized();
  else if (state == kWindowMaximised) showMaximized();
  else if (isVisible()) showNormal();
  else setWindowState(windowState() & ~(Qt::WindowMaximized | Qt::WindowMinimized));
}

void rpg_01::SetWindowWidth(int32_t width) {
  resize(std::max(1, PixelExtent(width - kFrameWidthTwips)), height());
}

void rpg_01::SetWindowHeight(int32_t height) {
  resize(width(), std::max(1, PixelExtent(height - kFrameHeightTwips)));
}

void rpg_01::SetWindowTop(int32_t top) { move(x(), Pixels(top)); }
void rpg_01::SetWindowLeft(int32_t left) { move(Pixels(left), y()); }

// --- layout and scrolling ---------------------------------------------------

void rpg_01::Form_Resize() {
  if (Shape->isVisible()) ShowStartPanel();  // kept at the right edge
  if (ctx_.options.FixedWindowSize == 1) {
    if (isMaximized()) {
      showNormal();
      return;
    }
    const WindowRect& g = ctx_.options.WindowGeometry;
    const QSize fixed(PixelExtent(g.Width - kFrameWidthTwips), PixelExtent(g.Height - kFrameHeightTwips));
    // Asked once: a window manager that keeps another size gets the layout anyway.
    if (!isMinimized() && fixed.width() > 0 && fixed.height() > 0 && size() != fixed &&
        !fixedSizeAsked_) {
      fixedSizeAsked_ = true;
      resize(fixed);
      return;
    }
    fixedSizeAsked_ = false;
  }
  view_->Relayout(LayoutMode::Resize);
  StatusBar1->setVisible(ctx_.options.NoStatusBar != 1);
}

void rpg_01::LayoutMainWindow() { view_->Relayout(LayoutMode::LayoutOnly); }
void rpg_01::UpdateScrollBars() { view_->UpdateScrollBars(); }
void rpg_01::HScroll1_Change() { view_->HScroll1_Change(); }
void rpg_01::VScroll1_Change() { view_->VScroll1_Change(); }

void rpg_01::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  Form_Resize();
}

void rpg_01::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange) Form_Resize();
}

// --- zoom -------------------------------------------------------------------

void rpg_01::FillZoomBox() { bars_->FillZoomBox(ctx_.ZoomFactor); }

// --- frozen panes and the end of every page display ---------------------------------

void rpg_01::FinishPageDisplay(int flag) { view_->FinishPageDisplay(flag); }
void rpg_01::CommitFrozenBands(double rows, double columns) { frozen_->Commit(rows, columns); }
void rpg_01::ToggleFreezeRows() { frozen_->Toggle(FreezeKind::Rows); }
void rpg_01::ToggleFreezeColumns() { frozen_->Toggle(FreezeKind::Columns); }
void rpg_01::ToggleFreezeRowsAndColumns() { frozen_->Toggle(FreezeKind::Both); }
void rpg_01::ShowFixLines(bool vertical, bool horizontal) { frozen_->ShowFixLines(vertical, horizontal); }

// --- zoom -----------------------------------------------------------------------------

void rpg_01::Lupas(int operation) {
  ctx_.flags.ExecEnabled = 0;
  busy_.SetBusy(false);
  const QString kept = StatusPanel1->text();
  if (ZoomAtEnd(ctx_.ZoomFactor, operation)) return;
  view_->ClearPictures();
  busy_.SetBusy(true);
  if (auto next = ZoomStep(ctx_.ZoomFactor, operation)) {
    ctx_.ZoomFactor = *next;
    StatusPanel1->setText(FromCp1252(ZoomStatusText(ctx_.language, operation, *next)));
    StatusPanel1->repaint();
  }
  view_->SizePictureAtZoom();
  DrawShownPage();
  StatusPanel1->setText(kept);
  StatusBar1->repaint();
  busy_.SetBusy(false);
}

void rpg_01::CSize_Click() {
  double zoom = bars_->ZoomBoxValue();
  if (ZoomStepIndex(zoom) < 0) return;  // the list holds only the steps
  ctx_.ZoomFactor = zoom;
  Lupas(kZoomApply);
}

// --- keys -------------------------------------------------------------------------------

void rpg_01::HandlePageKey(int key, const QString& text) {
  if (key == Qt::Key_Escape) {
    const ViewerSettings& s = ctx_.files.settings;
    if (Upper(TrimBlanks(s.EscExits)) != "Y") return;
    if (Upper(TrimBlanks(s.EscPrompts)) == "Y" &&
        boxes_.Show(ctx_.language(kExitQuestion), ctx_.language(kMessageTitle), BoxIcon::Question,
                    BoxButtons::YesNo) != BoxAnswer::Yes)
      return;
    Form_Terminate();
    return;
  }
  if (text == "+") {
    Lupas(kZoomIn);
    return;
  }
  if (text == "-") {
    Lupas(kZoomOut);
    return;
  }
  const PageArea& area = Area();
  const bool vertical = area.VScroll1.box.Visible && !VScroll1->isHidden();
  const bool horizontal = area.HScroll1.box.Visible && !HScroll1->isHidden();
  const int v = area.VScroll1.Value, h = area.HScroll1.Value;
  const int vMax = area.VScroll1.Max, hMax = area.HScroll1.Max;
  const int32_t count = engine_.PageCount();
  switch (key) {
    // The arrows stop at the ends of the bar, as Page Up and Page Down do.
    case Qt::Key_Down:
      if (vertical) SetVScrollValue(std::min(v + kScrollSmallChange, vMax));
      break;
    case Qt::Key_Up:
      if (vertical) SetVScrollValue(std::max(v - kScrollSmallChange, 0));
      break;
    case Qt::Key_PageDown:
      if (!vertical) {
        GoToNextPage();
      } else if (v + kScrollLargeChange < vMax) {
        SetVScrollValue(v + kScrollLargeChange);
      } else if (v != vMax) {
        SetVScrollValue(vMax);
      } else if (count < 0 || engine_.CurrentPage() < count) {
        GoToNextPage();
        SetVScrollValue(1);
      }
      break;
    case Qt::Key_PageUp:
      if (!vertical) GoToPreviousPage();
      else if (v > kScrollLargeChange) SetVScrollValue(v - kScrollLargeChange);
      else if (v != 0) SetVScrollValue(0);
      else GoToPreviousPage();
      break;
    case Qt::Key_Home:
      view_->SetScrollValues(vertical ? 0 : v, horizontal ? 0 : h);
      break;
    case Qt::Key_End:
      if (vertical) SetVScrollValue(vMax);
      break;
    case Qt::Key_Left:
      if (horizontal) view_->SetScrollValues(v, std::max(h - 1, 0));
      break;
    case Qt::Key_Right:
      if (horizontal) view_->SetScrollValues(v, std::min(h + 1, hMax));
      break;
    default:
      return;
  }
  if (!ProgramEnding()) p1->setFocus();
}

bool rpg_01::eventFilter(QObject* watched, QEvent* event) {
  if (watched == p1 && event->type() == QEvent::KeyRelease) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (!key->isAutoRepeat())
      p1_KeyUp(key->key() == Qt::Key_Delete ? kDeleteKeyCode : 0, ShiftValue(key->modifiers()));
    return true;
  }
  if (event->type() != QEvent::KeyPress) return QMainWindow::eventFilter(watched, event);
  auto* key = static_cast<QKeyEvent*>(event);
  if (watched == CSize || watched == CSize->lineEdit()) {
    // Nothing is typed into the zoom box; "c" applies the text it shows.
    if (key->text() == "c") {
      double zoom = bars_->ZoomBoxValue();
      if (ZoomStepIndex(zoom) >= 0) {
        ctx_.ZoomFactor = zoom;
        Lupas(kZoomApply);
      }
    } else {
      HandlePageKey(key->key(), key->text());
    }
    return true;
  }
  if (watched == p1) {
    HandlePageKey(key->key(), key->text());
    return true;
  }
  return QMainWindow::eventFilter(watched, event);
}

// --- pages --------------------------------------------------------------------

namespace {
PageState StateOf(const ReportEngine& engine, int32_t maxPages) {
  PageState s;
  s.Loaded = engine.HasReport();
  s.CurrentPage = engine.CurrentPage();
  s.PageCount = engine.PageCount();
  s.MaxPages = maxPages;
  s.PageReady = [&engine](int32_t page) { return engine.PageReady(page); };
  return s;
}
}  // namespace

void rpg_01::ShowPageTurn(int32_t page) {
  if (!DrawPageAt(page)) return;
  view_->ShowTopOfPage();
  view_->ShowPageStatus();
}

void rpg_01::GoToFirstPage() {
  if (auto page = PageTurnTarget(PageTurn::First, StateOf(engine_, ctx_.folders.MaxPages)))
    ShowPageTurn(*page);
}

void rpg_01::GoToPreviousPage() {
  if (auto page = PageTurnTarget(PageTurn::Previous, StateOf(engine_, ctx_.folders.MaxPages)))
    ShowPageTurn(*page);
}

void rpg_01::GoToNextPage() {
  if (auto page = PageTurnTarget(PageTurn::Next, StateOf(engine_, ctx_.folders.MaxPages)))
    ShowPageTurn(*page);
}

void rpg_01::GoToLastPage() {
  if (auto page = PageTurnTarget(PageTurn::Last, StateOf(engine_, ctx_.folders.MaxPages)))
    ShowPageTurn(*page);
}

void rpg_01::GoToPageNumber(int32_t page) {
  if (!engine_.HasReport()) return;
  int32_t target = page;
  if (page == 0) {
    ModalDialogGuard guard(ctx_.flags);
    gotopage dialog(ctx_.language, ctx_.flags, this);
    dialog.Form_Load();
    dialog.exec();
    target = dialog.ChosenPage().value_or(engine_.CurrentPage());
  }
  repaint();
  view_->SizePicturePlain();
  PageJump jump = PageJumpTarget(target, StateOf(engine_, ctx_.folders.MaxPages));
  if (!jump.Page) return;
  if (jump.BeyondLast)
    boxes_.Show(ctx_.language(kBeyondLastPage) + " " + std::to_string(engine_.PageCount()),
                ctx_.language(kViewerBoxTitle), BoxIcon::Information, BoxButtons::Ok);
  DrawPageAt(*jump.Page);
}

void rpg_01::GoToSection(const std::string& name) {
  if (TrimBlanks(name).empty()) return;
  if (int32_t page = engine_.FirstPageOfSection(name); page > 0) GoToPageNumber(page);
}

void rpg_01::Combosection_Click() {
  if (Combosection->currentIndex() < 0) return;
  GoToSection(ToCp1252(Combosection->currentText()));
}

// --- find -------------------------------------------------------------------------

void rpg_01::FindTextSequence() {
  if (ctx_.CurrentReportFile == kNoReportFile || !engine_.HasReport()) return;
  ctx_.search.Mode = FindMode::Normal;
  bool requested = false;
  {
    ModalDialogGuard guard(ctx_.flags);
    find_form dialog(ctx_.language, ctx_.search, ctx_.flags, this);
    dialog.Form_Load();
    dialog.exec();
    requested = ctx_.flags.SearchRequested == 1;
  }
  repaint();
  if (requested) RunFind(ctx_.search.SearchFromStart == 1);
}

void rpg_01::FindAgainSequence() {
  if (ctx_.CurrentReportFile == kNoReportFile || !engine_.HasReport()) return;
  ctx_.search.Mode = FindMode::FindAgain;
  repaint();
  if (ctx_.search.SearchText.empty()) return;
  RunFindWalk(FindMode::FindAgain, 0, engine_.CurrentPage());
}

void rpg_01::Find(const FindRequest& request) {
  ctx_.search.Mode = FindMode::Normal;
  ctx_.search.MatchCase = request.MatchCase ? 1 : 0;
  ctx_.search.SearchFromStart = request.FromStart ? 1 : 0;
  ctx_.search.SearchText = request.Text;
  if (request.Text.empty() || !engine_.HasReport()) return;
  RunFind(request.FromStart);
}

void rpg_01::RunFind(bool fromStart) {
  // The walk starts with the page shown, or with page 1; nothing found
  // brings the page shown back.
  const int32_t shown = std::max<int32_t>(1, engine_.CurrentPage());
  ctx_.search.SearchFromStart = 0;
  RunFindWalk(FindMode::Normal, fromStart ? 0 : shown - 1, shown);
}

void rpg_01::RunFindWalk(FindMode mode, int32_t startBelow, int32_t returnPage) {
  const SearchDialogState& search = ctx_.search;
  const double zoom = ctx_.ZoomFactor;
  // Shown also when nothing was found: the walk took the page's links, and
  // the page drawn again brings them back.
  const std::optional<bool> found = view_->DrawOnPicture(
      [&](Surface& s) {
        return engine_.Find(search.SearchText, search.MatchCase == 1, mode, startBelow, returnPage, zoom, s);
      },
      true);
  if (!found) return;
  if (*found) view_->SetScrollValues(0, 0);
  view_->ShowPageStatus();
  FinishPageDisplay(0);
}

// --- opening reports ------------------------------------------------------------

std::string rpg_01::AskReportFile() {
  ModalDialogGuard guard(ctx_.flags);
  QString start = ctx_.LastFolder.empty() ? QDir::homePath() : PathToQt(ctx_.LastFolder);
  QFileDialog dialog(this, Text(ctx_, kOpenTitle), start, OpenDialogFilter(ctx_.language(kOpenFilter)));
  dialog.setDefaultSuffix("kex");
  dialog.setFileMode(QFileDialog::ExistingFile);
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
  std::string address = TrimBlanks(ToCp1252(comboaddress->currentText()));
  if (address.empty()) return;
  HideStartPanel();
  comboaddress->setEditText(FromCp1252(address));
  engine_.ClearSections();
  RunViewerCommand("ZULCMDLOADREPORT=" + address, CommandOrigin::UserClick);
  if (!ProgramEnding()) p1->setFocus();
}

void rpg_01::SeedPrintOptions() {
  const ReportWindowSettings report = engine_.WindowSettings();
  PrintOptions& print = interpreter_->Print;
  print.Copies = report.Copies > 0 ? report.Copies : 1;
  print.PrintZoom = report.PrintZoom > 0 ? report.PrintZoom : 100;
  print.PrinterName = report.PrinterName;
}

void rpg_01::LoadReport(const std::string& file) {
  if (ProgramEnding()) return;
  // A report that opens another as it loads (or itself again) is followed
  // a few times only.
  chainedLoads_ = runningQueued_ ? chainedLoads_ + 1 : 0;
  if (chainedLoads_ > kMaxChainedLoads) return;
  interpreter_->ResetForNewReport();
  const double keptZoom = ctx_.ZoomFactor;
  const std::string keptFile = ctx_.CurrentReportFile;
  ctx_.ZoomFactor = 1;
  FillZoomBox();
  ctx_.CurrentReportFile = file.empty() ? kNoReportFile : file;
  busy_.SetBusy(true);
  LoadOutcome outcome;
  {
    ReportCommands::EngineBusy loading(commands_);
    outcome = engine_.Load(ctx_.CurrentReportFile);
  }
  busy_.SetBusy(false);

  if (outcome == LoadOutcome::Loaded) {
    HideStartPanel();
    const std::string options = Upper(engine_.ViewerOptions());
    if (!options.empty()) {
      ParseViewerOptions(options, ctx_.options, ctx_.bars, this);
      ApplyViewerOptions();
    }
    const ReportWindowSettings report = engine_.WindowSettings();
    view_->HideFrozenPanes();
    FrozenRows = report.FrozenRows;
    FrozenColumns = report.FrozenColumns;
    SeedPrintOptions();
    ctx_.ZoomFactor = NearestZoomStep(engine_.Geometry().OpeningZoom);
    bars_->ShowZoom(ctx_.ZoomFactor);
    setWindowTitle(FromCp1252(engine_.Title()));
    // Once more now the pages are counted: a one-page report has no paging.
    EnableReportButtons();
    view_->ResetScrollValues();
    view_->SizePictureAtZoom();
    // What the report asked for while it loaded runs before its first page
    // is shown, as it would have while loading.
    runningQueued_ = true;
    commands_.RunQueued();
    if (!ProgramEnding()) DrawPageAt(1);
    runningQueued_ = false;
    if (!ProgramEnding() && isVisible()) p1->setFocus();
    return;
  }
  if (outcome == LoadOutcome::NoFile) {
    ctx_.CurrentReportFile = kNoReportFile;
    ResetCanvasForNoReport();
    view_->HidePage();
    ShowStartPanel();
    setWindowTitle(Text(ctx_, kReportTitle));
    EnableReportButtons();
  } else {
    // Refused: the report shown stays, at the zoom it was shown at.
    ctx_.CurrentReportFile = keptFile;
    ctx_.ZoomFactor = keptZoom;
    FillZoomBox();
  }
  if (outcome == LoadOutcome::Refused && engine_.HasReport()) {
    FillZoomBox();
    view_->SizePictureAtZoom();
    DrawShownPage();
  }
  runningQueued_ = true;
  commands_.RunQueued();
  runningQueued_ = false;
}

// --- start panel ----------------------------------------------------------------

void rpg_01::ShowStartPanel() { view_->ShowStartPanel(); }
void rpg_01::HideStartPanel() { view_->HideStartPanel(); }
bool rpg_01::StartPanelShown() const { return view_->StartPanelShown(); }

// --- toolbar clicks -------------------------------------------------------------

void rpg_01::Toolbar1_ButtonClick(const std::string& key) {
  HideResizeGripControls();
  HideTextNoteHandleControls();
  ctx_.flags.ExecEnabled = 1;
  repaint();
  if (StartPanelShown()) HideStartPanel();
  const bool loaded = ctx_.CurrentReportFile != kNoReportFile && engine_.HasReport();
  if (key == "back01") GoToFirstPage();
  else if (key == "back02") engine_.CurrentPage() == 0 ? GoToFirstPage() : GoToPreviousPage();
  else if (key == "ir") GoToPageNumber(0);
  else if (key == "for01") GoToNextPage();
  else if (key == "for02") GoToLastPage();
  else if (key == "acerca") { if (loaded) Lupas(kZoomIn); }
  else if (key == "aleja") { if (loaded) Lupas(kZoomOut); }
  else if (key == "findtext") FindTextSequence();
  else if (key == "findagain") FindAgainSequence();
  else if (key == "fixedver") ToggleFreezeColumns();
  else if (key == "fixedhor") ToggleFreezeRows();
  else if (key == "fixedboth") ToggleFreezeRowsAndColumns();
  else if (key == "imprime") QuickPrint();
  else if (key == "printsetup") RunViewerCommand("ZULCMDPRINTSETUP");
  else if (key == "sendbymail") output_->SendToReportRecipients();
  else if (key == "CSV") output_->Export();
  else if (key == "PDFbutton") output_->ExportPdf();
  else if (key == "XLSbutton") output_->ExportSpreadsheet();
  else if (key == "abrir") {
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
    SaveTemplate();
  } else if (key == "openurl") {
    output_->OpenAddress();
  } else if (key == "savereportas") {
    SaveReportAsChecked();
  } else if (key == "savetemplateas") {
    output_->SaveTemplateCopy();
  } else if (key == "sendinpack" || key == "sendinPDF") {
    output_->ChooseMailAsPdf(key == "sendinPDF");
    output_->SendToReportRecipients();
  }
}

void rpg_01::SaveReportAsChecked() {
  // The save itself refuses a report that forbids saving.
  if (ctx_.CurrentReportFile != kNoReportFile) output_->SaveAs();
}

void rpg_01::StatusBar1_DblClick() { view_->StatusBar1_DblClick(); }

void rpg_01::QuickPrint() {
  if (ctx_.CurrentReportFile == kNoReportFile || !engine_.HasReport()) return;
  const QString kept = StatusPanel1->text();
  const std::string base = PrintBaseFolder(engine_.ReportAddress(), WorkSubfolder(ctx_.folders, "Cache"));
  PrintOptions options = interpreter_->Print;
  options.PrinterName.clear();
  options.PageRange = WholeDocumentRange(PageCount());
  options.Collate = options.EvenPages = options.OddPages = 1;
  options.PrintSection.clear();
  std::string bad;
  auto arguments = ExpertModeArguments(ctx_.CurrentReportFile, options, base, &bad);
  if (!arguments) {
    boxes_.Show(ctx_.language(kPrintFieldHasSeparator) + "\n" + bad, ctx_.language(kReportTitle),
                BoxIcon::Exclamation, BoxButtons::Ok);
  } else {
    StartPrintProgram(*arguments, ctx_.folders.ProgramFolder, boxes_, ctx_.language);
  }
  StatusPanel1->setText(kept);
}

void rpg_01::SaveTemplate() {
  const std::string templateFile = engine_.WindowSettings().TemplateFile;
  if (templateFile.empty()) {
    boxes_.Show(ctx_.language(kNoTemplate), ctx_.language(kMessageTitle), BoxIcon::Critical,
                BoxButtons::Ok);
    return;
  }
  std::string path = templateFile;
  std::string error;
  if (ClassifyAddress(path) != kLocalAddress ||
      !SaveTemplateInPlace(path, [this](const std::string& name) { return engine_.ColumnValue(name); },
                           &error)) {
    boxes_.Show(ctx_.language(kTemplateNotSaved) + (error.empty() ? "" : "\n" + error),
                ctx_.language(kMessageTitle), BoxIcon::Critical, BoxButtons::Ok);
  }
}

// --- About and exit -------------------------------------------------------------

void rpg_01::ShowAbout() {
  ModalDialogGuard guard(ctx_.flags);
  frmSplash about(ctx_, boxes_, this);
  about.Form_Load();
  about.exec();
}

bool rpg_01::Form_Terminate() {
  if (ProgramEnding()) return true;
  // Changed marks are saved or given up first; Cancel keeps the viewer.
  if (!SettleChangedAnnotations(*this, ctx_.options, boxes_, ctx_.language)) return false;
  commands_.EndProgram();
  RunExitRoutine(ctx_, boxes_);
  close();
  if (EndProgram) EndProgram();
  return true;
}

void rpg_01::closeEvent(QCloseEvent* event) {
  if (!ProgramEnding() && !Form_Terminate()) {
    event->ignore();
    return;
  }
  event->accept();
}

QString rpg_01::StatusText() const { return StatusPanel1->text(); }

}  // namespace kex
