/*
 * Forwards drawing calls to the surface that Target() returns: Push copies the state held here
 * onto it, the call runs there, and Pull brings the pen position back. Only the pen returns; font,
 * colours and scale flow one way. Drawn is told the covered box in this surface's own coordinates.
 */
#include "platform/RelaySurface.h"

#include <cmath>

namespace kex {

Surface& RelaySurface::Measuring() {
  Surface& s = Target();
  if (!(s.Font == Font)) s.Font = Font;
  return s;
}

Surface& RelaySurface::Push() {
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
  // The shift moves the target's origin the other way: with ScaleLeft 0 and ShiftX 720 its left
  // edge reads -720, so x 0 lands 720 units inside it.
  s.ScaleLeft = ScaleLeft - ShiftX;
  s.ScaleTop = ScaleTop - ShiftY;
  return s;
}

void RelaySurface::Pull() {
  Surface& s = Target();
  CurrentX = s.CurrentX;
  CurrentY = s.CurrentY;
}

void RelaySurface::Print(std::string_view text) {
  Surface& s = Push();
  // Reported before Pull moves the pen past the text. Empty or blank text reports no box, yet is
  // still printed and advances the pen.
  if (text.find_first_not_of(' ') != std::string_view::npos)
    Drawn(CurrentX, CurrentY, CurrentX + s.TextWidth(text), CurrentY + s.TextHeight(text));
  s.Print(text);
  Pull();
}

void RelaySurface::Line(double x1, double y1, double x2, double y2, std::optional<int32_t> color) {
  Drawn(x1, y1, x2, y2);
  Push().Line(x1, y1, x2, y2, color);
  Pull();
}

void RelaySurface::Box(double x1, double y1, double x2, double y2, std::optional<int32_t> color) {
  Drawn(x1, y1, x2, y2);
  Push().Box(x1, y1, x2, y2, color);
  Pull();
}

void RelaySurface::FilledBox(double x1, double y1, double x2, double y2, std::optional<int32_t> color) {
  Drawn(x1, y1, x2, y2);
  Push().FilledBox(x1, y1, x2, y2, color);
  Pull();
}

void RelaySurface::Bar(double x1, double y1, double x2, double y2) {
  Drawn(x1, y1, x2, y2);
  Push().Bar(x1, y1, x2, y2);
  Pull();
}

void RelaySurface::Circle(double x, double y, double radius, std::optional<int32_t> color, double aspect,
                          std::optional<double> startAngle, std::optional<double> endAngle) {
  // A tall ellipse is narrower than its radius, a flat one lower.
  const double r = std::abs(radius), a = std::abs(aspect);
  // Radius 100 with aspect 2 reaches 50 sideways and 100 up and down; aspect 0.5 gives 100 and 50.
  // An arc reports the box of its whole ellipse.
  const double wide = a > 1 ? r / a : r, tall = a > 1 ? r : r * a;
  Drawn(x - wide, y - tall, x + wide, y + tall);
  Push().Circle(x, y, radius, color, aspect, startAngle, endAngle);
  Pull();
}

bool RelaySurface::PaintPicture(const std::string& file, double x, double y, double width, double height) {
  const bool painted = Push().PaintPicture(file, x, y, width, height);
  Pull();
  // A picture that was not painted covers nothing, so the box waits for the answer.
  if (painted) Drawn(x, y, x + width, y + height);
  return painted;
}

int32_t RelaySurface::Point(double x, double y) {
  const int32_t colour = Push().Point(x, y);
  Pull();
  return colour;
}

}  // namespace kex
