/*
 * Holds the page area: it builds its widgets, keeps their places in `area_` and draws pages into
 * the picture they show. Scrolling, zooming and panning first change `area_` through the layout
 * functions, then ApplyArea carries it to the widgets, and then listeners hear how far the page
 * moved. A page is drawn on a new surface, which replaces the one before only when it is to be
 * shown; the pictures point at the surface's image and do not own it, so surfaces have to be
 * swapped and freed in the right order. Each page display ends in FinishPageDisplay, which places
 * the frozen panes and runs the commands the page queued.
 */
#include "viewer/PageView.h"

#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QStatusBar>
#include <QToolBar>
#include <algorithm>
#include <cmath>
#include <vector>

#include "common/Numbers.h"
#include "common/ViewerSettings.h"
#include "document/PageFit.h"
#include "platform/MessageBoxes.h"
#include "platform/qt/Encoding.h"
#include "platform/qt/QtSurface.h"
#include "viewer/DesignGrid.h"
#include "viewer/PageNavigation.h"
#include "viewer/PagePicture.h"
#include "viewer/ReportCommands.h"
#include "viewer/ReportEngine.h"
#include "viewer/HelpAndExit.h"
#include "viewer/ViewerContext.h"
#include "viewer/WindowBars.h"
#include "viewer/Zoom.h"

namespace kex {
namespace {
constexpr double kMaxPictureSidePx = 32767;
// 67,108,864 pixels, counted on the device and not in the window's logical pixels.
constexpr double kMaxPicturePixels = 64.0 * 1024 * 1024;

constexpr int kStartOpen = 359;
constexpr int kStartHelp = 360;
constexpr int kStartExit = 361;

const QColor kWindowColour(212, 208, 200);
const QColor kStartPanelColour(255, 255, 225);

// Raising a widget repaints it even where it already lies on top, and a
// scroll bar repaints at some cost: the widgets are raised, one after the
// other, only when they are not already the topmost ones in this order.
// Objects that are no widgets (the main window's geometry animations) come
// and go among the children and stack nothing.
void RaiseInOrder(const std::vector<QWidget*>& widgets) {
  // The list must not be empty, and its widgets must share one parent, since stacking is decided
  // among siblings.
  QWidget* parent = widgets.front()->parentWidget();
  const QObjectList& children = parent ? parent->children() : QObjectList();
  // Qt keeps the children from the bottom to the top, so both lists are walked from their ends.
  auto wanted = widgets.rbegin();
  for (auto child = children.rbegin(); child != children.rend() && wanted != widgets.rend(); ++child) {
    if (!(*child)->isWidgetType()) continue;
    if (*child != *wanted) break;
    ++wanted;
  }
  if (wanted == widgets.rend()) return;
  // Each raise goes to the very top, so the last widget in the list ends up above the others.
  for (QWidget* w : widgets) w->raise();
}

void Colour(QWidget* w, const QColor& c) {
  QPalette p = w->palette();
  p.setColor(QPalette::Window, c);
  w->setPalette(p);
  // Without this a plain child widget leaves its background unpainted and the palette colour has
  // no effect.
  w->setAutoFillBackground(true);
}
}  // namespace

bool PictureFits(double widthTwips, double heightTwips, double ratio) {
  // A high density screen multiplies both sides: 4000 by 5000 pixels are 20 million at a ratio of
  // 1 and fit, but 80 million at a ratio of 2 and do not.
  double w = std::ceil(widthTwips / kTwipsPerPixel * ratio);
  double h = std::ceil(heightTwips / kTwipsPerPixel * ratio);
  return w <= kMaxPictureSidePx && h <= kMaxPictureSidePx && w * h <= kMaxPicturePixels;
}

PageView::PageView(const WindowServices& services, WindowBars& bars, ReportCommands& commands)
    : services_(services), bars_(bars), commands_(commands) {
  Build();
  // The double click that draws the design grid arrives through this filter, so the status bar
  // must exist already.
  bars_.StatusBar1->installEventFilter(this);
}

PageView::~PageView() = default;

void PageView::Build() {
  QMainWindow& window = services_.window;
  PageAreaWidget = new QWidget(&window);
  PageAreaWidget->setObjectName("PageArea");
  Colour(PageAreaWidget, kWindowColour);
  // The window now owns the area, and the area owns the widgets made below; none of them is
  // deleted by hand.
  window.setCentralWidget(PageAreaWidget);

  auto picture = [&](const char* name) {
    auto* pic = new PagePicture(PageAreaWidget);
    pic->setObjectName(name);
    // Shown later by ApplyArea, when the matching box is marked visible.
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
      // The menu is looked up at the moment of the click, so it may be set after the page area is
      // built.
      if (bars_.contextmenu3) bars_.contextmenu3->popup(at);
    });
    // Links run as commands marked as the user's own click, unlike the start panel's commands,
    // which pass no origin.
    pic->OnLinkClicked = [this](const std::string& target) { commands_.Run(target, CommandOrigin::UserClick); };
  }

  auto bar = [&](Qt::Orientation o, const char* name) {
    auto* s = new QScrollBar(o, PageAreaWidget);
    s->setObjectName(name);
    // A starting range; ApplyArea sets it again from the layout's own maximum.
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
    // Stored first because the change handler reads the value from `area_`. This runs for moves
    // made on the bar itself; ApplyArea silences the bar while it sets it.
    area_.VScroll1.Value = value;
    VScroll1_Change();
  });
  connect(HScroll1, &QScrollBar::valueChanged, this, [this](int value) {
    area_.HScroll1.Value = value;
    HScroll1_Change();
  });
  // Dragging a thumb ends any pan left behind; the value change then moves the page.
  ViewerFlags& flags = services_.ctx.flags;
  connect(VScroll1, &QScrollBar::sliderMoved, this, [&flags] { flags.PanInProgress = 0; });
  connect(HScroll1, &QScrollBar::sliderMoved, this, [&flags] { flags.PanInProgress = 0; });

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
  // Comes after the bars and covers are built, because each picture is given the widgets that may
  // lie over it.
  for (PagePicture* pic : {p1, phor, pver, pboth}) pic->SetCovers({VScroll1, HScroll1, tapaver, TapaHor, tapita});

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
    // The panel goes before the command runs, so it does not stand over the dialog or the page.
    // Label3 leaves it up, since its command may not end in an exit.
    HideStartPanel();
    commands_.Run("ZULCMDLOADREPORT=");
  });
  connect(Label2, &ClickLabel::clicked, this, [this] {
    HideStartPanel();
    OpenHelpFile(services_.ctx, services_.boxes, &services_.window);
  });
  connect(Label3, &ClickLabel::clicked, this, [this] { commands_.Run("ZULCMDEXITVIEWER"); });
}

