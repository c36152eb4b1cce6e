/*
 * Carries out one drawing command on the printer surface. ApplyPrintDrawingCommand builds a
 * short-lived PrintDrawing, which cuts the value into comma fields, and calls the method for the
 * keyword. The methods read their fields, fill gaps from the current position or line measures,
 * and check that the result fits the page. Those that draw then ask DrawsInLayer before touching
 * the paper. Positions are shared between the printer and the layout, so each method also settles
 * where the next command or text starts. Pictures take a further step through ResolvePictureFile.
 */
#include "printinterp/PrintDrawing.h"

#include <array>
#include <cmath>
#include <initializer_list>
#include <optional>
#include <string>

#include "common/Numbers.h"
#include "common/Paths.h"
#include "interp/ColumnExpression.h"
#include "interp/MeasureReportLine.h"
#include "interp/ShapeCommands.h"
#include "platform/FileLookup.h"
#include "platform/Surface.h"

namespace kex {

namespace {

constexpr int kDrawingFields = 5;

class PrintDrawing {
 public:
  PrintDrawing(PrintContext& ctx, std::string_view command, std::string_view value, int pass)
      : ctx_(ctx), l_(ctx.Layout), printer_(*ctx.Printer), command_(command), pass_(pass) {
    // Fields are numbered from 1 in the commands and by Field(n), but stored from index 0.
    for (int i = 0; i < kDrawingFields; ++i)
      fields_[static_cast<size_t>(i)] = CommaField(value, i + 1);
    value_ = value;
  }

  void Picture() {
    const std::string file(Field(1));
    double x = NumberFromText(ColumnText(2));
    if (x == 0 && ctx_.PICZMZ != "Y") x = printer_.CurrentX;
    double y = Number(3);
    if (y == 0) y = printer_.CurrentY;
    double w = Number(4), h = Number(5);
    // Testing the layer before resolving the file keeps disk lookups and picture downloads out of
    // the passes that would not paint it.
    if (!DrawsInLayer(ctx_, pass_, kPassBackground)) return;
    // From here on a failing step prints nothing and says nothing.
    const std::optional<std::string> path = ResolvePictureFile(ctx_, file);
    if (!path) return;
    // A missing side follows the picture's own proportions: a 400 by 200 picture with h = 100 gets
    // w = 100 * 400 / 200 = 200. With both sides missing it takes its own size. The check for
    // positive sizes also keeps the divisions away from zero.
    if (w == 0 || h == 0) {
      const auto size = printer_.PictureSize(*path);
      if (!size || !(size->first > 0) || !(size->second > 0)) return;
      if (w == 0 && h != 0) {
        w = h * size->first / size->second;
      } else if (h == 0 && w != 0) {
        h = w * size->second / size->first;
      } else {
        w = size->first;
        h = size->second;
      }
    }
    if (!FitsPage({x, y, w, h})) return;
    // A picture takes no room on the line, so the position is put back after painting.
    const double keptX = printer_.CurrentX, keptY = printer_.CurrentY;
    printer_.PaintPicture(*path, x, y, w, h);
    printer_.CurrentX = keptX;
    printer_.CurrentY = keptY;
  }

  void Tab() {
    // The move is relative to the layout's X: at 300, TAB=50 leads to 350. Layout and printer are
    // set together so that the next run and the next shape start at the same place; a refused move
    // changes neither.
    const double x = l_.CurrentX + NumberFromText(value_);
    if (!FitsPage({x})) {
      ShowPrintCommandError(ctx_, command_);
      return;
    }
    l_.CurrentX = x;
    printer_.CurrentX = x;
  }

  // CIRCLE x,y,r: by its centre. Left out, the centre sits half a line
  // below the printer's Y, a third of a text height right of its X, and the
  // line goes on after the circle.
  void Circle() {
    // With a text height of 30 the unit is 10: a circle without fields, printer at X 100 and Y
    // 200, has its centre at (110, 215) and radius 10.
    const double unit = printer_.TextHeight("a") / 3;
    const double savedY = printer_.CurrentY;
    const std::string_view xText = Field(1), rText = Field(3);
    double y = Number(2);
    const bool xDefaulted = NumberFromText(xText) == 0;
    bool ok = true;
    double x = 0, r = unit;
    if (xDefaulted) {
      // NumberFromText only tells whether a value was given. A non-zero value must also pass
      // PlainNumberFromText, otherwise the whole command is refused.
      x = printer_.CurrentX + unit;
    } else if (const auto v = PlainNumberFromText(xText)) {
      x = *v;
    } else {
      ok = false;
    }
    if (y == 0) y = savedY + unit * 1.5;
    if (NumberFromText(rText) != 0) {
      if (const auto v = PlainNumberFromText(rText)) r = *v;
      else ok = false;
    }
    if (ok) DrawCircle(x, y, r);
    else ShowPrintCommandError(ctx_, command_);
    // DrawCircle has left the printer at the centre, so two more units clear the circle: from 100,
    // centre 110, the line goes on at 130. With x given, the layout's X is unchanged and the
    // printer returns to it.
    if (xDefaulted) l_.CurrentX = printer_.CurrentX + unit * 2;
    printer_.CurrentX = l_.CurrentX;
    printer_.CurrentY = savedY;
  }

