#pragma once
// A surface that draws nothing and keeps the list of calls made on it, so
// tests can check what was drawn where without fonts or pixels.
//
// Text metrics follow a fixed rule, easy to work out by hand:
//   TextWidth(text)  = 10 x Font.size x (number of bytes of text), x 1.1 when bold
//   TextHeight(text) = 25 x Font.size, for any text including the empty one
// Print advances CurrentX by TextWidth and leaves CurrentY alone; Line, Box and
// FilledBox leave CurrentX/Y at (x2,y2); Circle at its centre; Cls and NewPage
// put them at 0,0.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/Surface.h"

namespace kex {

enum class SurfaceCallKind {
  Print,
  Line,
  Box,
  FilledBox,
  Bar,
  Circle,
  PaintPicture,
  Cls,
  NewPage,
  EndDoc,
  KillDoc,
};

const char* SurfaceCallKindName(SurfaceCallKind kind);

// The drawing state in force when a call was made.
struct SurfaceStateSnapshot {
  double CurrentX = 0;  // before the call
  double CurrentY = 0;
  SurfaceFont Font;
  int32_t ForeColor = 0;
  int32_t BackColor = 0xFFFFFF;
  bool FontTransparent = true;
  int DrawWidth = 1;
  DrawStyle Style = DrawStyle::Solid;
  int32_t FillColor = 0;
  bool FillSolid = false;
  double FontAngle = 0;
};

struct SurfaceCall {
  SurfaceCallKind kind = SurfaceCallKind::Print;
  SurfaceStateSnapshot state;
  std::string text;                // Print: the text; PaintPicture: the file
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // Line/Box/FilledBox corners;
                                   // Circle: centre in x1,y1, radius in x2;
                                   // PaintPicture: x,y in x1,y1, width,height in x2,y2
  std::optional<int32_t> color;    // the colour argument as given
  double aspect = 1.0;             // Circle
  std::optional<double> startAngle, endAngle;  // Circle arcs
  // The colour the call draws with: the argument, else ForeColor.
  int32_t EffectiveColor() const { return color ? *color : state.ForeColor; }
};

class RecordingSurface : public Surface {
 public:
  // Default size: an A4-sized page in twips.
  RecordingSurface() = default;
  RecordingSurface(double scaleWidth, double scaleHeight)
      : scaleWidth_(scaleWidth), scaleHeight_(scaleHeight) {}

  // false: a do-nothing surface (benchmarks); metrics are still answered.
  bool record = true;
  // Pictures the surface "knows": file -> natural size in twips.
  std::map<std::string, std::pair<double, double>> pictures;
  // Every call in order.
  std::vector<SurfaceCall> calls;

  double ScaleWidth() const override { return scaleWidth_; }
  double ScaleHeight() const override { return scaleHeight_; }
  double TextWidth(std::string_view text) override;
  double TextHeight(std::string_view text) override;
  void Print(std::string_view text) override;
  void Line(double x1, double y1, double x2, double y2, std::optional<int32_t> color = {}) override;
  void Box(double x1, double y1, double x2, double y2, std::optional<int32_t> color = {}) override;
  void FilledBox(double x1, double y1, double x2, double y2,
                 std::optional<int32_t> color = {}) override;
  void Bar(double x1, double y1, double x2, double y2) override;
  void Circle(double x, double y, double radius, std::optional<int32_t> color = {},
              double aspect = 1.0, std::optional<double> startAngle = {},
              std::optional<double> endAngle = {}) override;
  bool PaintPicture(const std::string& file, double x, double y, double width,
                    double height) override;
  std::optional<std::pair<double, double>> PictureSize(const std::string& file) override;
  int32_t Point(double x, double y) override;
  void Cls() override;
  void NewPage() override;
  void EndDoc() override;
  void KillDoc() override;

  // Helpers for tests.
  std::vector<std::string> PrintedTexts() const;
  std::vector<SurfaceCall> CallsOf(SurfaceCallKind kind) const;
  size_t CountOf(SurfaceCallKind kind) const;
  // The Print calls whose text is exactly `text`.
  std::vector<SurfaceCall> PrintsOf(std::string_view text) const;
  // All printed text joined, each run followed by `separator`.
  std::string PrintedText(std::string_view separator = "") const;
  void Clear() { calls.clear(); }
  // One line per call, for failure messages.
  std::string Describe() const;

 private:
  SurfaceCall& Record(SurfaceCallKind kind);
  // A line or box from (x1, y1) to (x2, y2): recorded, and the pen left at its end.
  void DrawSpan(SurfaceCallKind kind, double x1, double y1, double x2, double y2,
                std::optional<int32_t> color);

  double scaleWidth_ = 11906;
  double scaleHeight_ = 16838;
  int32_t clsColor_ = 0xFFFFFF;
  SurfaceCall scratch_;
};

}  // namespace kex