// --- layout and scrolling ---------------------------------------------------

WindowFacts PageView::Facts() const {
  // Read afresh for each layout step, as the sizes and the pan flag change between them.
  // Everything is turned into twips, the unit of the layout.
  const QMainWindow& w = services_.window;
  WindowFacts f = WindowOuterSize(w.width() * kTwipsPerPixel, w.height() * kTwipsPerPixel);
  // Taken from the fixed height and not from the widget, so the figures hold before the status bar
  // has been laid out.
  f.StatusBarControlHeight = kStatusBarPx * kTwipsPerPixel;
  f.StatusBarTop = (w.height() - kStatusBarPx) * kTwipsPerPixel;
  f.Toolbar1Width = bars_.Toolbar1->width() * kTwipsPerPixel;
  f.TextxyWidth = bars_.textxy->width() * kTwipsPerPixel;
  f.Dist16Width = bars_.dist16->width() * kTwipsPerPixel;
  f.ScrollBarsHidden = services_.ctx.options.NoScrollBars;
  f.PanInProgress = services_.ctx.flags.PanInProgress;
  return f;
}

void PageView::ApplyArea() {
  // Wherever the page went, the frozen bands go with it.
  PlaceFrozenPanes(services_.ctx.bars, area_);
  // The boxes count from above the page area, while the widgets are its children; a box whose top
  // equals the area's top is placed at 0.
  const double top = bars_.AreaTopTwips();
  auto place = [&](QWidget* w, const Box& b) {
    w->setGeometry(Pixels(b.Left), Pixels(b.Top - top), PixelExtent(b.Width), PixelExtent(b.Height));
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
    // Otherwise setRange and setValue would send valueChanged, and the handler would come back
    // into this method.
    QSignalBlocker quiet(bar);
    // The range goes first, because setValue cuts to the range in force: 80 set against an old
    // maximum of 50 would become 50.
    bar->setRange(0, state->Max);
    bar->setSingleStep(state->SmallChange);
    bar->setValue(state->Value);
    bar->setProperty("Tag", QString::fromStdString(state->Tag));
  }
  // Called before the stacking below, so widgets the listener raises over the page still end up
  // under the panes and bars.
  if (OnPagePlaced) OnPagePlaced();
  // The frozen panes lie over the page picture, the corner over both, the
  // yellow notes over the page; the scroll bars and their covers lie over
  // all of them.
  std::vector<QWidget*> order{phor, pver, pboth, VScroll1, HScroll1, tapaver, TapaHor, tapita};
  // The start panel, while it is up, lies over all the rest, its labels above its frame.
  if (Shape->isVisible()) order.insert(order.end(), {Shape, Label1, Label2, Label3});
  RaiseInOrder(order);
  bars_.Place(area_);
}

