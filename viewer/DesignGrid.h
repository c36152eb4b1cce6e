#pragma once
// The design aid drawn over the page shown on a double click on the status
// bar, in design mode: a dot grid at the report's line spacing, the page's
// top and left edges, and a marker for each "@" variable at its position.
#include <string>
#include <utility>
#include <vector>

namespace kex {

class Surface;

// The square the dot grid covers at 100 %, in twips.
constexpr double kDesignGridExtent = 30000;
// Dots closer than a screen pixel would only grey the page (and a spacing
// of 0 would never end): no grid then.
constexpr double kMinDesignGridStep = 15;

struct DesignGridInput {
  double ZoomFactor = 1;
  double LineSpacing = 0;  // twips
  double PageLength = 0;
  double PageWidth = 0;
  // The report's variables in slot order, name (with its "$" or "@") and value.
  std::vector<std::pair<std::string, std::string>> Variables;
};

// Draws on `page` (the page picture, its origin at the margins); the pen
// width, font and line style are as they were afterwards, the colour black.
void DrawDesignGrid(Surface& page, const DesignGridInput& input);

}  // namespace kex