  // CIRC x,y,d: by the corner of its bounding square; left out, the corner
  // is CurrentX and the printer's Y, and the diameter one line spacing.
  void Circ() {
    const double savedY = printer_.CurrentY;
    const std::string xText =
        EvaluateColumnExpression(Field(1), ctx_.Variables, ctx_.ErrorBoxes());
    const std::string_view yText = Field(2);
    const double d = Number(3);
    const bool xDefaulted = NumberFromText(xText) == 0;
    const double x = xDefaulted ? l_.CurrentX : NumberFromText(xText);
    bool ok = true;
    double y = savedY;
    if (NumberFromText(yText) != 0) {
      if (const auto v = PlainNumberFromText(yText)) y = *v;
      else ok = false;
    }
    // The corner becomes a centre by adding the radius: with a line spacing of 40 and no diameter,
    // r is 20 and the centre lies 20 right of and 20 below the corner.
    const double r = d == 0 ? l_.LineSpacing / 2 : d / 2;
    if (ok) DrawCircle(x + r, y + r, r);
    else ShowPrintCommandError(ctx_, command_);
    // Only a circle placed at the current X takes room on the line; one with its own x leaves the
    // layout's X alone.
    if (xDefaulted) l_.CurrentX += printer_.TextHeight("a") * 2 / 3;
    printer_.CurrentY = savedY;
  }

  void Box(bool filled) {
    const double savedX = printer_.CurrentX, savedY = printer_.CurrentY;
    double x = NumberFromText(ColumnText(1));
    if (x == 0 && ctx_.BOXZMZ != "Y") x = savedX;
    double y = Number(2);
    if (y == 0) y = savedY;
    const double w = Number(3), h = Number(4);
    if (!filled) {
      Dotted(5);
      // Text printed from now on leaves what lies under it visible.
      printer_.FontTransparent = true;
    }
    // Both corners are tested: BOX=100,200,50,30 checks (100, 200) and (150, 230). The check
    // precedes the layer test, so a bad box is reported whichever layer is being printed.
    if (!FitsPage({x, y, x + w, y + h})) {
      ShowPrintCommandError(ctx_, command_);
    } else if (filled) {
      if (DrawsInLayer(ctx_, pass_, kPassBackground)) printer_.FilledBox(x, y, x + w, y + h);
    } else if (DrawsInLayer(ctx_, pass_, kPassText)) {
      // The outline is drawn as four separate lines, which leaves the inside untouched and lets
      // each side take the dotted style.
      printer_.Line(x, y, x + w, y);
      printer_.Line(x, y + h, x + w, y + h);
      printer_.Line(x, y, x, y + h);
      printer_.Line(x + w, y, x + w, y + h);
    }
    printer_.CurrentX = savedX;
    printer_.CurrentY = savedY;
    if (!filled) Solid();
  }

  // LINE x1,x2: across the line at the printer's Y; the printer ends at
  // the line's end.
  void Line() {
    // Only the printer's position moves to x2; the layout's CurrentX is not changed here.
    const double x1 = NumberFromText(ColumnText(1)), x2 = NumberFromText(ColumnText(2));
    Dotted(3);
    const double y = printer_.CurrentY;
    DrawLine(x1, y, x2, y, true);
    Solid();
  }

  void XyLine() {
    const double savedX = printer_.CurrentX, savedY = printer_.CurrentY;
    const std::string x1Text = ColumnText(1), x2Text = ColumnText(3);
    // Emptiness is tested rather than zero, so a written 0 is a real coordinate. With the printer
    // at Y 700, an empty second field gives y1 = 700, while "0" gives 0.
    const double x1 = x1Text.empty() ? savedX : NumberFromText(x1Text);
    const double y1 = Field(2).empty() ? savedY : Number(2);
    const double x2 = x2Text.empty() ? savedX : NumberFromText(x2Text);
    const double y2 = Field(4).empty() ? savedY : Number(4);
    Dotted(5);
    DrawLine(x1, y1, x2, y2, true);
    Solid();
    printer_.CurrentX = savedX;
    printer_.CurrentY = savedY;
  }

  // ANYLINE x,y,width,height: from a point by an extent; the height left out
  // is one line spacing.
  void AnyLine() {
    const double savedX = printer_.CurrentX, savedY = printer_.CurrentY;
    const double x1 = NumberFromText(ColumnText(1));
    const double y1 = Field(2).empty() ? savedY : Number(2);
    // The third and fourth fields are extents, not end points: x 100 with width 50 ends at 150,
    // and y 200 without a height ends at 240 when the line spacing is 40.
    const double x2 = x1 + NumberFromText(ColumnText(3));
    const double dy = Field(4).empty() ? l_.LineSpacing : Number(4);
    Dotted(5);
    // Passing false keeps the current pen width even for a dotted line.
    DrawLine(x1, y1, x2, y1 + dy, false);
    Solid();
    printer_.CurrentX = savedX;
    printer_.CurrentY = savedY;
  }