void PageView::AnnouncePageMove(const PageMove& moved) {
  // Callers come here after ApplyArea, so a listener finds the widgets in their new places. A step
  // that moved nothing is not announced.
  if ((moved.Dx != 0 || moved.Dy != 0) && OnPageMoved) OnPageMoved(moved);
}

void PageView::Relayout(LayoutMode mode) {
  // Placing the widgets can bring about another layout request; it is dropped while this one is
  // under way.
  if (inLayout_) return;
  inLayout_ = true;
  ReportEngine& engine = services_.engine;
  ViewerContext& ctx = services_.ctx;
  // Without a report a default geometry stands in, so the window can still be laid out.
  const PageGeometry page = engine.HasReport() ? engine.Geometry() : PageGeometry{};
  WindowFacts facts = Facts();
  PageMove moved;
  RunLayout(facts, ctx.bars, ctx.ZoomFactor * page.PageLength, ctx.ZoomFactor * page.PageWidth, mode,
            area_, moved);
  // A resize takes the page back to its left edge. The same `moved` goes through both steps, so
  // listeners are told once.
  if (mode == LayoutMode::Resize) SetHScrollValue(facts, area_, 0, moved);
  ApplyArea();
  AnnouncePageMove(moved);
  inLayout_ = false;
}

void PageView::UpdateScrollBars() {
  PageMove moved;
  // The namespace is needed: inside the class the plain name finds this method, which takes no
  // arguments. The same holds for SetVScrollValue below.
  kex::UpdateScrollBars(Facts(), services_.ctx.bars, area_, moved);
  ApplyArea();
  AnnouncePageMove(moved);
}

void PageView::HScroll1_Change() {
  PageMove moved;
  HScrollChange(Facts(), area_, moved);
  ApplyArea();
  // Asked for after ApplyArea, when the picture and the widgets over it are in their new places.
  p1->UpdateUncovered();
  AnnouncePageMove(moved);
}

void PageView::VScroll1_Change() {
  PageMove moved;
  VScrollChange(Facts(), services_.ctx.bars, area_, moved);
  ApplyArea();
  p1->UpdateUncovered();
  AnnouncePageMove(moved);
}

void PageView::SetScrollValues(int vertical, int horizontal) {
  PageMove moved;
  // One set of facts serves both directions, and the widgets are placed once at the end, so no
  // half moved page is shown.
  const WindowFacts facts = Facts();
  kex::SetVScrollValue(facts, services_.ctx.bars, area_, vertical, moved);
  SetHScrollValue(facts, area_, horizontal, moved);
  ApplyArea();
  AnnouncePageMove(moved);
}

void PageView::SetVScrollValue(int32_t value) {
  PageMove moved;
  kex::SetVScrollValue(Facts(), services_.ctx.bars, area_, value, moved);
  ApplyArea();
  AnnouncePageMove(moved);
}

double PageView::ScrollStep(Qt::Orientation bar) const {
  const WindowFacts facts = Facts();
  // How far the page moves, in twips, for one unit of the bar; the wheel divides its distance by
  // this.
  return bar == Qt::Vertical ? VScrollStep(facts, services_.ctx.bars, area_) : HScrollStep(facts, area_);
}

// The layout state carries the step as text in the bar's tag. The widget's own copy follows at the
// next ApplyArea.
void PageView::SetVScrollStep(double step) { area_.VScroll1.Tag = ScrollStepTag(step); }

