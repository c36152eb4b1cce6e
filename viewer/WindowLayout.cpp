/*
 * Works out where the main window's controls stand and writes the results into a PageArea, without
 * touching a widget. RunLayout drives it: it places the bars and covers, sizes the page, lets
 * UpdateScrollBars decide which bars are needed, then has PlacePicture position the page. That
 * order matters, because the page's home position depends on which bars are visible. A bar's value
 * becomes a position as home minus step times value, the step being recomputed on each move.
 * PageMove adds up the shifts, so one total remains after several moves.
 */
#include "viewer/WindowLayout.h"

#include <algorithm>
#include <cstdio>

#include "common/Numbers.h"
#include "common/StartupOptions.h"
#include "common/TextFile.h"

namespace kex {
namespace {
// A negative size cannot be given to a control: that step is skipped.
void SetWidth(Box& box, double width) {
  if (width >= 0) box.Width = width;
}
void SetHeight(Box& box, double height) {
  if (height >= 0) box.Height = height;
}

// The client area the page really has, between the bars above and the
// status bar: the window's nominal frame is no room for it.
double AreaWidth(const WindowFacts& window) { return window.Width - kFrameWidthTwips; }
// A window 9525 high with 600 of bars and a status bar of 390 leaves 9525 - 525 - 990 = 8010 twips
// for the page.
double AreaHeight(const WindowFacts& window, const BarHeights& bars) {
  return window.Height - kFrameHeightTwips - (BarHeightSum(bars) + bars.StatusBarHeight);
}
}  // namespace

// These thicknesses are read by the layout but never set by it, so they must be in place before
// the first RunLayout.
PageArea::PageArea() {
  VScroll1.box.Width = kScrollBarSize;
  HScroll1.box.Height = kScrollBarSize;
  tapita.Width = kCornerCoverSize;
  tapita.Height = kCornerCoverSize;
}

// The inverse of AreaWidth: a client width of 10000 gives 10240, and AreaWidth takes the 240 off
// again. The other facts keep their defaults and are left for the caller to fill.
WindowFacts WindowOuterSize(double clientWidth, double clientHeight) {
  WindowFacts facts;
  facts.Width = clientWidth + kFrameWidthTwips;
  facts.Height = clientHeight + kFrameHeightTwips;
  return facts;
}

// The status bar is not part of the sum; callers that need its height add it themselves. The cast
// makes the whole addition run in double.
double BarHeightSum(const BarHeights& bars) {
  return static_cast<double>(bars.MainToolbarHeight) + bars.AnnotationBarHeight +
         bars.AddressBarHeight + bars.SectionBarHeight + bars.TemplateBarHeight;
}

std::string ScrollStepTag(double step) {
  return Upper(NumberWithDigits(static_cast<double>(static_cast<float>(step)), 7));
}

double ScrollStepFromTag(const std::string& tag) { return NumberFromText(tag); }

// A page 12240 wide in a window 10000 wide gives (12240 - 9500) / 200 = 13.7 twips a unit. At
// value 200 the page's right edge stands at window width - 500, just left of the vertical bar's
// room, which begins at width - 495.
double HScrollStep(const WindowFacts& window, const PageArea& area) {
  return (area.p1.Width - (window.Width - 500)) / area.HScroll1.Max;
}

// Counts from a page top at the bars. At the highest value the page's bottom edge stands at window
// height - status bar - 800, which is 20 twips above the room of the horizontal bar.
double VScrollStep(const WindowFacts& window, const BarHeights& bars, const PageArea& area) {
  const double bar = BarHeightSum(bars);
  return (area.p1.Height - (window.Height - (bar + bars.StatusBarHeight + 800))) / area.VScroll1.Max;
}

namespace {
// The step is read back from the tag, so the page moves by the rounded figure the tag holds and
// not by the unrounded quotient.
double HorizontalStep(const WindowFacts& window, PageArea& area) {
  area.HScroll1.Tag = ScrollStepTag(HScrollStep(window, area));
  return ScrollStepFromTag(area.HScroll1.Tag);
}

double VerticalStep(const WindowFacts& window, const BarHeights& bars, PageArea& area) {
  area.VScroll1.Tag = ScrollStepTag(VScrollStep(window, bars, area));
  return ScrollStepFromTag(area.VScroll1.Tag);
}

// A bar that is not needed scrolls nothing: its page stays at its home.
void PlaceHorizontally(const WindowFacts& window, PageArea& area, PageMove& moved) {
  // This also keeps HScrollStep from dividing by a Max of zero.
  if (area.HScroll1.Max <= 0) return;
  const double step = HorizontalStep(window, area);
  const double before = area.p1.Left;
  const double offset = area.HScroll1.Value == 0 ? 0 : step * area.HScroll1.Value;
  area.p1.Left = static_cast<float>(PictureHomeLeft(window, area) - offset);
  // Added and not assigned, since one layout can move the page twice: once when a bar's value is
  // reset and again in PlacePicture.
  moved.Dx += area.p1.Left - before;
}

void PlaceVertically(const WindowFacts& window, const BarHeights& bars, PageArea& area, PageMove& moved) {
  if (area.VScroll1.Max <= 0) return;
  const double step = VerticalStep(window, bars, area);
  const double before = area.p1.Top;
  const double offset = area.VScroll1.Value == 0 ? 0 : step * area.VScroll1.Value;
  area.p1.Top = static_cast<float>(PictureHomeTop(window, bars, area) - offset);
  moved.Dy += area.p1.Top - before;
}
}  // namespace

double PictureHomeTop(const WindowFacts& window, const BarHeights& bars, const PageArea& area) {
  const double bar = BarHeightSum(bars);
  const double free = window.Height - window.StatusBarControlHeight - bar;
  // A page the vertical bar scrolls starts at the bars, where its steps
  // count from; one that fits is centred, never down under the horizontal bar.
  const double shown = AreaHeight(window, bars) - (area.HScroll1.box.Visible ? area.HScroll1.box.Height : 0);
  if (area.p1.Height < free - 500 && area.p1.Height <= shown)
    return std::min(bar - 127.5 + (free - 255 - area.p1.Height) / 2, bar + shown - area.p1.Height);
  return bar;
}

// With 10000 twips of client width and a visible vertical bar of 255, a page 5745 wide stands at
// (9745 - 5745) / 2 = 2000. The result changes with the bar's visibility, so that must be settled
// first.
double PictureHomeLeft(const WindowFacts& window, const PageArea& area) {
  // Centred in what the vertical bar leaves of the client area, never under the bar.
  const double shown = AreaWidth(window) - (area.VScroll1.box.Visible ? area.VScroll1.box.Width : 0);
  return shown > area.p1.Width ? (shown - area.p1.Width) / 2 : 0;
}

void PlacePicture(const WindowFacts& window, const BarHeights& bars, PageArea& area, PageMove& moved) {
  PlaceVertically(window, bars, area, moved);
  PlaceHorizontally(window, area, moved);
}

// Call this after the page has been placed, since the panes take their position from it. With bars
// of 600 and a page top at -900, the rows band stays at 600 while the columns band goes to -900
// with the page.
void PlaceFrozenPanes(const BarHeights& bars, PageArea& area) {
  const double top = std::max<double>(area.p1.Top, BarHeightSum(bars));
  const double left = std::max<double>(area.p1.Left, 0);
  area.phor.Left = area.p1.Left;
  area.phor.Top = top;
  area.pver.Left = left;
  area.pver.Top = area.p1.Top;
  area.pboth.Left = left;
  area.pboth.Top = top;
}

void HScrollChange(const WindowFacts& window, PageArea& area, PageMove& moved) {
  // During a pan the new value stays stored in the bar, but the page is not moved by it.
  if (window.PanInProgress == 1) return;
  PlaceHorizontally(window, area, moved);
}

void VScrollChange(const WindowFacts& window, const BarHeights& bars, PageArea& area,
                   PageMove& moved) {
  if (window.PanInProgress == 1) return;
  PlaceVertically(window, bars, area, moved);
}

void SetHScrollValue(const WindowFacts& window, PageArea& area, int value, PageMove& moved) {
  if (area.HScroll1.Value == value) return;
  area.HScroll1.Value = value;
  HScrollChange(window, area, moved);
}

void SetVScrollValue(const WindowFacts& window, const BarHeights& bars, PageArea& area, int value,
                     PageMove& moved) {
  if (area.VScroll1.Value == value) return;
  area.VScroll1.Value = value;
  VScrollChange(window, bars, area, moved);
}

// Decides the vertical bar first, because the horizontal test needs to know how much width that
// bar takes. A bar that is not needed is hidden and its value reset to 0, which may move the page
// through the change handler.
void UpdateScrollBars(const WindowFacts& window, BarHeights& bars, PageArea& area,
                      PageMove& moved) {
  const double bar = BarHeightSum(bars);
  const double W = window.Width, H = window.Height;
  Box& v = area.VScroll1.box;
  Box& h = area.HScroll1.box;
  const double vw = v.Width;

  // A bar is needed when the page does not fit what the client area leaves
  // it, the other bar's room taken.
  const double areaWidth = AreaWidth(window), areaHeight = AreaHeight(window, bars);
  bool vNeeded = area.p1.Height > areaHeight;
  // A page too wide will bring the horizontal bar, which costs height. In an area 8000 high, a
  // page of 7900 fits alone but not in the 8000 - 255 = 7745 that remain.
  if (!vNeeded && area.p1.Width > areaWidth) vNeeded = area.p1.Height > areaHeight - h.Height;
  if (!vNeeded) {
    v.Visible = false;
    area.tapaver.Visible = false;
    SetVScrollValue(window, bars, area, 0, moved);
    bars.VScrollWidth = 0;
  } else {
    bars.VScrollWidth = static_cast<int32_t>(vw);
  }
  // VScrollWidth was set just above to 0 or to the bar's width, so this test uses the present
  // decision and not that of an earlier layout.
  const bool hNeeded = area.p1.Width > areaWidth - bars.VScrollWidth;
  if (!hNeeded) {
    h.Visible = false;
    area.TapaHor.Visible = false;
    SetHScrollValue(window, area, 0, moved);
  }
  if (hNeeded && !vNeeded) {
    SetWidth(h, W - (bars.VScrollWidth + 150) - vw / 2);
    area.TapaHor.Width = W;
  }
  if (vNeeded && !hNeeded) {
    SetHeight(v, H - (bars.StatusBarHeight + bar + 400 + vw / 2));
    area.tapaver.Height = H;
  }
  if (window.ScrollBarsHidden != 1) {
    if (vNeeded) v.Visible = area.tapaver.Visible = true;
    if (hNeeded) h.Visible = area.TapaHor.Visible = true;
    bars.VScrollWidth = static_cast<int32_t>(kScrollBarSize);
  }
  if (!(h.Visible && v.Visible)) {
    area.tapita.Visible = false;
    return;
  }
  // With both bars showing, each is shortened again to leave the corner to its cover; the sizes
  // set earlier are for a bar that stands alone.
  area.tapita.Visible = true;
  SetHeight(v, H - (bars.StatusBarHeight + bar + area.tapita.Height + 400 + vw / 2));
  area.tapaver.Height = H;
  SetWidth(h, W - (vw + 130) - vw / 2);
  area.TapaHor.Width = W;
}

void RunLayout(const WindowFacts& window, BarHeights& bars, double zoomedLength,
               double zoomedWidth, LayoutMode mode, PageArea& area, PageMove& moved) {
  const double bar = BarHeightSum(bars);
  const double W = window.Width, H = window.Height;
  Box& v = area.VScroll1.box;
  Box& h = area.HScroll1.box;
  const double vw = v.Width;

  area.textxyLeft = W - window.TextxyWidth - 400;
  area.dist16Left = window.Toolbar1Width - window.Dist16Width - 25;
  // In a window narrower than 1300 the combos keep their former width.
  if (W - 1300 >= 0) area.comboaddressWidth = W - 1300;
  area.CombosectionWidth = area.CombotemplateWidth = area.comboaddressWidth;
  v.Left = W - (vw + 120 + vw / 2);
  area.tapaver.Left = v.Left + vw;
  // UpdateScrollBars below hides this cover again when the page needs no vertical bar.
  if (mode == LayoutMode::Resize) area.tapaver.Visible = true;
  v.Top = bar + 1;
  area.tapaver.Top = v.Top;
  SetHeight(v, H - (bars.StatusBarHeight + bar + 660 + vw / 2));
  area.tapaver.Height = H;
  // Max must be above 0 before the page is placed, or the placing returns at once.
  area.VScroll1.Max = kScrollMax;
  // Uses the provisional height set above, and UpdateScrollBars does not move it later. With a
  // height of 9525, bars of 600 and a status bar of 390, the top is 601 + 7747.5 = 8348.5, so the
  // bar ends at 8603.5, inside the area's lower edge at 8610.
  h.Top = v.Top + v.Height;
  area.TapaHor.Top = h.Top + h.Height;
  SetWidth(h, W - 120 - 255 - vw / 2);
  area.TapaHor.Width = W;
  h.Left = area.TapaHor.Left = 1;
  area.HScroll1.Max = kScrollMax;
  area.tapita.Left = h.Left + h.Width - 10;
  area.tapita.Top = v.Top + v.Height;
  // The page gets its size before UpdateScrollBars, which compares it with the client area.
  SetHeight(area.p1, zoomedLength);
  SetWidth(area.p1, zoomedWidth);
  UpdateScrollBars(window, bars, area, moved);
  if (window.PanInProgress != 1) PlacePicture(window, bars, area, moved);
  area.ProgressbarTop = window.StatusBarTop + 100;
  area.VScroll1.SmallChange = 1;
}

StartPanel PlaceStartPanel(const WindowFacts& window, const BarHeights& bars) {
  StartPanel panel;
  panel.Shape = {window.Width - kStartPanelWidth - 400, 400 + BarHeightSum(bars), kStartPanelWidth,
                 kStartPanelHeight, true};
  // The label tops lie 400, 755 and 1110 twips below the panel's top; the last label ends at 1365,
  // inside the panel's 1500.
  panel.Label1 = {panel.Shape.Left + 200, panel.Shape.Top + 400, kStartLabelWidth,
                  kStartLabelHeight, true};
  panel.Label2 = panel.Label1;
  panel.Label2.Top = panel.Label1.Top + panel.Label1.Height + 100;
  panel.Label3 = panel.Label1;
  panel.Label3.Top = panel.Label2.Top + panel.Label2.Height + 100;
  return panel;
}

}  // namespace kex
