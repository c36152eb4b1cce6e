/*
 * Draws one shape command on the page. ApplyShapeCommand builds a Shape, which cuts the value into
 * five fields, and calls the one method for the keyword. Written numbers are multiplied by the
 * zoom, while the page's pen is already in zoomed units, so a pen position standing in for a
 * left-out value is divided by the zoom first wherever it is scaled again later. Shapes are
 * checked against the page before drawing, and a region that does not print still moves the pen as
 * if it had been drawn.
 */
#include "interp/ShapeCommands.h"

#include <array>
#include <cmath>
#include <initializer_list>

#include "common/Numbers.h"
#include "interp/ColumnExpression.h"
#include "interp/MarkerBands.h"
#include "interp/ReportErrors.h"
#include "platform/Surface.h"

namespace kex {

// The result is a view into `value`, which must outlive it. In "10,,30" field 2 is empty, and so
// is field 4, so callers cannot tell a blank field from a missing one.
std::string_view CommaField(std::string_view value, int n) {
  size_t start = 0;
  for (int i = 1; i < n; ++i) {
    const size_t comma = value.find(',', start);
    if (comma == std::string_view::npos) return {};
    start = comma + 1;
  }
  const size_t end = value.find(',', start);
  return value.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

namespace {

constexpr int kShapeFields = 5;

class Shape {
 public:
  Shape(InterpreterContext& ctx, std::string_view command, std::string_view value)
      : ctx_(ctx), l_(ctx.Layout), page_(*ctx.Page), command_(command),
        zoom_(ctx.Layout.ZoomFactor) {
    for (int i = 0; i < kShapeFields; ++i) fields_[static_cast<size_t>(i)] = CommaField(value, i + 1);
  }

  // Both ends are columns at the pen's height: "100,500" at zoom 2 runs from 200 to 1000 and
  // leaves the pen at 1000. When it does not fit, the pen stays where it was.
  void Line() {
    const double x1 = Column(1), x2 = Column(2);
    Dotted(3);
    const double y = page_.CurrentY;
    if (FitsPage({x1 * zoom_, x2 * zoom_, y})) {
      if (Shows()) page_.Line(x1 * zoom_, y, x2 * zoom_, y);
      // The pen ends where the line ends, drawn or not.
      page_.CurrentX = x2 * zoom_;
      page_.CurrentY = y;
    }
    Solid();
  }

  void XyLine() {
    const Pen pen = Remember();
    const double x1 = Column(1);
    // Only an empty field takes the pen's height; a written 0 is the top of the page. Box differs,
    // since there 0 counts as left out.
    const double y1 = Field(2).empty() ? pen.y / zoom_ : Number(2);
    const double x2 = Column(3);
    const double y2 = Field(4).empty() ? pen.y / zoom_ : Number(4);
    Dotted(5);
    DrawLine(x1, y1, x2, y2);
    Solid();
    Restore(pen);
  }

  // Fields 3 and 4 are distances from the start, not an end point; without field 4 the line goes
  // down by one line spacing.
  void AnyLine() {
    const Pen pen = Remember();
    const double x = Column(1);
    const double y = Field(2).empty() ? pen.y / zoom_ : Number(2);
    const double dx = Column(3);
    const double dy = Field(4).empty() ? l_.LineSpacing : Number(4);
    Dotted(5);
    DrawLine(x, y, x + dx, y + dy);
    Solid();
    Restore(pen);
  }

  void Box(bool filled) {
    if (filled) ctx_.Markable.Record(page_.ForeColor);
    const Pen pen = Remember();
    double x = Column(1);
    // With BOXZMZ at "Y" an x of 0 stays 0; otherwise it means the pen. At zoom 2 with the pen at
    // 600, "0,50,100,40" gives x 300 and a box from 600,100 to 800,180.
    if (x == 0 && ctx_.BOXZMZ != "Y") x = pen.x / zoom_;
    double y = Number(2);
    if (y == 0) y = pen.y / zoom_;
    const double w = Number(3), h = Number(4);
    if (!filled) Dotted(5);
    const double x1 = x * zoom_, y1 = y * zoom_, x2 = (x + w) * zoom_, y2 = (y + h) * zoom_;
    if (!FitsPage({x1, y1, x2, y2})) {
      ShowCommandWarning(ctx_, command_);
    } else if (Shows()) {
      if (filled) {
        page_.FilledBox(x1, y1, x2, y2);
        // A filled box is background: the page's marks stay over it.
        LayMarkerBandsOver(ctx_, x1, y1, x2, y2);
      } else {
        page_.Box(x1, y1, x2, y2);
      }
    }
    Restore(pen);
    if (!filled) Solid();
  }

  // CIRCLE cx,cy,r: by its centre; a left-out centre sits in the text line
  // at CurrentX, and the text then goes on after it.
  void Circle() {
    const double penY = page_.CurrentY;
    const double u = Unit();
    const double cxValue = Number(1), cyValue = Number(2), rValue = Number(3);
    const bool xDefaulted = cxValue == 0;
    const double cx = xDefaulted ? l_.CurrentX + u : cxValue * zoom_;
    // The unit is a third of the text height, so 1.5 units down is the middle of the line. With a
    // height of 240 the unit is 80: the centre lies 120 below the pen, the radius is 80 and
    // CurrentX moves on by 160.
    const double cy = cyValue == 0 ? penY + 1.5 * u : cyValue * zoom_;
    const double r = rValue == 0 ? u : rValue * zoom_;
    if (DrawCircle(cx, cy, r)) page_.CurrentX = cx;
    if (xDefaulted) l_.CurrentX += 2 * u;
    page_.CurrentY = penY;
  }

  // CIRC x,y,d: by the corner of its bounding square.
  void Circ() {
    const double penY = page_.CurrentY;
    const double xValue = Column(1), yValue = Number(2), d = Number(3);
    const bool xDefaulted = xValue == 0;
    const double x = xDefaulted ? l_.CurrentX : xValue * zoom_;
    const double y = yValue == 0 ? penY : yValue * zoom_;
    // The third field is a diameter. At zoom 2, "300,400,100" has its corner at 600,800, a radius
    // of 100 and its centre at 700,900.
    const double r = (d != 0 ? d / 2 : l_.LineSpacing / 2) * zoom_;
    if (DrawCircle(x + r, y + r, r)) page_.CurrentX = x + r;
    if (xDefaulted) l_.CurrentX += 2 * Unit();
    page_.CurrentY = penY;
  }

 private:
  struct Pen {
    double x, y;
  };

  std::string_view Field(int n) const { return fields_[static_cast<size_t>(n - 1)]; }
  double Number(int n) const { return NumberFromText(Field(n)); }
  double Column(int n) {
    return NumberFromText(ColumnFieldText(Field(n), ctx_.Variables, ctx_.ErrorBoxes()));
  }
  void Dotted(int n) {
    // Any value but 1 leaves the style alone. The style belongs to the page, so each caller must
    // end with Solid or later lines would be dotted too.
    if (Number(n) == 1) page_.Style = DrawStyle::Dot;
  }
  void Solid() { page_.Style = DrawStyle::Solid; }
  bool Shows() const { return RegionPrints(l_); }
  Pen Remember() const { return {page_.CurrentX, page_.CurrentY}; }
  void Restore(const Pen& pen) {
    page_.CurrentX = pen.x;
    page_.CurrentY = pen.y;
  }
  // One third of the height of "a" in the current font: the size of a
  // circle nobody sized.
  double Unit() { return page_.TextHeight("a") / 3; }

  // Lines have no warning of their own: one off any page is left out.
  void DrawLine(double x1, double y1, double x2, double y2) {
    const double a = x1 * zoom_, b = y1 * zoom_, c = x2 * zoom_, d = y2 * zoom_;
    if (Shows() && FitsPage({a, b, c, d})) page_.Line(a, b, c, d);
  }

  // False for a circle the page cannot take: warned about, not drawn.
  bool DrawCircle(double cx, double cy, double r) {
    // Written as a negated test so that a radius that is not a number is refused along with
    // negative ones.
    if (!(r >= 0) || !FitsPage({cx, cy, r})) {
      ShowCommandWarning(ctx_, command_);
      return false;
    }
    if (Shows()) page_.Circle(cx, cy, r);
    return true;
  }

  InterpreterContext& ctx_;
  LayoutState& l_;
  Surface& page_;
  std::string_view command_;
  const double zoom_;
  // Views into the command's value, valid only while the caller's text lives; a Shape lasts for
  // one command.
  std::array<std::string_view, kShapeFields> fields_;
};

}  // namespace

void ApplyShapeCommand(InterpreterContext& ctx, DrawKeyword keyword, std::string_view command,
                       std::string_view value) {
  Shape shape(ctx, command, value);
  switch (keyword) {
    case DrawKeyword::Line: shape.Line(); break;
    case DrawKeyword::XyLine: shape.XyLine(); break;
    case DrawKeyword::AnyLine: shape.AnyLine(); break;
    case DrawKeyword::Box: shape.Box(false); break;
    case DrawKeyword::BoxFilled: shape.Box(true); break;
    case DrawKeyword::Circle: shape.Circle(); break;
    case DrawKeyword::Circ: shape.Circ(); break;
    default: break;
  }
}

}  // namespace kex