void PageView::SetPageTop(double top) {
  // Moves the picture alone: the bar keeps its value and no listener is told.
  area_.p1.Top = top;
  ApplyArea();
}

// Changes the stored values only; the bars follow at the next ApplyArea, and the page is not moved
// from here.
void PageView::ResetScrollValues() { area_.VScroll1.Value = area_.HScroll1.Value = 0; }

void PageView::ShowTopOfPage() {
  ViewerFlags& flags = services_.ctx.flags;
  const int pan = flags.PanInProgress;
  // The layout is told of a pan through Facts, so the flag is taken down for these two moves and
  // put back afterwards.
  flags.PanInProgress = 0;
  area_.VScroll1.Value = 0;
  // Called by hand because a bar already at 0 would send no change, and the page would stay where
  // it was.
  VScroll1_Change();
  if (area_.HScroll1.box.Visible) {
    area_.HScroll1.Value = 1;
    HScroll1_Change();
  }
  flags.PanInProgress = pan;
}

void PageView::ShowPlace(double left, double top, double width, double height) {
  const WindowFacts facts = Facts();
  // The value of a bar that shows [from, from + size) of the picture's
  // `length` when `shown` of it fits the page area; `value` when it does.
  auto valueFor = [](const ScrollBar& bar, double step, double length, double from, double size, int value) {
    // A bar that is not shown, or has no way to go, keeps its value; this also protects the
    // division below.
    if (!bar.box.Visible || bar.Max <= 0 || step <= 0) return value;
    // The bar's whole way is the part that does not fit, so the rest of the length is what is seen
    // at once.
    const double shown = length - step * bar.Max;
    const double at = value * step;
    // A place that is wholly in sight does not move the page.
    if (from >= at && from + size <= at + shown) return value;
    // Puts the place a third of the way into view. With a length of 20000, a step of 100 and a
    // maximum of 120, 8000 is seen at once; a place at 10000 gives 73, so the view runs from 7300
    // to 15300.
    const double wanted = std::floor((from - shown / 3) / step);
    return static_cast<int>(std::clamp(wanted, 0.0, static_cast<double>(bar.Max)));
  };
  const int vertical = valueFor(area_.VScroll1, VScrollStep(facts, services_.ctx.bars, area_), area_.p1.Height, top,
                                height, area_.VScroll1.Value);
  const int horizontal =
      valueFor(area_.HScroll1, HScrollStep(facts, area_), area_.p1.Width, left, width, area_.HScroll1.Value);
  if (vertical != area_.VScroll1.Value || horizontal != area_.HScroll1.Value) SetScrollValues(vertical, horizontal);
}

void PageView::HideScrollBars() {
  for (QWidget* w : {static_cast<QWidget*>(VScroll1), static_cast<QWidget*>(HScroll1), tapaver, TapaHor})
    w->hide();
  // The stored flags go too, or the next ApplyArea would show the widgets again.
  area_.VScroll1.box.Visible = area_.HScroll1.box.Visible = false;
  area_.tapaver.Visible = area_.TapaHor.Visible = false;
}

// --- the picture's size ---------------------------------------------------------

double PageView::MeasuredTextRunWidth() const {
  const ViewerContext& ctx = services_.ctx;
  const TextInputProfile& text = ctx.files.settings.Profile(TextInputKind::Txt);
  // A surface of one pixel is enough, since text is only measured on it and not drawn.
  QtSurface probe(kTwipsPerPixel, kTwipsPerPixel);
  probe.Font.name = text.FontName;
  probe.Font.size = ctx.ZoomFactor * NumberFromText(text.FontSize);
  // The font size already includes the zoom, so the width holds for the zoom in force and has to
  // be measured again when that changes.
  return probe.TextWidth(std::string(50, '='));
}