 private:
  std::string_view Field(int n) const { return fields_[static_cast<size_t>(n - 1)]; }
  double Number(int n) const { return NumberFromText(Field(n)); }
  std::string ColumnText(int n) { return ColumnFieldText(Field(n), ctx_.Variables, ctx_.ErrorBoxes()); }
  // Sets the style only when field n is 1, and otherwise leaves it as it is. Callers follow the
  // drawing with Solid so that dots do not carry over to later shapes.
  void Dotted(int n) {
    if (Number(n) == 1) printer_.Style = DrawStyle::Dot;
  }
  void Solid() { printer_.Style = DrawStyle::Solid; }

  // A line of the text layer. Dotted LINE and XYLINE lines are one pixel
  // wide whatever pen is in force. Lines off any page are left out.
  void DrawLine(double x1, double y1, double x2, double y2, bool thinWhenDotted) {
    // This return comes before any move, so a line that does not fit also leaves the printer where
    // it was.
    if (!FitsPage({x1, y1, x2, y2})) return;
    if (!DrawsInLayer(ctx_, pass_, kPassText)) {
      printer_.CurrentX = x2;
      printer_.CurrentY = y2;
      return;
    }
    // The thin pen is for this line alone; the report's pen width is put back for the shapes that
    // follow.
    const int width = printer_.DrawWidth;
    if (thinWhenDotted && printer_.Style == DrawStyle::Dot) printer_.DrawWidth = 1;
    printer_.Line(x1, y1, x2, y2);
    printer_.DrawWidth = width;
  }

  // A circle of the text layer; the printer ends at its centre, drawn or not.
  void DrawCircle(double cx, double cy, double r) {
    // Written as !(r >= 0) so that a NaN radius is refused along with a negative one.
    if (!(r >= 0) || !FitsPage({cx, cy, r})) {
      ShowPrintCommandError(ctx_, command_);
      return;
    }
    if (DrawsInLayer(ctx_, pass_, kPassText)) {
      printer_.Circle(cx, cy, r);
    } else {
      printer_.CurrentX = cx;
      printer_.CurrentY = cy;
    }
  }

  PrintContext& ctx_;
  LayoutState& l_;
  Surface& printer_;
  // These views, and the fields cut from the value, point into the caller's text, so the object
  // must not outlive the call that made it.
  std::string_view command_;
  std::string_view value_;
  const int pass_;
  std::array<std::string_view, kDrawingFields> fields_;
};

}  // namespace

std::optional<std::string> ResolvePictureFile(PrintContext& ctx, const std::string& file) {
  if (file.find_first_not_of(' ') == std::string::npos) return std::nullopt;
  std::string name = file;
  if (ClassifyPath(name) == kRelativePath) {
    // The current folder first (no folder), then the program's and the pictures'.
    const std::array<const std::string*, 3> folders = {nullptr, &ctx.ProgramFolder,
                                                       &ctx.PictureBaseFolder};
    for (const std::string* folder : folders) {
      // An unset folder is skipped; joined with "/", it would turn the name into a path from the
      // root.
      if (folder && folder->empty()) continue;
      const std::string candidate = folder ? *folder + "/" + file : file;
      // The first folder holding the file wins. If none does, name stays as written and goes on to
      // the address test and the lookup below.
      if (FileExists(ToLocalSeparators(candidate))) {
        name = candidate;
        break;
      }
    }
  }
  std::string address = name;
  // The default hook returns nullopt, so without a host that fetches pictures a web address prints
  // nothing.
  if (ClassifyAddress(address, AddressRule::InReport) == kWebAddress)
    return ctx.Hooks->FetchPicture(address, ctx.RefreshDownloads != 0);
  return FindFileAnyCase(ToLocalSeparators(name));
}

void ApplyPrintDrawingCommand(PrintContext& ctx, DrawKeyword keyword, std::string_view command,
                              std::string_view value, int pass) {
  PrintDrawing drawing(ctx, command, value, pass);
  switch (keyword) {
    case DrawKeyword::Picture: drawing.Picture(); break;
    case DrawKeyword::Tab: drawing.Tab(); break;
    case DrawKeyword::Circle: drawing.Circle(); break;
    case DrawKeyword::Circ: drawing.Circ(); break;
    case DrawKeyword::Box: drawing.Box(false); break;
    case DrawKeyword::BoxFilled: drawing.Box(true); break;
    case DrawKeyword::Line: drawing.Line(); break;
    case DrawKeyword::XyLine: drawing.XyLine(); break;
    case DrawKeyword::AnyLine: drawing.AnyLine(); break;
    default: break;
  }
}

}  // namespace kex
