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
#include "viewer/DesignGrid.h"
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
// Heights of the bars in pixels; the main toolbar and the status bar take
// exactly what the layout allows for them.
constexpr int kMainToolbarPx = 24;
constexpr int kAnnotationToolbarPx = 24;
constexpr int kAddressBarPx = 26;
constexpr int kStatusBarPx = 26;
constexpr int kIconPx = 16;
constexpr int kPlaceholderPx = 8;
constexpr double kTextxyWidthTwips = 1200;
// Largest page picture, in pixels: beyond it the zoom falls back to 100 %.
constexpr double kMaxPictureSidePx = 32767;
constexpr double kMaxPicturePixels = 64.0 * 1024 * 1024;

constexpr int kOpenFilter = 160;
constexpr int kOpenTitle = 161;
constexpr int kStartOpen = 359;
constexpr int kStartHelp = 360;
constexpr int kStartExit = 361;
constexpr int kReportTitle = 140;
constexpr int kMessageTitle = 0;
constexpr int kExitQuestion = 315;
constexpr int kNoTemplate = 340;
constexpr int kTemplateNotSaved = 346;
constexpr int kPageLimitReached = 487;
constexpr int kPrintFieldHasSeparator = 485;
// The annotation toolbar's edit button: its entries name the report, the
// template and the template with the report editor.
constexpr int kEditButtonPosition = 24;
constexpr const char* kReportEditorWord = "KexEdit ";
// The main toolbar's PDF button and the two buttons of the reload.
constexpr int kPdfButtonPosition = 24;
constexpr int kSaveButtonPosition = 22;
constexpr std::initializer_list<int> kReloadButtonPositions = {26, 27};
// The main toolbar's freeze buttons: columns, rows, both.
constexpr int kFreezeColumns1 = 13, kFreezeRows1 = 14, kFreezeBoth1 = 15;
constexpr int kFreezeColumns5 = 1, kFreezeRows5 = 2, kFreezeBoth5 = 3;
// Progress is shown in steps of a thousandth.
constexpr int kProgressSteps = 1000;

const QColor kWindowColour(212, 208, 200);
const QColor kStartPanelColour(255, 255, 225);

int Px(double twips) { return static_cast<int>(std::lround(twips / kTwipsPerPixel)); }
int PxSize(double twips) { return std::max(0, static_cast<int>(std::ceil(twips / kTwipsPerPixel - 1e-9))); }

QString Text(const ViewerContext& ctx, int entry) { return FromCp1252(ctx.language(entry)); }

void Colour(QWidget* w, const QColor& c) {
  QPalette p = w->palette();
  p.setColor(QPalette::Window, c);
  w->setPalette(p);
  w->setAutoFillBackground(true);
}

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


QAction* ToolbarSlot::Entry(int position) const {
  if (position < 1 || position > static_cast<int>(Entries.size())) return nullptr;
  return Entries[static_cast<size_t>(position - 1)];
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
    if (QAction* a = w_.Toolbar1Button(kPdfButtonPosition).Action) a->setVisible(visible);
  }
  void Repaint() override { w_.repaint(); }
  void SetAddressText(const std::string& address) override {
    // Credentials inside an address are never shown.
    w_.comboaddress->setEditText(FromCp1252(RedactAddress(address)));
  }
  void SetEditMenu(const std::string& reportAddress, const std::string& templateFile) override {
    const ToolbarSlot& edit = w_.Toolbar5Button(kEditButtonPosition);
    if (QAction* e = edit.Entry(1)) e->setText(FromCp1252(RedactAddress(reportAddress)));
    if (QAction* e = edit.Entry(2)) e->setText(FromCp1252(templateFile));
    if (QAction* e = edit.Entry(3); e && !templateFile.empty())
      e->setText(FromCp1252(kReportEditorWord + templateFile));
  }
  void SetTemplateSaveEnabled(bool enabled) override {
    const ToolbarSlot& save = w_.Toolbar1Button(kSaveButtonPosition);
    for (int entry : {2, 3})
      if (QAction* e = save.Entry(entry)) e->setEnabled(enabled);
  }
  void ShowTemplateBar(const std::vector<std::string>& titles, const std::string& shown) override {
    {
      QSignalBlocker quiet(w_.Combotemplate);
      w_.Combotemplate->clear();
      for (const std::string& title : titles) w_.Combotemplate->addItem(FromCp1252(title));
      w_.Combotemplate->setEditText(FromCp1252(shown));
      w_.Combotemplate->setCurrentIndex(w_.Combotemplate->findText(FromCp1252(shown)));
    }
    w_.Combotemplate->show();
    w_.RunReportCommand("ZULCMDTEMPLATEBAR=1");
  }
  void HideTemplateBar() override { w_.RunReportCommand("ZULCMDTEMPLATEBAR=0"); }
  void ShowStartPanel(bool visible) override {
    if (visible) w_.ShowStartPanel();
    else w_.HideStartPanel();
  }
  void SetStatusText(const std::string& text) override {
    w_.StatusPanel1->setText(FromCp1252(text));
    w_.StatusPanel1->repaint();
  }
  void SetCaption(const std::string& caption) override { w_.setWindowTitle(FromCp1252(caption)); }
  void SetAutoSaveAllowed(bool allowed) override {
    if (QAction* a = w_.Toolbar5Button(kAutoSavePosition).Action) a->setEnabled(allowed);
  }
  void SetReloadButtonsVisible(bool visible) override {
    for (int p : kReloadButtonPositions)
      if (QAction* a = w_.Toolbar1Button(p).Action) a->setVisible(visible);
  }
  void SetFreezeButtons(bool rows, bool columns) override {
    auto press = [&](int position, bool down) { w_.Toolbar1Button(position).Action->setChecked(down); };
    press(kFreezeBoth1, rows && columns);
    press(kFreezeRows1, rows && !columns);
    press(kFreezeColumns1, columns && !rows);
  }
  void EnableReportButtons() override { w_.EnableReportButtons(); }
  ProgressSink* Progress() override { return this; }

  // ReportUi
  void SetPageStatus(const std::string& text) override {
    w_.StatusPanel1->setText(FromCp1252(text));
    // Pagination does not yield: the status is painted now and then by hand.
    if (!w_.statusShown_.isValid() || w_.statusShown_.elapsed() >= kPageStatusRepaintMs) {
      w_.StatusPanel1->repaint();
      w_.statusShown_.restart();
    }
  }
  void RunViewerCommand(const std::string& command) override { w_.RunReportCommand(command); }
  void PageLimitReached(int32_t maxPages) override {
    w_.boxes_.Show(w_.ctx_.language(kPageLimitReached) + " " + std::to_string(maxPages),
                   w_.ctx_.language(kReportTitle), BoxIcon::Information, BoxButtons::Ok);
  }

  // SectionBar
  void ClearList() override { w_.Combosection->clear(); }
  void AddItem(const std::string& name) override { w_.Combosection->addItem(FromCp1252(name)); }
  void SetText(const std::string& name) override {
    QSignalBlocker quiet(w_.Combosection);
    w_.Combosection->setCurrentIndex(
        name.empty() ? -1 : w_.Combosection->findText(FromCp1252(name), Qt::MatchExactly | Qt::MatchCaseSensitive));
  }
  void Hide() override { w_.Toolbar3->hide(); }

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
    : QMainWindow(parent), ctx_(context), engine_(engine), boxes_(boxes), busy_(busy) {
  setObjectName("rpg_01");
  bridge_ = std::make_unique<EngineBridge>(*this);
  interpreter_ = std::make_unique<ViewerCommandInterpreter>(
      *this, ViewerCommandServices{boxes_, ctx_.language, clock_, events_, ctx_.folders, ctx_.bars,
                                   ctx_.options});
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
  TearDownCanvas();
  engine_.AttachWindow(nullptr);
}

