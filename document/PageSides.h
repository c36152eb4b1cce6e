#pragma once
// What a page draws past its left or right side: pagination never measures
// widths, so the page finds it as it is drawn, on the window and on paper
// alike, and notes the line that drew it.
#include <cstdint>
#include <string>
#include <vector>

#include "interp/LayoutState.h"
#include "platform/Surface.h"

namespace kex {

// Hands every call on to the page's surface, its drawing state with it, and
// keeps the report's lines that draw past the page's sides.
class SideWatch final : public Surface {
 public:
  struct Crossed {
    std::string Line;  // as the report holds it
    char Edges = 0;    // PageIndex::FitNote::kLeftEdge | kRightEdge
  };

  SideWatch(Surface& page, const LayoutState& layout);
  // The page takes the state the drawing left.
  void Finish();
  std::vector<Crossed> TakeCrossed() { return std::move(crossed_); }

  double ScaleWidth() const override { return page_.ScaleWidth(); }
  double ScaleHeight() const override { return page_.ScaleHeight(); }
  double TextWidth(std::string_view text) override;
  double TextHeight(std::string_view text) override;
  void Print(std::string_view text) override;
  void Line(double x1, double y1, double x2, double y2, std::optional<int32_t> color = {}) override;
  void Box(double x1, double y1, double x2, double y2, std::optional<int32_t> color = {}) override;
  void FilledBox(double x1, double y1, double x2, double y2, std::optional<int32_t> color = {}) override;
  void Bar(double x1, double y1, double x2, double y2) override;
  void Circle(double x, double y, double radius, std::optional<int32_t> color = {}, double aspect = 1.0,
              std::optional<double> startAngle = {}, std::optional<double> endAngle = {}) override;
  bool PaintPicture(const std::string& file, double x, double y, double width, double height) override;
  std::optional<std::pair<double, double>> PictureSize(const std::string& file) override;
  int32_t Point(double x, double y) override;
  void Cls() override;
  void ClipTo(double left, double top, double right, double bottom) override;
  void Unclip() override;

 private:
  Surface& Push();
  void Pull();
  // What spans x1..x2 (surface units) of the line being drawn.
  void Watch(double x1, double x2);

  Surface& page_;
  const LayoutState& layout_;
  std::vector<Crossed> crossed_;
};

struct PageIndex;
// Page `page` drew `crossed`: noted once in the page index, however often
// the page is drawn.
void NoteSidesCrossed(PageIndex& index, int32_t page, std::vector<SideWatch::Crossed> crossed);

}  // namespace kex
