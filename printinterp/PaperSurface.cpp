#include "printinterp/PaperSurface.h"

#include <algorithm>
#include <cmath>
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

Surface& PaperSurface::Measuring() {
  if (!sheet_) throw std::logic_error("paper drawn on before its sheet was begun");
  if (!(sheet_->Font == Font)) sheet_->Font = Font;
  return *sheet_;
}

Surface& PaperSurface::Push() {
  Surface& s = Measuring();
  s.CurrentX = CurrentX;
  s.CurrentY = CurrentY;
  s.FontTransparent = FontTransparent;
  s.FontAngle = FontAngle;
  s.ForeColor = ForeColor;
  s.BackColor = BackColor;
  s.FillColor = FillColor;
  s.FillSolid = FillSolid;
  s.DrawWidth = DrawWidth;
  s.Style = Style;
  s.ScaleLeft = ScaleLeft - transform_.ShiftX;
  s.ScaleTop = ScaleTop - transform_.ShiftY;
  return s;
}

void PaperSurface::Pull() {
  CurrentX = sheet_->CurrentX;
  CurrentY = sheet_->CurrentY;
}

void PaperSurface::Watch(double x1, double y1, double x2, double y2) {
  // The report's own lines: marks and notes over the page are the user's.
  if (!layout_.PassActive) return;
  const uint8_t edges = transform_.Cuts(std::min(x1, x2) - ScaleLeft, std::min(y1, y2) - ScaleTop,
                                        std::max(x1, x2) - ScaleLeft, std::max(y1, y2) - ScaleTop);
  if (edges == 0) return;
  const std::string line = TrimBlanks(layout_.CurrentLine);
  if (!cuts_.empty() && cuts_.back().Line == line) {
    cuts_.back().Edges |= edges;
    return;
  }
  cuts_.push_back({line, edges});
}

double PaperSurface::ScaleWidth() const { return transform_.PageWidth; }
double PaperSurface::ScaleHeight() const { return transform_.PageLength; }

double PaperSurface::TextWidth(std::string_view text) { return Measuring().TextWidth(text); }
double PaperSurface::TextHeight(std::string_view text) { return Measuring().TextHeight(text); }

void PaperSurface::Print(std::string_view text) {
  Surface& s = Push();
  if (!text.empty()) Watch(CurrentX, CurrentY, CurrentX + s.TextWidth(text), CurrentY + s.TextHeight(text));
  s.Print(text);
  Pull();
}

void PaperSurface::Line(double x1, double y1, double x2, double y2, std::optional<int32_t> color) {
  Watch(x1, y1, x2, y2);
  Push().Line(x1, y1, x2, y2, color);
  Pull();
}

void PaperSurface::Box(double x1, double y1, double x2, double y2, std::optional<int32_t> color) {
  Watch(x1, y1, x2, y2);
  Push().Box(x1, y1, x2, y2, color);
  Pull();
}

void PaperSurface::FilledBox(double x1, double y1, double x2, double y2, std::optional<int32_t> color) {
  Watch(x1, y1, x2, y2);
  Push().FilledBox(x1, y1, x2, y2, color);
  Pull();
}

void PaperSurface::Bar(double x1, double y1, double x2, double y2) {
  Watch(x1, y1, x2, y2);
  Push().Bar(x1, y1, x2, y2);
  Pull();
}

void PaperSurface::Circle(double x, double y, double radius, std::optional<int32_t> color, double aspect,
                          std::optional<double> startAngle, std::optional<double> endAngle) {
  const double r = std::abs(radius), wide = std::abs(aspect) > 1 ? r / std::abs(aspect) : r,
               tall = std::abs(aspect) > 1 ? r : r * std::abs(aspect);
  Watch(x - wide, y - tall, x + wide, y + tall);
  Push().Circle(x, y, radius, color, aspect, startAngle, endAngle);
  Pull();
}

bool PaperSurface::PaintPicture(const std::string& file, double x, double y, double width, double height) {
  const bool painted = Push().PaintPicture(file, x, y, width, height);
  Pull();
  if (painted) Watch(x, y, x + width, y + height);
  return painted;
}

std::optional<std::pair<double, double>> PaperSurface::PictureSize(const std::string& file) {
  return Measuring().PictureSize(file);
}

int32_t PaperSurface::Point(double x, double y) {
  const int32_t colour = Push().Point(x, y);
  Pull();
  return colour;
}

}  // namespace kex
