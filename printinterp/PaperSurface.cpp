#include "printinterp/PaperSurface.h"

#include <algorithm>
#include <stdexcept>

#include "common/TextFile.h"

namespace kex {

namespace {

// One dot of the window's page at 100 per cent. A cell's edge this close
// past the sheet's is no cut (room a letter's cell keeps beyond its ink,
// sheets measured in whole points); the window's picture ends with the dot
// that holds the page's last twip.
constexpr double kEdgeSlack = 15;

}  // namespace

uint8_t PaperTransform::Cuts(double left, double top, double right, double bottom) const {
  // What the window shows of the box.
  left = std::max(left, 0.0);
  top = std::max(top, 0.0);
  right = std::min(right, PageWidth);
  bottom = std::min(bottom, PageLength);
  if (!(left < right && top < bottom)) return 0;
  uint8_t edges = 0;
  if (X(left) < -kEdgeSlack) edges |= kPaperLeft;
  if (Y(top) < -kEdgeSlack) edges |= kPaperTop;
  if (X(right) > SheetWidth + kEdgeSlack) edges |= kPaperRight;
  if (Y(bottom) > SheetHeight + kEdgeSlack) edges |= kPaperBottom;
  return edges;
}

void PaperSurface::Begin(Surface& sheet) {
  sheet_ = &sheet;
  transform_.SheetWidth = sheet.ScaleWidth();
  transform_.SheetHeight = sheet.ScaleHeight();
  // The paper shows the window's page and nothing the window does not: its
  // picture ends with the dot that holds the page's last twip.
  const PaperTransform& t = transform_;
  sheet.ClipTo(t.X(0), t.Y(0), t.X(t.PageWidth + kEdgeSlack), t.Y(t.PageLength + kEdgeSlack));
}

Surface& PaperSurface::Target() {
  if (!sheet_) throw std::logic_error("paper drawn on before its sheet was begun");
  return *sheet_;
}

void PaperSurface::Drawn(double x1, double y1, double x2, double y2) {
  // The report's own lines, and the marks over the page.
  const int32_t mark = layout_.MarkDrawn;
  if (!layout_.PassActive && mark == 0) return;
  const uint8_t edges = transform_.Cuts(std::min(x1, x2) - ScaleLeft, std::min(y1, y2) - ScaleTop,
                                        std::max(x1, x2) - ScaleLeft, std::max(y1, y2) - ScaleTop);
  if (edges == 0) return;
  if (!layout_.PassActive) {
    if (!cuts_.empty() && cuts_.back().Mark == mark) cuts_.back().Edges |= edges;
    else cuts_.push_back({{}, edges, 0, mark});
    return;
  }
  const std::string line = TrimBlanks(layout_.CurrentLine);
  if (!cuts_.empty() && cuts_.back().Mark == 0 && cuts_.back().Line == line) {
    cuts_.back().Edges |= edges;
    return;
  }
  cuts_.push_back({line, edges, record_});
}

double PaperSurface::ScaleWidth() const { return transform_.PageWidth; }
double PaperSurface::ScaleHeight() const { return transform_.PageLength; }

}  // namespace kex
