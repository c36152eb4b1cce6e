#pragma once
// Dragging the page with the hand tool: the page picture follows the
// pointer while it still covers the viewing area, the scroll bars follow
// the page, and at the end of the drag a page that left a gap is put back
// against the edge or centred.
#include "viewer/WindowLayout.h"

namespace kex {

struct BarHeights;

// The anchor of a drag: a point of the page picture, in its own twips,
// that stays under the pointer while the picture moves.
struct PanAnchor {
  int DragActive = 0;
  double X = 0, Y = 0;
};

// Edges of the viewing area, in twips of the window.
constexpr double kPanTopAllowance = 5;
constexpr double kPanBottomAllowance = 500;
constexpr double kPanRightAllowance = 255;

// One pointer move with the left button at (x, y) of the page picture.
// True when the page reached an edge and the drag is to end here (the
// caller ends it, then the next move with the button anchors afresh).
struct PanStep {
  bool EndVertical = false;
  bool EndHorizontal = false;
  bool Moved = false;  // the picture moved: the note grips are hidden
};
PanStep PanPage(const WindowFacts& window, const BarHeights& bars, PageArea& area, PanAnchor& anchor,
                double x, double y, PageMove& moved);

// The end of a drag: a gap left below or right of the page is closed, a
// page smaller than the area is centred.
void EndPan(const WindowFacts& window, const BarHeights& bars, PageArea& area, PanAnchor& anchor,
            PageMove& moved);

}  // namespace kex
