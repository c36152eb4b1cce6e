/*
 * Fills highlighter bands on a surface, either whole, with each band's mark held in the layout
 * while it is drawn, or cut to one box, where no mark is set.
 */
#include "interp/MarkerBands.h"

#include <algorithm>

#include "platform/Surface.h"

namespace kex {

namespace {

// Each band clipped to the box; the pen stays where it was.
void Lay(const std::vector<MarkerBand>& bands, Surface& page, double left, double top, double right, double bottom) {
  if (bands.empty()) return;
  const double x = page.CurrentX, y = page.CurrentY;
  for (const MarkerBand& band : bands) {
    const double l = std::max(band.Left, left), r = std::min(band.Right, right);
    const double t = std::max(band.Top, top), b = std::min(band.Bottom, bottom);
    // Bands that miss or only touch the box draw nothing: a band 10..20 against a box 20..30 gives
    // l = r = 20.
    if (l < r && t < b) page.FilledBox(l, t, r, b, band.Colour);
  }
  page.CurrentX = x;
  page.CurrentY = y;
}

}  // namespace

void LayMarkerBands(InterpreterContext& ctx, Surface& page) {
  for (const MarkerBand& band : ctx.MarkerBands) {
    const double x = page.CurrentX, y = page.CurrentY;
    // Bound to MarkDrawn itself, so the mark returns to 0 as each turn ends, even if FilledBox
    // throws.
    struct Drawing {
      int32_t& mark;
      ~Drawing() { mark = 0; }
    } drawing{ctx.Layout.MarkDrawn = band.Mark};
    page.FilledBox(band.Left, band.Top, band.Right, band.Bottom, band.Colour);
    page.CurrentX = x;
    page.CurrentY = y;
  }
}

void LayMarkerBandsOver(const InterpreterContext& ctx, double x1, double y1, double x2, double y2) {
  // The corners may come in any order; Lay needs left below right and top below bottom.
  Lay(ctx.MarkerBands, *ctx.Page, std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2));
}

}  // namespace kex
