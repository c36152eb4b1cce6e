/*
 * Turns a report's "$" variables into zoomed marker positions and paints them over the page.
 * BuildColumnOverlay applies the zoom, so DrawColumnMarkers works from finished coordinates and is
 * not told the zoom. An overlay built outside design mode keeps Shown false and is not drawn.
 */
#include "convert/ColumnOverlay.h"

#include "common/Numbers.h"
#include "common/TextFile.h"
#include "platform/Surface.h"

namespace kex {

ColumnOverlay BuildColumnOverlay(const ReportVariables& variables, double pageWidth, double pageLength,
                                 double lineSpacing, double zoom, bool designMode) {
  ColumnOverlay o;
  o.Shown = designMode;
  if (!designMode) return o;
  o.Width = pageWidth * zoom;
  o.Length = pageLength * zoom;
  const double step = lineSpacing * zoom;
  // A step of 0 switches the grid off before the drawing loops, which add this step and would
  // never end on 0. A spacing of 240 at zoom 0.05 gives 12, below the minimum of 15, so it becomes
  // 0.
  o.GridStep = step >= kMinGridStep ? step : 0;
  for (int i = 1; i <= kMaxReportVariables; ++i) {
    const ReportVariable& v = variables.Slots[static_cast<size_t>(i)];
    if (v.Name.empty()) break;
    if (v.Name[0] != '$') continue;
    ColumnMarker m;
    m.Slot = i;
    m.Name = v.Name;
    m.Value = v.Value;
    // At zoom 0.5 the value "1440" gives X 720 and a handle there; "1440a" gives only X.
    m.X = zoom * NumberFromText(v.Value);
    if (WholeNumberFromText(v.Value)) m.HandleLeft = zoom * NumberFromText(v.Value);
    m.Tooltip = TrimBlanks(v.Name) + "=" + TrimBlanks(v.Value);
    o.Markers.push_back(std::move(m));
  }
  return o;
}

void DrawColumnMarkers(Surface& s, const ColumnOverlay& o, bool grid) {
  if (!o.Shown) return;
  const int drawWidth = s.DrawWidth;
  const int32_t foreColor = s.ForeColor;
  const SurfaceFont font = s.Font;
  const double x0 = s.CurrentX, y0 = s.CurrentY;
  s.DrawWidth = 1;
  s.ForeColor = 0;
  if (grid && o.GridStep > 0) {
    for (double x = 1; x <= o.Width; x += o.GridStep)
      for (double y = 1; y <= o.Length; y += o.GridStep) s.FilledBox(x, y, x + 1, y + 1);
  }
  s.Style = DrawStyle::Dot;
  s.Line(0, 0, 0, o.Length);
  s.Line(0, 0, o.Width, 0);
  s.Font.name = kColumnLabelFont;
  s.Font.size = kColumnLabelSize;
  for (const auto& m : o.Markers) {
    s.Line(m.X, 0, m.X, o.Length);
    s.CurrentX = m.X;
    s.CurrentY = kColumnNameTop;
    s.Print(m.Name);
    s.CurrentX = m.X;
    s.CurrentY = kColumnValueTop;
    s.Print(m.Value);
  }
  s.DrawWidth = drawWidth;
  s.ForeColor = foreColor;
  s.Font = font;
  s.Style = DrawStyle::Solid;
  s.CurrentX = x0;
  s.CurrentY = y0;
}

}  // namespace kex
