#pragma once
// Highlighter bands lie over the paper and the filled boxes of a page and
// under everything else it draws, on the window and on paper alike: laid
// before the page's lines, and again over each filled box as it is drawn.
#include "interp/InterpreterContext.h"

namespace kex {

class Surface;

// Lays every band of ctx.MarkerBands on `page`.
void LayMarkerBands(InterpreterContext& ctx, Surface& page);

// Lays the parts of the bands that lie over the box between (x1, y1) and
// (x2, y2), surface units, just drawn on ctx.Page.
void LayMarkerBandsOver(const InterpreterContext& ctx, double x1, double y1, double x2, double y2);

}  // namespace kex