void PageView::SizePictureAtZoom() {
  ReportEngine& engine = services_.engine;
  ViewerContext& ctx = services_.ctx;
  const bool report = engine.HasReport();
  const PageGeometry page = report ? engine.Geometry() : PageGeometry{};
  auto sizeAt = [&]() {
    std::optional<double> run;
    // Measured only for pages that fit their width to text. It is done inside the lambda so that
    // the second call, after a fall back to 100 %, measures at the new zoom.
    if (page.TextFitWidth > 0) run = MeasuredTextRunWidth();
    return PagePictureSize(page, ctx.ZoomFactor, run);
  };
  PictureSize size = sizeAt();
  // A picture that cannot take the zoomed size falls back to 100 %.
  if (report && !PictureFits(size.Width, size.Height, services_.window.devicePixelRatioF())) {
    services_.boxes.Show(ctx.language(kZoomFailedMessage), ctx.language(kViewerBoxTitle), BoxIcon::Critical,
                         BoxButtons::Ok);
    // Written to the shared context, so the zoom box, the drawing and later zoom steps all start
    // from 1. The size is not tested again here; DrawOnPicture refuses a picture that is still too
    // large.
    ctx.ZoomFactor = 1;
    size = sizeAt();
  }
  bars_.ShowZoom(ctx.ZoomFactor);
  bars_.StatusBar1->repaint();

  PlacePage(size.Width, size.Height, report);
}

void PageView::PlacePage(double width, double height, bool visible) {
  area_.p1.Visible = false;
  // The panes belong to the old size; FinishPageDisplay brings them back once the page is drawn.
  HideFrozenPanes();
  area_.p1.Width = width;
  area_.p1.Height = height;
  PageMove moved;
  WindowFacts facts = Facts();
  kex::UpdateScrollBars(facts, services_.ctx.bars, area_, moved);
  // Set between the two layout steps, so the picture is placed against the full range of the bars.
  area_.VScroll1.Max = area_.HScroll1.Max = kScrollMax;
  PlacePicture(facts, services_.ctx.bars, area_, moved);
  area_.p1.Visible = visible;
  ApplyArea();
  AnnouncePageMove(moved);
}

Surface* PageView::BeginFirstLook(double width, double height) {
  firstLook_.reset();
  const double ratio = services_.window.devicePixelRatioF();
  // Null is returned when the picture would be too large or, below, when there is no memory for
  // it. In both cases the page area keeps its layout.
  if (!PictureFits(width, height, ratio)) return nullptr;
  auto surface = std::make_unique<QtSurface>(width, height, 96, ratio);
  if (!surface->HasImage()) return nullptr;
  PlacePage(width, height, true);
  // The view keeps the surface and the caller only borrows it, until the next first look, a page
  // drawn in its place, or the page being hidden or dropped.
  firstLook_ = std::move(surface);
  return firstLook_.get();
}

void PageView::FirstLookDrawn() {
  if (!firstLook_) return;
  // The page before and its links go; the marks come with the page drawn
  // once the pages are counted.
  p1->SetLiveImage(&firstLook_->Image());
  p1->SetLinks({});
  // Painted at once instead of waiting for the event loop, so the first look is seen while the
  // work goes on.
  p1->repaint();
}

void PageView::SizePicturePlain() {
  const PageGeometry page = services_.engine.Geometry();
  // The page's size times the zoom, without the text measuring of SizePictureAtZoom and without
  // working out the scroll bars anew. It asks the engine for its geometry, so a report must be
  // loaded.
  area_.p1.Height = services_.ctx.ZoomFactor * page.PageLength;
  area_.p1.Width = services_.ctx.ZoomFactor * page.PageWidth;
  ApplyArea();
}

void PageView::ClearPictures() {
  for (PagePicture* picture : {p1, phor, pver, pboth}) picture->Clear();
}

void PageView::HidePage() {
  // Cleared before the first look is freed, as p1 may be showing that surface's image.
  p1->Clear();
  firstLook_.reset();
  area_.p1.Visible = false;
  HideFrozenPanes();
  ApplyArea();
}

// --- drawing the page -------------------------------------------------------------