// --- building the window ----------------------------------------------------

void rpg_01::Form_Load() {
  setContextMenuPolicy(Qt::NoContextMenu);  // no toolbar toggles on a right click
  Colour(this, kWindowColour);
  BuildToolbars();
  BuildBars();
  BuildPageArea();
  BuildMenus();

  for (const std::string& address : engine_.AddressHistory())
    comboaddress->addItem(FromCp1252(address));
  comboaddress->setEditText(QString());

  QPixmap logo(PathToQt(FindFileAnyCase(ctx_.folders.DataFolder + "/" + kLogoPictureFile)));
  hasLogo_ = !logo.isNull();
  if (hasLogo_) {
    dist16->setPixmap(logo);
    dist16->resize(logo.size());
  }
  dist16->hide();

  ctx_.annotations.MarkerStrokeLeft = 100000;
  Toolbar3->hide();
  ctx_.bars.SectionBarHeight = 0;
  Toolbar4->hide();
  ctx_.bars.TemplateBarHeight = 0;

  SetTexts();
  for (int position : Toolbar1HiddenAtStart()) Toolbar1Button(position).Action->setVisible(false);
  setWindowTitle(Text(ctx_, kReportTitle));
  resize(1024, 740);
}

QAction* rpg_01::AddMenuEntry(QMenu* menu, const char* name, int text) {
  QAction* a = text < 0 ? menu->addSeparator() : menu->addAction(QString());
  a->setObjectName(name);
  if (text >= 0) a->setText(Text(ctx_, text));
  menuEntries_[name] = a;
  return a;
}

void rpg_01::BuildToolbars() {
  auto makeBar = [&](const char* name, int heightPx) {
    auto* bar = new QToolBar(this);
    bar->setObjectName(name);
    bar->setMovable(false);
    bar->setFloatable(false);
    bar->setFixedHeight(heightPx);
    bar->setIconSize(QSize(kIconPx, kIconPx));
    bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    bar->toggleViewAction()->setVisible(false);
    return bar;
  };
  Toolbar1 = makeBar("Toolbar1", kMainToolbarPx);
  addToolBar(Qt::TopToolBarArea, Toolbar1);
  addToolBarBreak();
  Toolbar5 = makeBar("Toolbar5", kAnnotationToolbarPx);
  addToolBar(Qt::TopToolBarArea, Toolbar5);

  CSize = new QComboBox;
  CSize->setObjectName("CSize");
  CSize->setEditable(true);
  CSize->lineEdit()->setReadOnly(true);  // only a choice from the list changes it
  CSize->setFixedSize(PxSize(kZoomPlaceholderWidth), kMainToolbarPx - 4);
  CSize->installEventFilter(this);
  CSize->lineEdit()->installEventFilter(this);
  connect(CSize, QOverload<int>::of(&QComboBox::activated), this, [this](int) { CSize_Click(); });

  const std::string icons = ctx_.folders.ProgramFolder + "/icons/";
  auto iconFor = [&](const ButtonDef& def) {
    std::string file = def.Key;
    if (file.rfind("changecolor", 0) == 0) file = "changecolor";
    QIcon own(PathToQt(icons + file + ".png"));
    return *def.ThemeIcon ? QIcon::fromTheme(def.ThemeIcon, own) : own;
  };

  auto fill = [&](QToolBar* bar, const auto& defs, std::vector<ToolbarSlot>& table, bool main) {
    table.clear();
    for (size_t i = 0; i < defs.size(); ++i) {
      const ButtonDef& def = defs[i];
      const int position = static_cast<int>(i) + 1;
      ToolbarSlot slot;
      slot.Key = def.Key;
      if (def.Kind == ButtonKind::Separator) {
        slot.Action = bar->addSeparator();
      } else if (def.Kind == ButtonKind::Placeholder) {
        QWidget* space;
        if (main && position == kZoomPlaceholderPosition) {
          space = new QWidget;
          auto* holder = new QHBoxLayout(space);
          holder->setContentsMargins(0, 0, 0, 0);
          holder->addWidget(CSize);
        } else {
          space = new QWidget;
          space->setFixedWidth(kPlaceholderPx);
        }
        auto* action = new QWidgetAction(bar);
        action->setDefaultWidget(space);
        bar->addAction(action);
        slot.Action = action;
      } else {
        auto* action = new QAction(bar);
        if (def.Picture) action->setIcon(iconFor(def));
        action->setCheckable(def.Kind == ButtonKind::Check);
        action->setChecked(def.Down);
        bar->addAction(action);
        if (def.Kind == ButtonKind::DropDown) {
          slot.Menu = new QMenu(bar);
          for (const MenuEntryDef& entry : def.Entries) {
            QAction* e = slot.Menu->addAction(QString());
            e->setObjectName(entry.Key);
            slot.Entries.push_back(e);
            std::string key = entry.Key;
            if (main) connect(e, &QAction::triggered, this, [this, key] { Toolbar1_ButtonMenuClick(key); });
          }
          action->setMenu(slot.Menu);
          if (auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(action)))
            button->setPopupMode(QToolButton::MenuButtonPopup);
        }
        std::string key = def.Key;
        if (main)
          connect(action, &QAction::triggered, this, [this, key] { Toolbar1_ButtonClick(key); });
        else
          connect(action, &QAction::triggered, this,
                  [this, key](bool checked) { Toolbar5_ButtonClick(key, checked); });
        slot.Action = action;
      }
      slot.Action->setObjectName(def.Key);
      slot.Action->setData(position);
      table.push_back(std::move(slot));
    }
  };
  fill(Toolbar1, Toolbar1Buttons(), toolbar1_, true);
  fill(Toolbar5, Toolbar5Buttons(), toolbar5_, false);

  dist16 = new ClickLabel(Toolbar1);
  dist16->setObjectName("dist16");
  dist16->resize(kIconPx, kIconPx);
  connect(dist16, &ClickLabel::clicked, this, [this] {
    if (!ctx_.files.LogoCommand.empty()) RunViewerCommand(ctx_.files.LogoCommand);
  });

  textxy = new QLineEdit(Toolbar5);
  textxy->setObjectName("textxy");
  textxy->setReadOnly(true);
  textxy->setAlignment(Qt::AlignRight);
  QFont small("Arial");
  small.setPointSizeF(6.75);
  small.setBold(true);
  textxy->setFont(small);
  textxy->resize(PxSize(kTextxyWidthTwips), kAnnotationToolbarPx - 6);
  textxy->hide();
}

