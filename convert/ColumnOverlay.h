#pragma once
// The design-mode overlay of a report's column positions: a dot grid at the
// line pitch, the page's top and left edges, and for every "$" variable a
// dotted line with its name and position, plus the handles the user drags.
#include <optional>
#include <string>
#include <vector>

#include "interp/InterpreterContext.h"

namespace kex {

class Surface;

// Labels are printed this far from the top, not zoomed, in this font.
constexpr double kColumnNameTop = 100;
constexpr double kColumnValueTop = 300;
constexpr const char* kColumnLabelFont = "arial";
constexpr double kColumnLabelSize = 8;
// A grid finer than one screen pixel (in surface units) is not drawn.
constexpr double kMinGridStep = 15;

struct ColumnMarker {
  int Slot = 0;       // the variable's slot, from 1
  std::string Name;   // as stored, with its "$"
  std::string Value;  // as stored
  double X = 0;       // zoomed: the value's leading number times the zoom
  // Where the drag handle goes (zoomed), only when the whole value is a
  // number; a value with other characters gets a line but no handle.
  std::optional<double> HandleLeft;
  std::string Tooltip;  // trimmed name, "=", trimmed value
};

struct ColumnOverlay {
  bool Shown = false;  // only in design mode
  double Width = 0, Length = 0;  // the page, zoomed
  double GridStep = 0;           // zoomed line spacing; 0 when too fine to draw
  std::vector<ColumnMarker> Markers;
};

// The overlay of the report's "$" variables (slots 1.. up to the first free
// one), for the page size, line spacing and zoom given.
ColumnOverlay BuildColumnOverlay(const ReportVariables& variables, double pageWidth, double pageLength,
                                 double lineSpacing, double zoom, bool designMode);

// Draws the overlay on `surface` (the page picture or a frozen pane, all in
// the page's coordinates); its pen, colour, style and font are as they were
// afterwards. `grid` false leaves out the dots.
void DrawColumnMarkers(Surface& surface, const ColumnOverlay& overlay, bool grid = true);

}  // namespace kex
