#pragma once
// The drawing surface: a picture object that keeps its own drawing state
// (position, font, colours, pen) like the screen page and the printer page.
// Coordinates are surface units: twips (1/1440 inch), already multiplied by
// the zoom factor by whoever draws. Colours are r + 256 g + 65536 b.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace kex {

struct SurfaceFont {
  std::string name = "arial";
  double size = 8;  // points
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strikethrough = false;
  int charset = 0;  // the platform's character-set number; chooses the code page
  bool operator==(const SurfaceFont&) const = default;
};

enum class DrawStyle { Solid = 0, Dash = 1, Dot = 2, DashDot = 3, DashDotDot = 4, Transparent = 5 };

class Surface {
 public:
  virtual ~Surface() = default;

  // State, read and written directly by the interpreters.
  double CurrentX = 0;
  double CurrentY = 0;
  SurfaceFont Font;
  bool FontTransparent = true;  // false: text cells are filled with BackColor
  double FontAngle = 0;         // degrees, counter-clockwise, about the start of the text
  int32_t ForeColor = 0;
  int32_t BackColor = 0xFFFFFF;
  int32_t FillColor = 0;
  bool FillSolid = false;       // circles and plain boxes are filled with FillColor
  int DrawWidth = 1;            // pen width in device pixels
  DrawStyle Style = DrawStyle::Solid;
  // The coordinates of the surface's top-left corner: a report's margins move
  // its origin inside the page (ScaleLeft -720: x 0 lies half an inch in).
  double ScaleLeft = 0;
  double ScaleTop = 0;

  // Size of the drawing area in surface units.
  virtual double ScaleWidth() const = 0;
  virtual double ScaleHeight() const = 0;

  // Text metrics of the current font, in surface units.
  virtual double TextWidth(std::string_view text) = 0;
  virtual double TextHeight(std::string_view text) = 0;

  // Draws `text` (bytes in the code page of Font.charset) with the top of
  // its cell at CurrentX/CurrentY and advances CurrentX by its width.
  virtual void Print(std::string_view text) = 0;

  // A line from (x1,y1) to (x2,y2); CurrentX/Y end at (x2,y2).
  virtual void Line(double x1, double y1, double x2, double y2, std::optional<int32_t> color = {}) = 0;
  // A box outline, or a box filled with the same colour; CurrentX/Y end at (x2,y2).
  virtual void Box(double x1, double y1, double x2, double y2, std::optional<int32_t> color = {}) = 0;
  virtual void FilledBox(double x1, double y1, double x2, double y2,
                         std::optional<int32_t> color = {}) = 0;
  // A barcode's bar in ForeColor: the area between the corners, without the
  // pen's outline, its edges put on the nearest device pixel edges (a bar
  // narrower than a pixel keeps one). Bars that meet neither overlap nor
  // leave a gap, so a symbol reads as it prints. CurrentX/Y end at (x2,y2).
  virtual void Bar(double x1, double y1, double x2, double y2) = 0;
  // A circle or ellipse around (x,y); `aspect` is height / width; arcs from
  // `startAngle` to `endAngle` radians when both are given.
  virtual void Circle(double x, double y, double radius, std::optional<int32_t> color = {},
                      double aspect = 1.0, std::optional<double> startAngle = {},
                      std::optional<double> endAngle = {}) = 0;
  // Draws the picture file scaled into the rectangle; false when it cannot be read.
  virtual bool PaintPicture(const std::string& file, double x, double y, double width,
                            double height) = 0;
  // Natural size of a picture file in twips at 100 per cent; nullopt when it
  // cannot be read.
  virtual std::optional<std::pair<double, double>> PictureSize(const std::string& file) = 0;
  // Colour of the pixel at (x,y), or -1 outside the surface.
  virtual int32_t Point(double x, double y) = 0;
  // Clears to BackColor and puts the position at 0,0.
  virtual void Cls() = 0;

  // Paged surfaces (printers, PDF); the screen page ignores them.
  // Draws from now on only inside the box, in surface units from the
  // drawing area's corner (the origin ScaleLeft and ScaleTop set does not
  // move it), until Unclip.
  virtual void ClipTo(double left, double top, double right, double bottom) {}
  virtual void Unclip() {}
  virtual void NewPage() {}
  virtual void EndDoc() {}
  virtual void KillDoc() {}
};

}  // namespace kex