std::optional<bool> PageView::DrawOnPicture(const std::function<bool(Surface&)>& draw, bool showAnyway) {
  const double ratio = services_.window.devicePixelRatioF();
  // No value means that no picture could be made, false that the drawing was refused and the old
  // page stays; otherwise the new surface is shown, and the result tells what `draw` returned.
  if (!PictureFits(area_.p1.Width, area_.p1.Height, ratio)) return std::nullopt;
  // The surface stays the page picture's: marks are painted on it as they are made.
  auto surface = std::make_unique<QtSurface>(area_.p1.Width, area_.p1.Height, 96, ratio, std::move(spareImage_));
  // The image was moved out above; this leaves a plainly empty one in its place.
  spareImage_ = QImage();
  if (!surface->HasImage()) return std::nullopt;  // out of memory: nothing is drawn
  // While the engine draws, ShownSurface answers with this surface, so positions are converted by
  // the new page's scale and not the old one's.
  drawingSurface_ = surface.get();
  bool drawn = false;
  {
    // Marks the engine as busy for the drawing alone; the block ends before the page is shown.
    ReportCommands::EngineBusy busy(commands_);
    drawn = draw(*surface);
  }
  drawingSurface_ = nullptr;
  if (!drawn && !showAnyway) {
    // The unused image is kept for the next drawing, and the pictures go on showing the page they
    // had.
    spareImage_ = surface->TakeImage();
    return false;
  }
  KeepPageSurface(std::move(surface));
  p1->SetLiveImage(&pageSurface_->Image());
  // Freed only now, after p1 has been turned to the new image.
  firstLook_.reset();
  ShowLinks();
  return drawn;
}

bool PageView::DrawPageAt(int32_t page) {
  // A report half loaded has no page to draw yet: the load draws its first.
  if (services_.ctx.flags.Loading > 0) return false;
  ReportEngine& engine = services_.engine;
  // Checked here so that callers may ask for a page at any time; false means that nothing was
  // drawn.
  if (!engine.HasReport() || commands_.Ending()) return false;
  const double zoom = services_.ctx.ZoomFactor;
  // Both kinds of failure, no picture and a refused drawing, count as not drawn.
  if (!DrawOnPicture([&](Surface& s) { return engine.DrawPage(page, zoom, s); }, false).value_or(false))
    return false;
  ShowPageStatus();
  // Comes last because it runs the page's queued commands, which may themselves change what is
  // shown.
  FinishPageDisplay(0);
  return true;
}

// Falls back to page 1 when no page is current yet; DrawCurrentPage draws nothing in that case.
bool PageView::DrawShownPage() { return DrawPageAt(std::max<int32_t>(1, services_.engine.CurrentPage())); }

void PageView::DrawCurrentPage() {
  ReportEngine& engine = services_.engine;
  if (engine.HasReport() && engine.CurrentPage() >= 1) DrawPageAt(engine.CurrentPage());
}

void PageView::ShowPageStatus() {
  ReportEngine& engine = services_.engine;
  std::string status = PageStatusText(services_.ctx.language, engine.CurrentPage(), engine.PageCount());
  // What the page's edge cuts, or what was left out to make room for its
  // lines: the first in the status, all of them in the list the bar opens.
  size_t notes = 0;
  // Without a session the status has no notes and the count shown is 0.
  if (const ReportSession* session = engine.Session()) {
    status += paging::PageFitStatus(*session, engine.CurrentPage());
    notes = paging::PageFitNotes(*session, engine.CurrentPage()).size();
  }
  bars_.StatusPanel1->setText(FromCp1252(status));
  bars_.ShowPageNotesCount(notes);
  if (OnPageShown) OnPageShown();
}

void PageView::KeepPageSurface(std::unique_ptr<QtSurface> surface) {
  // The panes never show a surface that is gone, nor the page before.
  for (PagePicture* pane : {phor, pver, pboth}) pane->SetLiveImage(&surface->Image());
  // The page before lends its picture to the next page drawn.
  if (pageSurface_) spareImage_ = pageSurface_->TakeImage();
  // Moving the pointer does not move the surface itself, so the image addresses given to the panes
  // above stay good. The old surface is freed here, which is why the panes were turned away from
  // it first.
  pageSurface_ = std::move(surface);
  if (OnSurfaceKept) OnSurfaceKept();
}

void PageView::DropPageSurface() {
  // The pictures let go of the images before the surfaces that own them are freed.
  for (PagePicture* picture : {p1, phor, pver, pboth}) picture->Clear();
  pageSurface_.reset();
  firstLook_.reset();
  spareImage_ = QImage();
}

const Surface* PageView::ShownSurface() const {
  // The surface being drawn comes before the finished one. The result is null before the first
  // page and after DropPageSurface.
  if (drawingSurface_) return drawingSurface_;
  return pageSurface_.get();
}

QPointF PageView::PageUnits(QPointF pixels) const {
  const Surface* s = ShownSurface();
  // With 15 twips to a pixel and a ScaleLeft of 720, pixel 10 lies at 870 in page units;
  // PagePixels takes 870 back to 10. Without a surface the origin counts as 0.
  return {pixels.x() * kTwipsPerPixel + (s ? s->ScaleLeft : 0), pixels.y() * kTwipsPerPixel + (s ? s->ScaleTop : 0)};
}

