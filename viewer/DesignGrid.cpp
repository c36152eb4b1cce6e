/*
 * Overlays the page picture with a dot grid, dotted page edges and a labelled vertical line per
 * variable, scaling report positions by the zoom.
 */
#include "viewer/DesignGrid.h"

#include "common/Numbers.h"
#include "platform/Surface.h"

namespace kex {

void DrawDesignGrid(Surface& page, const DesignGridInput& in) {
  const int width = page.DrawWidth;
  const SurfaceFont font = page.Font;
  page.ForeColor = 0;
  const double zoom = in.ZoomFactor;
  const double step = zoom * in.LineSpacing;
  const double extent = zoom * kDesignGridExtent;
  // At zoom 1 a spacing of 240 gives 125 dots each way; at zoom 0.05 the step is 12 and the grid
  // is skipped.
  if (step >= kMinDesignGridStep) {
    for (double x = 1; x <= extent; x += step)
      for (double y = 1; y <= extent; y += step) page.FilledBox(x, y, x + 1, y + 1);
  }
  page.DrawWidth = 1;
  page.Style = DrawStyle::Dot;
  page.Line(0, 0, 0, zoom * in.PageLength);
  page.Line(0, 0, zoom * in.PageWidth, 0);
  page.Font.name = "arial";
  page.Font.size = 8;
  for (const auto& [name, value] : in.Variables) {
    if (name.empty()) break;
    // The "$" columns have markers of their own on the column overlay.
    if (name[0] == '$') continue;
    const double x = zoom * NumberFromText(value);
    page.Line(x, 0, x, zoom * in.PageLength);
    page.CurrentX = x;
    // The label heights are not scaled, so name and value keep their distance at every zoom.
    page.CurrentY = 100;
    page.Print(name);
    page.CurrentX = x;
    page.CurrentY = 300;
    page.Print(value);
  }
  page.DrawWidth = width;
  page.Style = DrawStyle::Solid;
  page.Font.name = font.name;
  page.Font.size = font.size;
  page.Font.bold = font.bold;
}

}  // namespace kex