void rpg_01::BuildBars() {
  auto makeBar = [&](const char* name) {
    auto* bar = new QToolBar(this);
    bar->setObjectName(name);
    bar->setMovable(false);
    bar->setFloatable(false);
    bar->setFixedHeight(kAddressBarPx);
    bar->toggleViewAction()->setVisible(false);
    addToolBarBreak();
    addToolBar(Qt::TopToolBarArea, bar);
    return bar;
  };
  const std::string icons = ctx_.folders.ProgramFolder + "/icons/";
  auto barLabel = [&](QToolBar* bar, const char* name) {
    auto* label = new QLabel(bar);
    label->setObjectName(name);
    label->setPixmap(QIcon(PathToQt(icons + name + ".png")).pixmap(kIconPx, kIconPx));
    label->setContentsMargins(4, 0, 4, 0);
    bar->addWidget(label);
    return label;
  };
  auto barCombo = [&](QToolBar* bar, const char* name, bool editable) {
    auto* combo = new QComboBox(bar);
    combo->setObjectName(name);
    combo->setEditable(editable);
    if (editable) combo->setInsertPolicy(QComboBox::NoInsert);
    combo->setFixedHeight(kAddressBarPx - 4);
    bar->addWidget(combo);
    return combo;
  };
  Toolbar2 = makeBar("Toolbar2");
  reportlabel = barLabel(Toolbar2, "reportlabel");
  comboaddress = barCombo(Toolbar2, "comboaddress", true);
  connect(comboaddress->lineEdit(), &QLineEdit::returnPressed, this, [this] { comboaddress_KeyPress(); });
  Toolbar3 = makeBar("Toolbar3");
  sectionlabel = barLabel(Toolbar3, "sectionlabel");
  Combosection = barCombo(Toolbar3, "Combosection", false);
  connect(Combosection, QOverload<int>::of(&QComboBox::activated), this, [this](int) { Combosection_Click(); });
  Toolbar4 = makeBar("Toolbar4");
  templatelabel = barLabel(Toolbar4, "templatelabel");
  Combotemplate = barCombo(Toolbar4, "Combotemplate", false);
  // Another template of the data file: merged again with it and shown.
  connect(Combotemplate, QOverload<int>::of(&QComboBox::activated), this, [this](int index) {
    if (index < 0) return;
    engine_.PickTemplate(index);
    RunViewerCommand("ZULCMDLOADREPORT=" + engine_.ReportAddress());
  });

  StatusBar1 = new QStatusBar(this);
  StatusBar1->setObjectName("StatusBar1");
  StatusBar1->setFixedHeight(kStatusBarPx);
  StatusBar1->setSizeGripEnabled(false);
  StatusPanel1 = new QLabel(StatusBar1);
  StatusPanel1->setObjectName("StatusPanel1");
  StatusPanel2 = new QLabel(StatusBar1);
  StatusPanel2->setObjectName("StatusPanel2");
  Progressbar1 = new QProgressBar(StatusBar1);
  Progressbar1->setObjectName("Progressbar1");
  Progressbar1->setMaximumWidth(200);
  Progressbar1->hide();
  StatusBar1->addWidget(StatusPanel1, 1);
  StatusBar1->addWidget(StatusPanel2, 2);
  StatusBar1->addPermanentWidget(Progressbar1);
  setStatusBar(StatusBar1);
  StatusBar1->installEventFilter(this);
}

void rpg_01::BuildPageArea() {
  PageAreaWidget = new QWidget(this);
  PageAreaWidget->setObjectName("PageArea");
  Colour(PageAreaWidget, kWindowColour);
  setCentralWidget(PageAreaWidget);

  auto picture = [&](const char* name) {
    auto* pic = new PagePicture(PageAreaWidget);
    pic->setObjectName(name);
    pic->hide();
    return pic;
  };
  p1 = picture("p1");
  phor = picture("phor");
  pver = picture("pver");
  pboth = picture("pboth");
  phor->SetPane(true, false);
  pver->SetPane(false, true);
  pboth->SetPane(true, true);
  for (PagePicture* pic : {p1, phor, pver, pboth}) {
    connect(pic, &PagePicture::ContextMenuAsked, this, [this](const QPoint& at) {
      if (contextmenu3) contextmenu3->popup(at);
    });
    pic->OnLinkClicked = [this](const std::string& target) { RunViewerCommand(target, CommandOrigin::UserClick); };
  }
  p1->installEventFilter(this);

  auto bar = [&](Qt::Orientation o, const char* name) {
    auto* s = new QScrollBar(o, PageAreaWidget);
    s->setObjectName(name);
    s->setRange(0, kScrollMax);
    s->setPageStep(kScrollLargeChange);
    s->setSingleStep(kScrollSmallChange);
    // The keyboard always works on the page.
    s->setFocusPolicy(Qt::NoFocus);
    s->hide();
    return s;
  };
  VScroll1 = bar(Qt::Vertical, "VScroll1");
  HScroll1 = bar(Qt::Horizontal, "HScroll1");
  connect(VScroll1, &QScrollBar::valueChanged, this, [this](int value) {
    area_.VScroll1.Value = value;
    VScroll1_Change();
  });
  connect(HScroll1, &QScrollBar::valueChanged, this, [this](int value) {
    area_.HScroll1.Value = value;
    HScroll1_Change();
  });
  // Dragging a thumb ends any pan left behind; the value change then moves the page.
  connect(VScroll1, &QScrollBar::sliderMoved, this, [this] { ctx_.flags.PanInProgress = 0; });
  connect(HScroll1, &QScrollBar::sliderMoved, this, [this] { ctx_.flags.PanInProgress = 0; });

  auto cover = [&](const char* name) {
    auto* w = new QWidget(PageAreaWidget);
    w->setObjectName(name);
    Colour(w, kWindowColour);
    w->hide();
    return w;
  };
  tapaver = cover("tapaver");
  TapaHor = cover("TapaHor");
  tapita = cover("tapita");

  Shape = new QFrame(PageAreaWidget);
  Shape->setObjectName("Shape");
  Shape->setFrameShape(QFrame::Box);
  Colour(Shape, kStartPanelColour);
  Shape->hide();
  auto startLabel = [&](const char* name) {
    auto* label = new ClickLabel(PageAreaWidget);
    label->setObjectName(name);
    label->setCursor(Qt::PointingHandCursor);
    label->hide();
    connect(label, &ClickLabel::hovered, this, [this, label] { MarkStartLabel(label); });
    return label;
  };
  Label1 = startLabel("Label1");
  Label2 = startLabel("Label2");
  Label3 = startLabel("Label3");
  connect(Label1, &ClickLabel::clicked, this, [this] {
    HideStartPanel();
    RunViewerCommand("ZULCMDLOADREPORT=");
  });
  connect(Label2, &ClickLabel::clicked, this, [this] {
    HideStartPanel();
    OpenHelpFile(ctx_);
  });
  connect(Label3, &ClickLabel::clicked, this, [this] { RunViewerCommand("ZULCMDEXITVIEWER"); });
}

