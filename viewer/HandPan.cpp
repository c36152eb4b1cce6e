/*
 * Moves the page picture with the pointer and keeps the scroll bars in step. PanPage handles one
 * pointer move, testing each axis on its own, and EndPan corrects the final place once the drag is
 * over. Both add what they shifted to the caller's PageMove, so it holds the sum over several
 * calls. Top and Left shrink as the page is pushed up or left.
 */
#include "viewer/HandPan.h"

#include <cmath>

#include "common/StartupOptions.h"

namespace kex {
namespace {

// The bar's value for the picture's place, as its change handler would
// place the picture for that value; left alone when it cannot be worked out.
void FollowVertical(const WindowFacts& w, const BarHeights& bars, PageArea& a) {
  ScrollBar& bar = a.VScroll1;
  if (bar.Max <= 0) return;
  const double top = BarHeightSum(bars);
  // Twips per bar unit: with bars of 1000, a status bar of 300, a window of 9000, a page of 12000
  // and Max 100, it is (12000 - 6900) / 100 = 51. A Top of -530 then gives value 30.
  const double step = (a.p1.Height - (w.Height - (top + bars.StatusBarHeight + 800))) / bar.Max;
  // A page no taller than the room gives a step of zero or less, and the bar stays as it is.
  if (!std::isfinite(step) || step <= 0) return;
  const double value = std::round((top - a.p1.Top) / step);
  if (value < 0 || value > bar.Max) return;
  bar.Tag = ScrollStepTag(step);
  bar.Value = static_cast<int>(value);
}

void FollowHorizontal(const WindowFacts& w, PageArea& a) {
  ScrollBar& bar = a.HScroll1;
  if (bar.Max <= 0) return;
  const double step = (a.p1.Width - (w.Width - 500)) / bar.Max;
  if (!std::isfinite(step) || step <= 0) return;
  const double value = std::round(-a.p1.Left / step);
  if (value < 0 || value > bar.Max) return;
  bar.Tag = ScrollStepTag(step);
  bar.Value = static_cast<int>(value);
}

}  // namespace

PanStep PanPage(const WindowFacts& w, const BarHeights& bars, PageArea& a, PanAnchor& anchor, double x,
                double y, PageMove& moved) {
  PanStep step;
  // The first move only sets the anchor, so the new place computed below equals the present one.
  if (anchor.DragActive == 0) {
    anchor.X = x;
    anchor.Y = y;
    anchor.DragActive = 1;
  }
  const double topLimit = BarHeightSum(bars) + kPanTopAllowance;
  const double bottomLimit = w.Height - (bars.StatusBarHeight + bars.HScrollHeight + kPanBottomAllowance);
  const double rightLimit = w.Width - (bars.VScrollWidth + kPanRightAllowance);

  // The pointer is measured on the picture itself, so the anchor stays fixed while the picture
  // moves: anchor 2000, pointer 2300 and Top -500 give -200.
  const double newTop = a.p1.Top + y - anchor.Y;
  if (newTop < topLimit && newTop + a.p1.Height >= bottomLimit) {
    moved.Dy += newTop - a.p1.Top;
    a.p1.Top = newTop;
    FollowVertical(w, bars, a);
    step.Moved = true;
  } else if (a.p1.Top < topLimit && a.p1.Top + a.p1.Height >= bottomLimit) {
    step.EndVertical = true;
  }

  const double newLeft = a.p1.Left + x - anchor.X;
  if (newLeft <= 0 && newLeft + a.p1.Width >= rightLimit) {
    moved.Dx += newLeft - a.p1.Left;
    a.p1.Left = newLeft;
    FollowHorizontal(w, a);
    step.Moved = true;
  } else if (a.p1.Left <= 0 && a.p1.Left + a.p1.Width >= rightLimit) {
    step.EndHorizontal = true;
  }
  return step;
}

void EndPan(const WindowFacts& w, const BarHeights& bars, PageArea& a, PanAnchor& anchor, PageMove& moved) {
  anchor.DragActive = 0;
  const double before = a.p1.Top, beforeLeft = a.p1.Left;
  const double bar = BarHeightSum(bars);
  const double topLimit = bar + kPanTopAllowance;
  const double bottomLimit = w.Height - (bars.StatusBarHeight + bars.HScrollHeight + kPanBottomAllowance);
  const double rightLimit = w.Width - (bars.VScrollWidth + kPanRightAllowance);
  // With a limit of 8000, a page of 12000 at -4200 ends at 7800 and is moved to -3900, 100 past
  // the limit. A short page may land below the top limit here, which the next line corrects, so
  // the order matters.
  if (a.p1.Top < topLimit && a.p1.Top + a.p1.Height < bottomLimit) a.p1.Top = bottomLimit - a.p1.Height + 100;
  if (a.p1.Top > topLimit) a.p1.Top = PictureHomeTop(w, bars, a);
  if (a.p1.Left < 0 && a.p1.Left + a.p1.Width < rightLimit) a.p1.Left = rightLimit - a.p1.Width + 100;
  if (a.p1.Left > 0) a.p1.Left = PictureHomeLeft(w, a);
  moved.Dy += a.p1.Top - before;
  moved.Dx += a.p1.Left - beforeLeft;
  FollowVertical(w, bars, a);
  FollowHorizontal(w, a);
}

}  // namespace kex
