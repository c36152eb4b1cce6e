#pragma once
// A surface that hands every call on to another one, the drawing state set
// here with it, and shows its subclass the box each drawing call covers:
// what a page draws can be watched on its way to the page.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Surface.h"

namespace kex {

class RelaySurface : public Surface {
 public:
  double TextWidth(std::string_view text) override { return Measuring().TextWidth(text); }
  double TextHeight(std::string_view text) override { return Measuring().TextHeight(text); }
  void Print(std::string_view text) override;
  void Line(double x1, double y1, double x2, double y2, std::optional<int32_t> color = {}) override;
  void Box(double x1, double y1, double x2, double y2, std::optional<int32_t> color = {}) override;
  void FilledBox(double x1, double y1, double x2, double y2, std::optional<int32_t> color = {}) override;
  void Bar(double x1, double y1, double x2, double y2) override;
  void Circle(double x, double y, double radius, std::optional<int32_t> color = {}, double aspect = 1.0,
              std::optional<double> startAngle = {}, std::optional<double> endAngle = {}) override;
  bool PaintPicture(const std::string& file, double x, double y, double width, double height) override;
  std::optional<std::pair<double, double>> PictureSize(const std::string& file) override {
    return Measuring().PictureSize(file);
  }
  int32_t Point(double x, double y) override;

 protected:
  // The surface the calls go to.
  virtual Surface& Target() = 0;
  // A call drew within the corners, in this surface's units; blanks of
  // text draw nothing.
  virtual void Drawn(double x1, double y1, double x2, double y2) = 0;
  // The target's origin lies this far from this one's.
  double ShiftX = 0, ShiftY = 0;

  // The target, its font set; with all the state set, the pen back.
  Surface& Measuring();
  Surface& Push();
  void Pull();
};

}  // namespace kex