void rpg_01::BuildMenus() {
  contextmenu3 = new QMenu(this);
  contextmenu3->setObjectName("contextmenu3");
  AddMenuEntry(contextmenu3, "go_firstpage", 171);
  AddMenuEntry(contextmenu3, "go_previouspage", 172);
  AddMenuEntry(contextmenu3, "go_topage", 173);
  AddMenuEntry(contextmenu3, "go_nextpage", 174);
  AddMenuEntry(contextmenu3, "go_lastpage", 175);
  AddMenuEntry(contextmenu3, "ratuta", -1);
  AddMenuEntry(contextmenu3, "reloadreport", 396);
  AddMenuEntry(contextmenu3, "undochanges", 399)->setEnabled(false);
  AddMenuEntry(contextmenu3, "redochanges", 400)->setEnabled(false);
  AddMenuEntry(contextmenu3, "findtexts", 401);
  AddMenuEntry(contextmenu3, "findagain", 402);
  AddMenuEntry(contextmenu3, "printme", 397);
  AddMenuEntry(contextmenu3, "ratuuu", -1);
  AddMenuEntry(contextmenu3, "use_hand", 404);
  AddMenuEntry(contextmenu3, "use_marker", 405);
  AddMenuEntry(contextmenu3, "use_check", 406);
  AddMenuEntry(contextmenu3, "use_yellownote", 407);
  AddMenuEntry(contextmenu3, "use_textnote", 408);

  // The menu bar is never shown: its entries are the window's shortcuts.
  auto menu = [&](const char* name, int title) {
    auto* m = new QMenu(Text(ctx_, title), this);
    m->setObjectName(name);
    m->menuAction()->setObjectName(name);
    menuEntries_[name] = m->menuAction();
    return m;
  };
  auto entry = [&](QMenu* m, const char* name, int text, QKeySequence keys = {}) {
    QAction* a = AddMenuEntry(m, name, text);
    if (!keys.isEmpty()) {
      a->setShortcut(keys);
      a->setShortcutContext(Qt::WindowShortcut);
      addAction(a);
    }
    return a;
  };
  menu_file = menu("menu_file", 388);
  entry(menu_file, "menu_openreport", 391, QKeySequence(Qt::CTRL | Qt::Key_O));
  entry(menu_file, "menu_openaddress", 392);
  entry(menu_file, "menu_savereportas", 393, QKeySequence(Qt::CTRL | Qt::Key_S));
  entry(menu_file, "menu_export", 394);
  entry(menu_file, "menu_send", 395, QKeySequence(Qt::CTRL | Qt::Key_M));
  entry(menu_file, "menu_reloadreport", 396, QKeySequence(Qt::Key_F5));
  entry(menu_file, "menu_raya2", -1);
  entry(menu_file, "menu_printreport", 397, QKeySequence(Qt::CTRL | Qt::Key_P));
  entry(menu_file, "menu_exit", 398, QKeySequence(Qt::CTRL | Qt::Key_Q));
  menu_edit = menu("menu_edit", 389);
  entry(menu_edit, "menu_undo", 399, QKeySequence(Qt::CTRL | Qt::Key_Z));
  entry(menu_edit, "menu_redo", 400, QKeySequence(Qt::CTRL | Qt::Key_Y));
  entry(menu_edit, "menu_findtext", 401, QKeySequence(Qt::CTRL | Qt::Key_F));
  entry(menu_edit, "menu_findagain", 402, QKeySequence(Qt::Key_F3));
  entry(menu_edit, "menu_hand", 404);
  entry(menu_edit, "menu_marker", 405);
  entry(menu_edit, "menu_check", 406);
  entry(menu_edit, "menu_yellownote", 407);
  entry(menu_edit, "menu_textnote", 408);
  menu_help = menu("menu_help", 390);
  entry(menu_help, "menu_helpcontents", 403);
  entry(menu_help, "menu_about", 191);

  auto on = [&](const char* name, auto handler) {
    connect(menuEntries_.at(name), &QAction::triggered, this, handler);
  };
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

void rpg_01::SetTexts() {
  auto setTooltips = [&](const auto& defs, std::vector<ToolbarSlot>& table) {
    for (size_t i = 0; i < defs.size(); ++i) {
      const ButtonDef& def = defs[i];
      QAction* a = table[i].Action;
      if (def.Tooltip >= 0) a->setToolTip(Text(ctx_, def.Tooltip));
      if (!def.Picture && def.Kind != ButtonKind::Separator && def.Kind != ButtonKind::Placeholder)
        a->setText(def.Tooltip >= 0 ? Text(ctx_, def.Tooltip) : QString::fromLatin1(def.Key));
      for (size_t e = 0; e < def.Entries.size(); ++e)
        if (def.Entries[e].Text >= 0) table[i].Entries[e]->setText(Text(ctx_, def.Entries[e].Text));
    }
  };
  setTooltips(Toolbar1Buttons(), toolbar1_);
  setTooltips(Toolbar5Buttons(), toolbar5_);
  CSize->setToolTip(Text(ctx_, kZoomBoxTooltip));
}

// --- positions and the option interface -------------------------------------

const ToolbarSlot& rpg_01::Toolbar1Button(int position) const {
  static const ToolbarSlot none;
  if (position < 1 || position > static_cast<int>(toolbar1_.size())) return none;
  return toolbar1_[static_cast<size_t>(position - 1)];
}

const ToolbarSlot& rpg_01::Toolbar5Button(int position) const {
  static const ToolbarSlot none;
  if (position < 1 || position > static_cast<int>(toolbar5_.size())) return none;
  return toolbar5_[static_cast<size_t>(position - 1)];
}

QAction* rpg_01::MenuEntry(const std::string& name) const {
  auto it = menuEntries_.find(name);
  return it == menuEntries_.end() ? nullptr : it->second;
}

double rpg_01::Toolbar2HeightTwips() const { return Toolbar2->height() * kTwipsPerPixel; }
double rpg_01::Toolbar5HeightTwips() const { return Toolbar5->height() * kTwipsPerPixel; }

void rpg_01::HideStatusBar() { StatusBar1->hide(); }

void rpg_01::HideToolbars() {
  Toolbar1->hide();
  Toolbar5->hide();
}

void rpg_01::HideAddressBar() { Toolbar2->hide(); }
void rpg_01::HideSectionBar() { Toolbar3->hide(); }

void rpg_01::HideScrollBars() {
  for (QWidget* w : {static_cast<QWidget*>(VScroll1), static_cast<QWidget*>(HScroll1), tapaver, TapaHor})
    w->hide();
  area_.VScroll1.box.Visible = area_.HScroll1.box.Visible = false;
  area_.tapaver.Visible = area_.TapaHor.Visible = false;
}

void rpg_01::PlaceWindow(const WindowRect& g) {
  setWindowState(windowState() & ~(Qt::WindowMaximized | Qt::WindowMinimized));
  // The geometry is the outer size; the client area is what is left inside the frame.
  const int width = PxSize(g.Width - kFrameWidthTwips);
  const int height = PxSize(g.Height - kFrameHeightTwips);
  move(Px(g.Left), Px(g.Top));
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
  if (e.ShowCoordinates) {
    textxy->move(Px(Facts().Width - kTextxyWidthTwips - 400), 3);
    textxy->show();
  }
  if (e.ShowLogo && hasLogo_) dist16->show();
  if (canvas_) canvas_->AnnotationToolsHidden = ctx_.options.NoAnnotationTools;
  if (e.NormalWindow) setWindowState(windowState() & ~(Qt::WindowMaximized | Qt::WindowMinimized));
  for (int p : e.HideToolbar5)
    if (QAction* a = Toolbar5Button(p).Action) a->setVisible(false);
  for (int p : e.HideToolbar1)
    if (QAction* a = Toolbar1Button(p).Action) a->setVisible(false);
  for (const std::string& name : e.HideMenus)
    if (QAction* a = MenuEntry(name)) a->setVisible(false);
  QAction* autoSave = Toolbar5Button(kAutoSavePosition).Action;
  autoSave->setChecked(e.AutoSaveDown);
  autoSave->setToolTip(Text(ctx_, e.AutoSaveTooltip));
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
  for (const ControlChange& c : ReportButtonChanges(in)) {
    QAction* a = nullptr;
    if (c.Kind == ControlKind::Toolbar1) a = Toolbar1Button(c.Position).Action;
    else if (c.Kind == ControlKind::Toolbar5) a = Toolbar5Button(c.Position).Action;
    else if (c.Kind == ControlKind::Menu) a = MenuEntry(c.Menu);
    else if (c.Kind == ControlKind::ZoomBox) CSize->setEnabled(c.On);
    if (!a) continue;
    if (c.Pressed) a->setChecked(c.On);
    else a->setEnabled(c.On);
  }
}

void rpg_01::ReleaseFreezeButtons() {
  for (int p : {13, 14, 15}) Toolbar1Button(p).Action->setChecked(false);
}

// --- viewer commands ----------------------------------------------------------

void rpg_01::RunViewerCommand(const std::string& command, CommandOrigin origin) {
  if (ending_) return;
  interpreter_->RunViewerCommand(command, origin);
}

void rpg_01::RunReportCommand(const std::string& command) {
  if (ending_) return;
  // A command met while the engine loads, draws or searches waits until the
  // page is shown: the report's state is complete only then.
  if (engineBusy_ > 0) {
    reportCommands_.push_back(command);
    return;
  }
  interpreter_->RunViewerCommand(command, CommandOrigin::Automatic);
}

void rpg_01::RunQueuedCommands() {
  // A command may display a page itself; the nested display goes on with
  // the queue, so each command runs once.
  while (!reportCommands_.empty() && engineBusy_ == 0 && !ending_) {
    std::string command = std::move(reportCommands_.front());
    reportCommands_.pop_front();
    interpreter_->RunViewerCommand(command, CommandOrigin::Automatic);
  }
}

std::string rpg_01::CurrentReportFile() const { return ctx_.CurrentReportFile; }
std::string rpg_01::ReportAddress() const { return engine_.ReportAddress(); }

int32_t rpg_01::PageCount() const {
  int32_t count = engine_.PageCount();
  return count < 0 ? 0 : count;
}

std::string rpg_01::PrintAllowed() const { return engine_.Permissions().PrintAllowed; }
std::string rpg_01::SaveAllowed() const { return engine_.Permissions().SaveAllowed; }

void rpg_01::SetShowNonPrinting(int show) { ctx_.ShowNonPrinting = show; }

void rpg_01::DrawCurrentPage() {
  if (engine_.HasReport() && engine_.CurrentPage() >= 1) DrawPageAt(engine_.CurrentPage());
}

void rpg_01::RepaintPage() { p1->repaint(); }
void rpg_01::RefreshWindow() { repaint(); }
double rpg_01::ZoomFactor() const { return ctx_.ZoomFactor; }
void rpg_01::SetZoomFactor(double factor) { ctx_.ZoomFactor = factor; }

void rpg_01::SetPageTop(double top) {
  area_.p1.Top = top;
  if (FrozenColumns > 0) area_.pver.Top = top;
  ApplyArea();
}

void rpg_01::SetVScrollStep(double step) { area_.VScroll1.Tag = ScrollStepTag(step); }

void rpg_01::SetVScrollValue(int32_t value) {
  PageMove moved;
  kex::SetVScrollValue(Facts(), ctx_.bars, area_, value, moved);
  ApplyArea();
  AnnouncePageMove(moved);
}

void rpg_01::SetScrollValues(int vertical, int horizontal) {
  PageMove moved;
  const WindowFacts facts = Facts();
  kex::SetVScrollValue(facts, ctx_.bars, area_, vertical, moved);
  SetHScrollValue(facts, area_, horizontal, moved);
  ApplyArea();
  AnnouncePageMove(moved);
}

void rpg_01::ClearFrozenPanes() {
  FrozenRows = 0;
  FrozenColumns = 0;
}

void rpg_01::ReloadReport() {
  area_.VScroll1.Value = area_.HScroll1.Value = 0;
  ApplyArea();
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
  switch (bar) {
    case ViewerBar::StatusBar:
      StatusBar1->setVisible(visible);
      break;
    case ViewerBar::ScrollBars:
      // Shown again, the layout decides which the page needs.
      if (!visible) HideScrollBars();
      break;
    case ViewerBar::Toolbars:
      Toolbar1->setVisible(visible);
      Toolbar5->setVisible(visible);
      break;
    case ViewerBar::AddressBar:
      Toolbar2->setVisible(visible);
      break;
    case ViewerBar::SectionBar:
      Toolbar3->setVisible(visible);
      break;
    case ViewerBar::TemplateBar:
      Toolbar4->setVisible(visible);
      break;
  }
}

int32_t rpg_01::BarOwnHeight(ViewerBar bar) const {
  const QToolBar* own = bar == ViewerBar::Toolbars     ? Toolbar5
                        : bar == ViewerBar::AddressBar  ? Toolbar2
                        : bar == ViewerBar::SectionBar  ? Toolbar3
                        : bar == ViewerBar::TemplateBar ? Toolbar4
                                                        : nullptr;
  if (!own) return 0;
  // A bar never shown yet has not been laid out: its fixed height counts.
  const int px = own->minimumHeight() > 0 ? own->minimumHeight() : own->height();
  return static_cast<int32_t>(px * kTwipsPerPixel);
}

std::string rpg_01::WindowCaption() const { return ToCp1252(windowTitle()); }

void rpg_01::SetWindowState(int state) {
  if (state == kWindowMinimised) showMinimized();
  else if (state == kWindowMaximised) showMaximized();
  else if (isVisible()) showNormal();
  else setWindowState(windowState() & ~(Qt::WindowMaximized | Qt::WindowMinimized));
}

void rpg_01::SetWindowWidth(int32_t width) {
  resize(std::max(1, PxSize(width - kFrameWidthTwips)), height());
}

void rpg_01::SetWindowHeight(int32_t height) {
  resize(width(), std::max(1, PxSize(height - kFrameHeightTwips)));
}

void rpg_01::SetWindowTop(int32_t top) { move(x(), Px(top)); }
void rpg_01::SetWindowLeft(int32_t left) { move(Px(left), y()); }

// --- layout and scrolling ---------------------------------------------------

WindowFacts rpg_01::Facts() const {
  WindowFacts f = WindowOuterSize(width() * kTwipsPerPixel, height() * kTwipsPerPixel);
  f.StatusBarControlHeight = kStatusBarPx * kTwipsPerPixel;
  f.StatusBarTop = (height() - kStatusBarPx) * kTwipsPerPixel;
  f.Toolbar1Width = Toolbar1->width() * kTwipsPerPixel;
  f.TextxyWidth = textxy->width() * kTwipsPerPixel;
  f.Dist16Width = dist16->width() * kTwipsPerPixel;
  f.ScrollBarsHidden = ctx_.options.NoScrollBars;
  f.PanInProgress = ctx_.flags.PanInProgress;
  f.FrozenRows = FrozenRows;
  f.FrozenColumns = FrozenColumns;
  return f;
}

double rpg_01::AreaTopTwips() const {
  double top = 0;
  for (const QToolBar* bar : {Toolbar1, Toolbar5, Toolbar2, Toolbar3, Toolbar4})
    if (!bar->isHidden()) top += bar->height();
  return top * kTwipsPerPixel;
}

void rpg_01::ApplyArea() {
  const double top = AreaTopTwips();
  auto place = [&](QWidget* w, const Box& b) {
    w->setGeometry(Px(b.Left), Px(b.Top - top), PxSize(b.Width), PxSize(b.Height));
    w->setVisible(b.Visible);
  };
  place(p1, area_.p1);
  place(phor, area_.phor);
  place(pver, area_.pver);
  place(pboth, area_.pboth);
  place(VScroll1, area_.VScroll1.box);
  place(HScroll1, area_.HScroll1.box);
  place(tapaver, area_.tapaver);
  place(TapaHor, area_.TapaHor);
  place(tapita, area_.tapita);
  for (auto [bar, state] : {std::pair{VScroll1, &area_.VScroll1}, std::pair{HScroll1, &area_.HScroll1}}) {
    QSignalBlocker quiet(bar);
    bar->setRange(0, state->Max);
    bar->setSingleStep(state->SmallChange);
    bar->setValue(state->Value);
    bar->setProperty("Tag", QString::fromStdString(state->Tag));
  }
  // The frozen panes lie over the page picture, the corner over both, the
  // yellow notes over the page; the scroll bars and their covers lie over
  // all of them.
  for (QWidget* w : {phor, pver, pboth}) w->raise();
  PlaceNotes();
  for (QWidget* w : {static_cast<QWidget*>(VScroll1), static_cast<QWidget*>(HScroll1), tapaver,
                     TapaHor, tapita})
    w->raise();
  if (Shape->isVisible()) {
    Shape->raise();
    for (QWidget* w : {Label1, Label2, Label3}) w->raise();
  }
  dist16->move(Px(area_.dist16Left), (kMainToolbarPx - dist16->height()) / 2);
  if (!textxy->isHidden()) textxy->move(Px(area_.textxyLeft), 3);
  comboaddress->setFixedWidth(PxSize(area_.comboaddressWidth));
  Combosection->setFixedWidth(PxSize(area_.CombosectionWidth));
  Combotemplate->setFixedWidth(PxSize(area_.CombotemplateWidth));
}

void rpg_01::AnnouncePageMove(const PageMove& moved) {
  if (moved.Dx != 0 || moved.Dy != 0) emit PageMoved(moved.Dx, moved.Dy);
}

void rpg_01::Relayout(LayoutMode mode) {
  if (inLayout_) return;
  inLayout_ = true;
  const PageGeometry page = engine_.HasReport() ? engine_.Geometry() : PageGeometry{};
  WindowFacts facts = Facts();
  PageMove moved;
  RunLayout(facts, ctx_.bars, ctx_.ZoomFactor * page.PageLength, ctx_.ZoomFactor * page.PageWidth,
            mode, area_, moved);
  if (mode == LayoutMode::Resize) SetHScrollValue(facts, area_, 0, moved);
  ApplyArea();
  AnnouncePageMove(moved);
  inLayout_ = false;
}

void rpg_01::Form_Resize() {
  if (Shape->isVisible()) ShowStartPanel();  // kept at the right edge
  if (ctx_.options.FixedWindowSize == 1) {
    if (isMaximized()) {
      showNormal();
      return;
    }
    const WindowRect& g = ctx_.options.WindowGeometry;
    const QSize fixed(PxSize(g.Width - kFrameWidthTwips), PxSize(g.Height - kFrameHeightTwips));
    // Asked once: a window manager that keeps another size gets the layout anyway.
    if (!isMinimized() && fixed.width() > 0 && fixed.height() > 0 && size() != fixed &&
        !fixedSizeAsked_) {
      fixedSizeAsked_ = true;
      resize(fixed);
      return;
    }
    fixedSizeAsked_ = false;
  }
  Relayout(LayoutMode::Resize);
  StatusBar1->setVisible(ctx_.options.NoStatusBar != 1);
}

void rpg_01::LayoutMainWindow() { Relayout(LayoutMode::LayoutOnly); }

void rpg_01::UpdateScrollBars() {
  PageMove moved;
  kex::UpdateScrollBars(Facts(), ctx_.bars, area_, moved);
  ApplyArea();
  AnnouncePageMove(moved);
}

void rpg_01::HScroll1_Change() {
  PageMove moved;
  HScrollChange(Facts(), area_, moved);
  ApplyArea();
  p1->update();
  AnnouncePageMove(moved);
}

void rpg_01::VScroll1_Change() {
  PageMove moved;
  VScrollChange(Facts(), ctx_.bars, area_, moved);
  ApplyArea();
  p1->update();
  AnnouncePageMove(moved);
}

void rpg_01::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  Form_Resize();
}