QPointF PageView::PagePixels(double x, double y) const {
  const Surface* s = ShownSurface();
  return {(x - (s ? s->ScaleLeft : 0)) / kTwipsPerPixel, (y - (s ? s->ScaleTop : 0)) / kTwipsPerPixel};
}

void PageView::ShowLinks() {
  std::vector<LinkSpot> spots;
  for (const PageLink& link : services_.engine.PageLinks()) {
    LinkSpot spot;
    // The engine gives links in twips; the pictures want them in pixels.
    spot.Area = QRectF(link.Left / kTwipsPerPixel, link.Top / kTwipsPerPixel, link.Width / kTwipsPerPixel,
                       link.Height / kTwipsPerPixel);
    spot.Target = link.Target;
    if (link.Tooltip) spot.Tooltip = LinkTooltipText(link.Target);
    spots.push_back(std::move(spot));
  }
  // The panes show the page from its own top-left corner, as p1 does, so a
  // link keeps its place in every pane that shows it.
  phor->SetLinks(spots);
  pver->SetLinks(spots);
  pboth->SetLinks(spots);
  // Has to be the last of the four, as it moves the list away instead of copying it.
  p1->SetLinks(std::move(spots));
}

// --- frozen panes and the end of every page display ---------------------------------

void PageView::HideFrozenPanes() {
  // Flags and widgets are both changed, so the panes vanish at once and the next ApplyArea does
  // not bring them back.
  area_.phor.Visible = area_.pver.Visible = area_.pboth.Visible = false;
  phor->hide();
  pver->hide();
  pboth->hide();
}

void PageView::FinishPageDisplay(int flag) {
  const ReportWindowSettings report = services_.engine.WindowSettings();
  const double zoom = services_.ctx.ZoomFactor;
  ViewerFlags& flags = services_.ctx.flags;
  // With frozen bands a page drawn with flag 0 starts at its top left corner, where the bands and
  // the page line up. The pan flag is taken down for the move, as in ShowTopOfPage.
  if (flag == 0 && (FrozenRows > 0 || FrozenColumns > 0)) {
    const int pan = flags.PanInProgress;
    flags.PanInProgress = 0;
    SetScrollValues(0, 0);
    flags.PanInProgress = pan;
  }
  auto fill = [&](PagePicture* pane, Box& box, double width, double height) {
    // A freeze position that lies before the margin gives an empty pane and not a negative size.
    box.Width = std::max(0.0, width);
    box.Height = std::max(0.0, height);
    box.Visible = true;
    // The pane shows the page surface itself, marks painted later included.
    if (pageSurface_) pane->SetLiveImage(&pageSurface_->Image());
  };
  if (FrozenRows > 0 && FrozenColumns > 0) {
    // Positions count from the paper's edge and the picture from the margin: columns frozen at
    // 3000 with a margin of 500 give a pane of 3750 at a zoom of 1.5.
    fill(pboth, area_.pboth, zoom * (FrozenColumns - report.LeftMargin), zoom * (FrozenRows - report.TopMargin));
  } else {
    area_.pboth.Visible = false;
  }
  if (FrozenRows > 0) {
    // The band across the top is as wide as the page, and the one down the side below is as high
    // as the page.
    fill(phor, area_.phor, area_.p1.Width, zoom * (FrozenRows - report.TopMargin));
  } else {
    area_.phor.Visible = false;
  }
  if (FrozenColumns > 0) {
    fill(pver, area_.pver, zoom * (FrozenColumns - report.LeftMargin), area_.p1.Height);
  } else {
    area_.pver.Visible = false;
  }
  // This also puts the panes in position, after their sizes and flags are settled.
  ApplyArea();
  // The commands the page queued run once it is shown.
  commands_.RunQueued();
}

// --- the hand tool ----------------------------------------------------------------

