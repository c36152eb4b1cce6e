/*
 * A drawing surface that paints nothing: it keeps a list of the calls made on it, each with the
 * drawing state at that moment, and moves the current position as drawing would. Drawing methods
 * record first and move afterwards, so a recorded state shows where the call began. With `record`
 * off the position still moves but the list does not grow. Text sizes come from a fixed formula
 * and picture sizes from a table the user fills, so results do not depend on installed fonts or
 * files. The remaining methods search the list, answer the colour at a point from it, or write it
 * out as text.
 */
#include "platform/RecordingSurface.h"

#include <algorithm>
#include <cstdio>

namespace kex {

// The names go into the text of Describe, so changing one changes that text.
const char* SurfaceCallKindName(SurfaceCallKind kind) {
  switch (kind) {
    case SurfaceCallKind::Print: return "Print";
    case SurfaceCallKind::Line: return "Line";
    case SurfaceCallKind::Box: return "Box";
    case SurfaceCallKind::FilledBox: return "FilledBox";
    case SurfaceCallKind::Bar: return "Bar";
    case SurfaceCallKind::Circle: return "Circle";
    case SurfaceCallKind::PaintPicture: return "PaintPicture";
    case SurfaceCallKind::Cls: return "Cls";
    case SurfaceCallKind::NewPage: return "NewPage";
    case SurfaceCallKind::EndDoc: return "EndDoc";
    case SurfaceCallKind::KillDoc: return "KillDoc";
  }
  // Reached only by a value outside the listed kinds. The switch has no default, so compilers can
  // warn when a new kind is not named.
  return "?";
}

// Copies the state and leaves the call's own values to the caller. Fill in the returned call
// before recording another: the scratch slot is overwritten by the next one.
SurfaceCall& RecordingSurface::Record(SurfaceCallKind kind) {
  // When not recording, the call is built in a scratch slot and dropped.
  SurfaceCall& call = record ? calls.emplace_back() : (scratch_ = SurfaceCall{});
  call.kind = kind;
  SurfaceStateSnapshot& s = call.state;
  s.CurrentX = CurrentX;
  s.CurrentY = CurrentY;
  s.Font = Font;
  s.ForeColor = ForeColor;
  s.BackColor = BackColor;
  s.FontTransparent = FontTransparent;
  s.DrawWidth = DrawWidth;
  s.Style = Style;
  s.FillColor = FillColor;
  s.FillSolid = FillSolid;
  s.FontAngle = FontAngle;
  return call;
}

// Ten units per point of font size and byte of text, a tenth more for bold: 5 bytes at size 12
// give 600, or 660 in bold. Bytes are counted, not characters, so a character of two bytes counts
// twice.
double RecordingSurface::TextWidth(std::string_view text) {
  double width = 10.0 * Font.size * static_cast<double>(text.size());
  return Font.bold ? width * 1.1 : width;
}

// Depends on the font size alone, 300 at size 12. Line ends in the text add nothing.
double RecordingSurface::TextHeight(std::string_view) { return 25.0 * Font.size; }

void RecordingSurface::Print(std::string_view text) {
  double width = TextWidth(text);
  if (record) Record(SurfaceCallKind::Print).text = std::string(text);
  // Only the horizontal position moves; a caller that wants a new line sets CurrentY itself.
  CurrentX += width;
}

// The common part of lines, boxes and bars. The position ends at the second corner as given, even
// when that lies left of or above the first.
void RecordingSurface::DrawSpan(SurfaceCallKind kind, double x1, double y1, double x2, double y2,
                                std::optional<int32_t> color) {
  if (record) {
    SurfaceCall& c = Record(kind);
    c.x1 = x1, c.y1 = y1, c.x2 = x2, c.y2 = y2, c.color = color;
  }
  CurrentX = x2;
  CurrentY = y2;
}

void RecordingSurface::Line(double x1, double y1, double x2, double y2,
                            std::optional<int32_t> color) {
  DrawSpan(SurfaceCallKind::Line, x1, y1, x2, y2, color);
}

void RecordingSurface::Box(double x1, double y1, double x2, double y2,
                           std::optional<int32_t> color) {
  DrawSpan(SurfaceCallKind::Box, x1, y1, x2, y2, color);
}

void RecordingSurface::FilledBox(double x1, double y1, double x2, double y2,
                                 std::optional<int32_t> color) {
  DrawSpan(SurfaceCallKind::FilledBox, x1, y1, x2, y2, color);
}

void RecordingSurface::Bar(double x1, double y1, double x2, double y2) {
  // A bar takes no colour of its own; the empty one leaves the choice to EffectiveColor.
  DrawSpan(SurfaceCallKind::Bar, x1, y1, x2, y2, {});
}

void RecordingSurface::Circle(double x, double y, double radius, std::optional<int32_t> color,
                              double aspect, std::optional<double> startAngle,
                              std::optional<double> endAngle) {
  if (record) {
    SurfaceCall& c = Record(SurfaceCallKind::Circle);
    // The radius is kept in x2, where Describe reads it; y2 is not set for a circle.
    c.x1 = x, c.y1 = y, c.x2 = radius, c.color = color;
    c.aspect = aspect;
    c.startAngle = startAngle;
    c.endAngle = endAngle;
  }
  // The position ends at the centre, not on the edge.
  CurrentX = x;
  CurrentY = y;
}

// The call is recorded even when the picture is unknown and the answer is false. The current
// position does not move.
bool RecordingSurface::PaintPicture(const std::string& file, double x, double y, double width,
                                    double height) {
  if (record) {
    SurfaceCall& c = Record(SurfaceCallKind::PaintPicture);
    c.text = file;
    // For a picture x2 and y2 hold width and height, not a second corner.
    c.x1 = x, c.y1 = y, c.x2 = width, c.y2 = height;
  }
  return pictures.count(file) != 0;
}

std::optional<std::pair<double, double>> RecordingSurface::PictureSize(const std::string& file) {
  auto it = pictures.find(file);
  if (it == pictures.end()) return std::nullopt;
  return it->second;
}

// Finds a colour by going back through the recorded calls. Only filled boxes and bars count:
// lines, circles, text and pictures are passed over. A point outside the scale answers -1, while
// one exactly on its far edge is still inside.
int32_t RecordingSurface::Point(double x, double y) {
  if (x < 0 || y < 0 || x > scaleWidth_ || y > scaleHeight_) return -1;
  // The newest filled box drawn since the last clear that covers the point.
  for (auto it = calls.rbegin(); it != calls.rend(); ++it) {
    // Whatever was drawn before a clear is covered by it, so the search ends here and the cleared
    // colour answers.
    if (it->kind == SurfaceCallKind::Cls) break;
    const bool bar = it->kind == SurfaceCallKind::Bar;
    if (it->kind != SurfaceCallKind::FilledBox && !bar) continue;
    // Corners may come in any order, so they are sorted first. From (0,0) to (10,10), the point
    // (10,5) is in a filled box but not in a bar.
    double left = std::min(it->x1, it->x2), right = std::max(it->x1, it->x2);
    double top = std::min(it->y1, it->y2), bottom = std::max(it->y1, it->y2);
    // A bar leaves out its far edges; a filled box holds both corners.
    const bool inside = bar ? x < right && y < bottom : x <= right && y <= bottom;
    if (x >= left && y >= top && inside) return it->EffectiveColor();
  }
  // The background as it was at the last clear; setting BackColor later does not change it.
  return clsColor_;
}

void RecordingSurface::Cls() {
  // Recorded before the position is reset, so the call shows where drawing stood when the clear
  // came.
  if (record) Record(SurfaceCallKind::Cls);
  clsColor_ = BackColor;
  CurrentX = 0;
  CurrentY = 0;
}

// Resets the position as Cls does, but leaves the colour that Point falls back on.
void RecordingSurface::NewPage() {
  if (record) Record(SurfaceCallKind::NewPage);
  CurrentX = 0;
  CurrentY = 0;
}

// Ending or dropping the document only leaves a mark in the list: earlier calls and the position
// stay as they are.
void RecordingSurface::EndDoc() {
  if (record) Record(SurfaceCallKind::EndDoc);
}

void RecordingSurface::KillDoc() {
  if (record) Record(SurfaceCallKind::KillDoc);
}

std::vector<std::string> RecordingSurface::PrintedTexts() const {
  std::vector<std::string> texts;
  for (const SurfaceCall& c : calls)
    if (c.kind == SurfaceCallKind::Print) texts.push_back(c.text);
  return texts;
}

// Returns copies in the order drawn, so the result stays valid and unchanged while more is
// recorded.
std::vector<SurfaceCall> RecordingSurface::CallsOf(SurfaceCallKind kind) const {
  std::vector<SurfaceCall> out;
  for (const SurfaceCall& c : calls)
    if (c.kind == kind) out.push_back(c);
  return out;
}

size_t RecordingSurface::CountOf(SurfaceCallKind kind) const {
  return static_cast<size_t>(
      std::count_if(calls.begin(), calls.end(), [kind](const SurfaceCall& c) { return c.kind == kind; }));
}

// Matches the whole text of one Print, with case and spaces; text printed in two pieces is not
// found as one.
std::vector<SurfaceCall> RecordingSurface::PrintsOf(std::string_view text) const {
  std::vector<SurfaceCall> out;
  for (const SurfaceCall& c : calls)
    if (c.kind == SurfaceCallKind::Print && c.text == text) out.push_back(c);
  return out;
}

// The separator follows every text, the last one too: "a" and "b" with "|" give "a|b|".
std::string RecordingSurface::PrintedText(std::string_view separator) const {
  std::string out;
  for (const SurfaceCall& c : calls) {
    if (c.kind != SurfaceCallKind::Print) continue;
    out += c.text;
    out += separator;
  }
  return out;
}

// One line per call, in drawing order, beginning with the position before the call. %g keeps six
// significant digits, so 1234567 appears as 1.23457e+06 and close values can look alike.
std::string RecordingSurface::Describe() const {
  std::string out;
  // Holds only the formatted numbers and short words. Texts, font names and file names are
  // appended as strings, so their length is not limited by it.
  char buf[256];
  for (const SurfaceCall& c : calls) {
    const SurfaceStateSnapshot& s = c.state;
    std::snprintf(buf, sizeof buf, "%s at (%g,%g)", SurfaceCallKindName(c.kind), s.CurrentX,
                  s.CurrentY);
    out += buf;
    switch (c.kind) {
      case SurfaceCallKind::Print:
        out += " \"" + c.text + "\" font " + s.Font.name;
        // The character set too: it decides which characters the bytes are.
        std::snprintf(buf, sizeof buf, " %g%s%s charset %d color %d", s.Font.size, s.Font.bold ? " bold" : "",
                      s.Font.italic ? " italic" : "", s.Font.charset, static_cast<int>(s.ForeColor));
        out += buf;
        break;
      case SurfaceCallKind::Line:
      case SurfaceCallKind::Box:
      case SurfaceCallKind::FilledBox:
      case SurfaceCallKind::Bar:
        // The colour shown is the effective one, so a call made without a colour still shows a
        // number.
        std::snprintf(buf, sizeof buf, " (%g,%g)-(%g,%g) color %d", c.x1, c.y1, c.x2, c.y2,
                      static_cast<int>(c.EffectiveColor()));
        out += buf;
        break;
      case SurfaceCallKind::Circle:
        std::snprintf(buf, sizeof buf, " centre (%g,%g) radius %g aspect %g color %d", c.x1, c.y1,
                      c.x2, c.aspect, static_cast<int>(c.EffectiveColor()));
        out += buf;
        break;
      case SurfaceCallKind::PaintPicture:
        std::snprintf(buf, sizeof buf, " (%g,%g) size %gx%g", c.x1, c.y1, c.x2, c.y2);
        out += " " + c.text + buf;
        break;
      // Clears, page changes and document ends have no values of their own; kind and position are
      // the whole line.
      default:
        break;
    }
    out += "\n";
  }
  return out;
}

}  // namespace kex