void rpg_01::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange) Form_Resize();
}

// --- zoom -------------------------------------------------------------------

void rpg_01::FillZoomBox() {
  QSignalBlocker quiet(CSize);
  CSize->clear();
  CSize->setEditText("100 %");
  for (const std::string& item : ZoomBoxItems()) CSize->addItem(QString::fromStdString(item));
  CSize->setEditText(QString::fromStdString(ZoomBoxText(ctx_.ZoomFactor)));
}

double rpg_01::MeasuredTextRunWidth() const {
  const TextInputProfile& text = ctx_.files.settings.Profile(TextInputKind::Txt);
  QtSurface probe(kTwipsPerPixel, kTwipsPerPixel);
  probe.Font.name = text.FontName;
  probe.Font.size = ctx_.ZoomFactor * NumberFromText(text.FontSize);
  return probe.TextWidth(std::string(50, '='));
}

namespace {
bool PictureFits(double widthTwips, double heightTwips, double ratio) {
  double w = std::ceil(widthTwips / kTwipsPerPixel * ratio);
  double h = std::ceil(heightTwips / kTwipsPerPixel * ratio);
  return w <= kMaxPictureSidePx && h <= kMaxPictureSidePx && w * h <= kMaxPicturePixels;
}
}  // namespace

bool rpg_01::DrawPageAt(int32_t page) {
  if (!engine_.HasReport() || ending_) return false;
  const double ratio = devicePixelRatioF();
  if (!PictureFits(area_.p1.Width, area_.p1.Height, ratio)) return false;
  // The surface stays the page picture's: marks are painted on it as they are made.
  auto surface = std::make_unique<QtSurface>(area_.p1.Width, area_.p1.Height, 96, ratio);
  if (surface->Image().isNull()) return false;  // out of memory: nothing is drawn
  drawingSurface_ = surface.get();
  ++engineBusy_;
  const bool drawn = engine_.DrawPage(page, ctx_.ZoomFactor, *surface);
  --engineBusy_;
  drawingSurface_ = nullptr;
  if (!drawn) return false;
  KeepPageSurface(std::move(surface));
  PlaceColumnHandles();
  p1->SetLiveImage(&pageSurface_->Image());
  ShowLinks();
  StatusPanel1->setText(
      FromCp1252(PageStatusText(ctx_.language, engine_.CurrentPage(), engine_.PageCount())));
  FinishPageDisplay(0);
  return true;
}