void PageView::Pan(QPointF px, const QCursor& pointer) {
  // Set before Facts is called, because the layout step below reads the flag from there.
  services_.ctx.flags.PanInProgress = 1;
  p1->SetPagePointer(pointer);
  PageMove moved;
  const PanStep step = PanPage(Facts(), services_.ctx.bars, area_, pan_, px.x() * kTwipsPerPixel,
                               px.y() * kTwipsPerPixel, moved);
  if (step.Moved && OnPanned) OnPanned();
  ApplyArea();
  AnnouncePageMove(moved);
  // At an edge the drag ends; the next move with the button anchors afresh.
  if (step.EndVertical || step.EndHorizontal) EndPageDrag();
}

void PageView::EndPageDrag() {
  PageMove moved;
  // Runs while the flag is still up, so the facts it gets describe a pan; the flag comes down
  // before the widgets are placed.
  EndPan(Facts(), services_.ctx.bars, area_, pan_, moved);
  services_.ctx.flags.PanInProgress = 0;
  p1->SetPagePointer(Qt::ArrowCursor);
  ApplyArea();
  AnnouncePageMove(moved);
}

void PageView::PointerFree() {
  if (services_.ctx.flags.PanInProgress == 1) EndPageDrag();
  // Cleared in either case, so a drag that was marked but has not panned the page is forgotten
  // too.
  pan_.DragActive = 0;
}

// --- start panel ----------------------------------------------------------------

void PageView::ShowStartPanel() {
  const ViewerContext& ctx = services_.ctx;
  StartPanel panel = PlaceStartPanel(Facts(), ctx.bars);
  const double top = bars_.AreaTopTwips();
  auto place = [&](QWidget* w, const Box& b) {
    w->setGeometry(Pixels(b.Left), Pixels(b.Top - top), PixelExtent(b.Width), PixelExtent(b.Height));
    w->show();
    w->raise();
  };
  Label1->setText(FromCp1252(ctx.language(kStartOpen)));
  Label2->setText(FromCp1252(ctx.language(kStartHelp)));
  Label3->setText(FromCp1252(ctx.language(kStartExit)));
  // The frame goes first: each widget is raised as it is placed, so the labels end up above it.
  place(Shape, panel.Shape);
  place(Label1, panel.Label1);
  place(Label2, panel.Label2);
  place(Label3, panel.Label3);
}

void PageView::HideStartPanel() {
  for (QWidget* w : {static_cast<QWidget*>(Shape), static_cast<QWidget*>(Label1),
                     static_cast<QWidget*>(Label2), static_cast<QWidget*>(Label3)})
    w->hide();
}

// Asks whether the panel was hidden on purpose, so the answer holds even while the window itself
// is not on the screen.
bool PageView::StartPanelShown() const { return !Shape->isHidden(); }

void PageView::MarkStartLabel(ClickLabel* label) {
  // Hovering over a label that is already marked changes nothing; otherwise marking one takes the
  // mark off the other two.
  if (label->Marked()) return;
  for (ClickLabel* l : {Label1, Label2, Label3}) l->SetMarked(l == label);
}

// --- the design grid --------------------------------------------------------------

void PageView::StatusBar1_DblClick() {
  ReportEngine& engine = services_.engine;
  // The grid needs the design mode, a report and a page already drawn; without any one of them the
  // double click does nothing.
  if (services_.ctx.options.DesignMode != 1 || !engine.HasReport() || !pageSurface_) return;
  // Drawn on the page picture itself: the grid stays until the page is drawn again.
  QtSurface& surface = *pageSurface_;
  const double left = surface.ScaleLeft, top = surface.ScaleTop;
  const ReportWindowSettings report = engine.WindowSettings();
  // For the grid the surface's origin is moved to the margins at the zoom in force.
  surface.ScaleLeft = services_.ctx.ZoomFactor * report.LeftMargin;
  surface.ScaleTop = services_.ctx.ZoomFactor * report.TopMargin;
  const PageGeometry page = engine.Geometry();
  DrawDesignGrid(surface, {services_.ctx.ZoomFactor, engine.LineSpacing(), page.PageLength, page.PageWidth,
                           engine.Variables()});
  // Put back because PageUnits and PagePixels read the same two values; left changed, clicks and
  // marks would be off by the difference.
  surface.ScaleLeft = left;
  surface.ScaleTop = top;
  p1->UpdateUncovered();
}

bool PageView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == bars_.StatusBar1 && event->type() == QEvent::MouseButtonDblClick) {
    StatusBar1_DblClick();
    // The double click ends here and is not passed on to the status bar.
    return true;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace kex