bool rpg_01::DrawShownPage() { return DrawPageAt(std::max<int32_t>(1, engine_.CurrentPage())); }

void rpg_01::ShowLinks() {
  std::vector<LinkSpot> spots;
  for (const PageLink& link : engine_.PageLinks()) {
    LinkSpot spot;
    spot.Area = QRectF(link.Left / kTwipsPerPixel, link.Top / kTwipsPerPixel,
                       link.Width / kTwipsPerPixel, link.Height / kTwipsPerPixel);
    spot.Target = link.Target;
    if (link.Tooltip) spot.Tooltip = LinkTooltipText(link.Target);
    spots.push_back(std::move(spot));
  }
  // The panes show the page from its own top-left corner, as p1 does, so a
  // link keeps its place in every pane that shows it.
  phor->SetLinks(spots);
  pver->SetLinks(spots);
  pboth->SetLinks(spots);
  p1->SetLinks(std::move(spots));
}

// --- frozen panes and the end of every page display ---------------------------------

void rpg_01::HideFrozenPanes() {
  area_.phor.Visible = area_.pver.Visible = area_.pboth.Visible = false;
  phor->hide();
  pver->hide();
  pboth->hide();
}

void rpg_01::FinishPageDisplay(int flag) {
  const ReportWindowSettings report = engine_.WindowSettings();
  const double zoom = ctx_.ZoomFactor;
  auto homeScroll = [&] {
    if (flag != 0) return;
    const int pan = ctx_.flags.PanInProgress;
    ctx_.flags.PanInProgress = 0;
    SetScrollValues(0, 0);
    ctx_.flags.PanInProgress = pan;
  };
  auto fill = [&](PagePicture* pane, Box& box, double width, double height) {
    box.Width = std::max(0.0, width);
    box.Height = std::max(0.0, height);
    box.Visible = true;
    pane->SetImage(p1->Image());
  };
  if (FrozenRows > 0 && FrozenColumns > 0) {
    homeScroll();
    if (flag == 0) {
      area_.pboth.Left = area_.p1.Left;
      area_.pboth.Top = area_.p1.Top;
    }
    fill(pboth, area_.pboth, zoom * (FrozenColumns - report.LeftMargin),
         zoom * (FrozenRows - report.TopMargin));
  } else {
    area_.pboth.Visible = false;
  }
  if (FrozenRows > 0) {
    homeScroll();
    if (flag == 0) {
      area_.phor.Left = area_.p1.Left;
      area_.phor.Top = area_.p1.Top;
    }
    fill(phor, area_.phor, area_.p1.Width, zoom * (FrozenRows - report.TopMargin));
  } else {
    area_.phor.Visible = false;
  }
  if (FrozenColumns > 0) {
    homeScroll();
    if (flag == 0) {
      area_.pver.Left = area_.p1.Left;
      area_.pver.Top = area_.p1.Top;
    }
    fill(pver, area_.pver, zoom * (FrozenColumns - report.LeftMargin), area_.p1.Height);
  } else {
    area_.pver.Visible = false;
  }
  ApplyArea();
  // The commands the page queued run once it is shown.
  RunQueuedCommands();
}

void rpg_01::CommitFrozenBands(double rows, double columns) {
  FrozenRows = rows > 0 ? rows : 0;
  FrozenColumns = columns > 0 ? columns : 0;
  if (FrozenRows >= 1 || FrozenColumns >= 1) DrawCurrentPage();
}

namespace {
enum class FreezeKind { Rows, Columns, Both };
}

// Switching a kind of freezing on ends the freezing in force; its bands are
// then placed with the fix line on the page. Switching it off shows the
// page without panes.
static void ToggleFreeze(rpg_01& w, FreezeKind kind, int mainButton, int annotationButton,
                         std::initializer_list<int> mainOthers,
                         std::initializer_list<int> annotationOthers) {
  const bool on = w.Toolbar1Button(mainButton).Action->isChecked() ||
                  w.Toolbar5Button(annotationButton).Action->isChecked();
  w.FrozenRows = 0;
  w.FrozenColumns = 0;
  if (!on) {
    w.ShowFixLines(false, false);
    w.DrawCurrentPage();
    return;
  }
  for (int p : mainOthers) w.Toolbar1Button(p).Action->setChecked(false);
  for (int p : annotationOthers) w.Toolbar5Button(p).Action->setChecked(false);
  w.FinishPageDisplay(0);
  // The bands are placed with the pointer and put by a click on the page.
  w.ShowFixLines(kind != FreezeKind::Rows, kind != FreezeKind::Columns);
}

void rpg_01::ToggleFreezeRows() {
  HideFrozenPanes();
  ToggleFreeze(*this, FreezeKind::Rows, kFreezeRows1, kFreezeRows5, {kFreezeColumns1, kFreezeBoth1},
               {kFreezeColumns5, kFreezeBoth5});
}

void rpg_01::ToggleFreezeColumns() {
  HideFrozenPanes();
  ToggleFreeze(*this, FreezeKind::Columns, kFreezeColumns1, kFreezeColumns5,
               {kFreezeRows1, kFreezeBoth1}, {kFreezeRows5, kFreezeBoth5});
}

void rpg_01::ToggleFreezeRowsAndColumns() {
  HideFrozenPanes();
  ToggleFreeze(*this, FreezeKind::Both, kFreezeBoth1, kFreezeBoth5, {kFreezeColumns1, kFreezeRows1},
               {kFreezeColumns5, kFreezeRows5});
}

// --- zoom -----------------------------------------------------------------------------

void rpg_01::SizePictureAtZoom() {
  const bool report = engine_.HasReport();
  const PageGeometry page = report ? engine_.Geometry() : PageGeometry{};
  auto sizeAt = [&]() {
    std::optional<double> run;
    if (page.TextFitWidth > 0) run = MeasuredTextRunWidth();
    return PagePictureSize(page, ctx_.ZoomFactor, run);
  };
  PictureSize size = sizeAt();
  // A picture that cannot take the zoomed size falls back to 100 %.
  if (report && !PictureFits(size.Width, size.Height, devicePixelRatioF())) {
    boxes_.Show(ctx_.language(kZoomFailedMessage), ctx_.language(kViewerBoxTitle),
                BoxIcon::Critical, BoxButtons::Ok);
    ctx_.ZoomFactor = 1;
    size = sizeAt();
  }
  CSize->setEditText(QString::fromStdString(ZoomBoxText(ctx_.ZoomFactor)));
  StatusBar1->repaint();

  area_.p1.Visible = false;
  HideFrozenPanes();
  area_.p1.Width = size.Width;
  area_.p1.Height = size.Height;
  PageMove moved;
  WindowFacts facts = Facts();
  kex::UpdateScrollBars(facts, ctx_.bars, area_, moved);
  area_.VScroll1.Max = area_.HScroll1.Max = kScrollMax;
  PlacePictureAfterZoom(facts, ctx_.bars, area_);
  area_.p1.Visible = report;
  ApplyArea();
  AnnouncePageMove(moved);
}

void rpg_01::Lupas(int operation) {
  ctx_.flags.ExecEnabled = 0;
  busy_.SetBusy(false);
  const QString kept = StatusPanel1->text();
  if (ZoomAtEnd(ctx_.ZoomFactor, operation)) return;
  p1->Clear();
  phor->Clear();
  pver->Clear();
  pboth->Clear();
  busy_.SetBusy(true);
  if (auto next = ZoomStep(ctx_.ZoomFactor, operation)) {
    ctx_.ZoomFactor = *next;
    StatusPanel1->setText(FromCp1252(ZoomStatusText(ctx_.language, operation, *next)));
    StatusPanel1->repaint();
  }
  SizePictureAtZoom();
  DrawShownPage();
  StatusPanel1->setText(kept);
  StatusBar1->repaint();
  busy_.SetBusy(false);
}

void rpg_01::CSize_Click() {
  double zoom = ZoomFromBoxText(ToCp1252(CSize->currentText()));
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
  const bool vertical = area_.VScroll1.box.Visible && !VScroll1->isHidden();
  const bool horizontal = area_.HScroll1.box.Visible && !HScroll1->isHidden();
  const int v = area_.VScroll1.Value, h = area_.HScroll1.Value;
  const int vMax = area_.VScroll1.Max, hMax = area_.HScroll1.Max;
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
      SetScrollValues(vertical ? 0 : v, horizontal ? 0 : h);
      break;
    case Qt::Key_End:
      if (vertical) SetVScrollValue(vMax);
      break;
    case Qt::Key_Left:
      if (horizontal) SetScrollValues(v, std::max(h - 1, 0));
      break;
    case Qt::Key_Right:
      if (horizontal) SetScrollValues(v, std::min(h + 1, hMax));
      break;
    default:
      return;
  }
  if (!ending_) p1->setFocus();
}

bool rpg_01::eventFilter(QObject* watched, QEvent* event) {
  if (watched == StatusBar1 && event->type() == QEvent::MouseButtonDblClick) {
    StatusBar1_DblClick();
    return true;
  }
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
      double zoom = ZoomFromBoxText(ToCp1252(CSize->currentText()));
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

void rpg_01::FinishPageTurn() {
  const int pan = ctx_.flags.PanInProgress;
  ctx_.flags.PanInProgress = 0;
  area_.VScroll1.Value = 0;
  VScroll1_Change();
  if (area_.HScroll1.box.Visible) {
    area_.HScroll1.Value = 1;
    HScroll1_Change();
  }
  ctx_.flags.PanInProgress = pan;
  StatusPanel1->setText(FromCp1252(PageStatusText(ctx_.language, engine_.CurrentPage(), engine_.PageCount())));
}

void rpg_01::ShowPageTurn(int32_t page) {
  if (DrawPageAt(page)) FinishPageTurn();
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

void rpg_01::SizePicturePlain() {
  const PageGeometry page = engine_.Geometry();
  area_.p1.Height = ctx_.ZoomFactor * page.PageLength;
  area_.p1.Width = ctx_.ZoomFactor * page.PageWidth;
  ApplyArea();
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
  SizePicturePlain();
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
  const double ratio = devicePixelRatioF();
  if (!PictureFits(area_.p1.Width, area_.p1.Height, ratio)) return;
  auto surface = std::make_unique<QtSurface>(area_.p1.Width, area_.p1.Height, 96, ratio);
  if (surface->Image().isNull()) return;
  drawingSurface_ = surface.get();
  ++engineBusy_;
  const bool found = engine_.Find(ctx_.search.SearchText, ctx_.search.MatchCase == 1, mode,
                                  startBelow, returnPage, ctx_.ZoomFactor, *surface);
  --engineBusy_;
  drawingSurface_ = nullptr;
  // Shown also when nothing was found: the walk took the page's links, and
  // the page drawn again brings them back.
  KeepPageSurface(std::move(surface));
  PlaceColumnHandles();
  p1->SetLiveImage(&pageSurface_->Image());
  ShowLinks();
  if (found) SetScrollValues(0, 0);
  StatusPanel1->setText(
      FromCp1252(PageStatusText(ctx_.language, engine_.CurrentPage(), engine_.PageCount())));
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
  if (!ending_) p1->setFocus();
}

void rpg_01::SeedPrintOptions() {
  const ReportWindowSettings report = engine_.WindowSettings();
  PrintOptions& print = interpreter_->Print;
  print.Copies = report.Copies > 0 ? report.Copies : 1;
  print.PrintZoom = report.PrintZoom > 0 ? report.PrintZoom : 100;
  print.PrinterName = report.PrinterName;
}

void rpg_01::LoadReport(const std::string& file) {
  if (ending_) return;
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
  ++engineBusy_;
  LoadOutcome outcome = engine_.Load(ctx_.CurrentReportFile);
  --engineBusy_;
  busy_.SetBusy(false);

  if (outcome == LoadOutcome::Loaded) {
    HideStartPanel();
    const std::string options = Upper(engine_.ViewerOptions());
    if (!options.empty()) {
      ParseViewerOptions(options, ctx_.options, ctx_.bars, this);
      ApplyViewerOptions();
    }
    const ReportWindowSettings report = engine_.WindowSettings();
    HideFrozenPanes();
    FrozenRows = report.FrozenRows;
    FrozenColumns = report.FrozenColumns;
    SeedPrintOptions();
    ctx_.ZoomFactor = NearestZoomStep(engine_.Geometry().OpeningZoom);
    CSize->setEditText(QString::fromStdString(ZoomBoxText(ctx_.ZoomFactor)));
    setWindowTitle(FromCp1252(engine_.Title()));
    // Once more now the pages are counted: a one-page report has no paging.
    EnableReportButtons();
    area_.VScroll1.Value = area_.HScroll1.Value = 0;
    SizePictureAtZoom();
    // What the report asked for while it loaded runs before its first page
    // is shown, as it would have while loading.
    runningQueued_ = true;
    RunQueuedCommands();
    if (!ending_) DrawPageAt(1);
    runningQueued_ = false;
    if (!ending_ && isVisible()) p1->setFocus();
    return;
  }
  if (outcome == LoadOutcome::NoFile) {
    ctx_.CurrentReportFile = kNoReportFile;
    ResetCanvasForNoReport();
    p1->Clear();
    area_.p1.Visible = false;
    HideFrozenPanes();
    ApplyArea();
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
    SizePictureAtZoom();
    DrawShownPage();
  }
  runningQueued_ = true;
  RunQueuedCommands();
  runningQueued_ = false;
}

// --- start panel ----------------------------------------------------------------

void rpg_01::ShowStartPanel() {
  StartPanel panel = PlaceStartPanel(Facts(), ctx_.bars);
  const double top = AreaTopTwips();
  auto place = [&](QWidget* w, const Box& b) {
    w->setGeometry(Px(b.Left), Px(b.Top - top), PxSize(b.Width), PxSize(b.Height));
    w->show();
    w->raise();
  };
  Label1->setText(Text(ctx_, kStartOpen));
  Label2->setText(Text(ctx_, kStartHelp));
  Label3->setText(Text(ctx_, kStartExit));
  place(Shape, panel.Shape);
  place(Label1, panel.Label1);
  place(Label2, panel.Label2);
  place(Label3, panel.Label3);
}

void rpg_01::HideStartPanel() {
  for (QWidget* w : {static_cast<QWidget*>(Shape), static_cast<QWidget*>(Label1),
                     static_cast<QWidget*>(Label2), static_cast<QWidget*>(Label3)})
    w->hide();
}

bool rpg_01::StartPanelShown() const { return !Shape->isHidden(); }

void rpg_01::MarkStartLabel(ClickLabel* label) {
  if (label->Marked()) return;
  for (ClickLabel* l : {Label1, Label2, Label3}) l->SetMarked(l == label);
}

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

void rpg_01::StatusBar1_DblClick() {
  if (ctx_.options.DesignMode != 1 || !engine_.HasReport() || !pageSurface_) return;
  // Drawn on the page picture itself: the grid stays until the page is drawn again.
  QtSurface& surface = *pageSurface_;
  const double left = surface.ScaleLeft, top = surface.ScaleTop;
  const ReportWindowSettings report = engine_.WindowSettings();
  surface.ScaleLeft = report.LeftMargin;
  surface.ScaleTop = report.TopMargin;
  const PageGeometry page = engine_.Geometry();
  DrawDesignGrid(surface, {ctx_.ZoomFactor, engine_.LineSpacing(), page.PageLength, page.PageWidth,
                           engine_.Variables()});
  surface.ScaleLeft = left;
  surface.ScaleTop = top;
  p1->update();
}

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
  if (ending_) return true;
  // Changed marks are saved or given up first; Cancel keeps the viewer.
  if (!SettleChangedAnnotations(*this, ctx_.options, boxes_, ctx_.language)) return false;
  ending_ = true;
  reportCommands_.clear();
  RunExitRoutine(ctx_, boxes_);
  close();
  if (EndProgram) EndProgram();
  return true;
}

void rpg_01::closeEvent(QCloseEvent* event) {
  if (!ending_ && !Form_Terminate()) {
    event->ignore();
    return;
  }
  event->accept();
}

QString rpg_01::StatusText() const { return StatusPanel1->text(); }

}  // namespace kex
