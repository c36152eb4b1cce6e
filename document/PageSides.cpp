#include "document/PageSides.h"

#include <algorithm>
#include <cmath>

#include "common/TextFile.h"
#include "document/ReportSession.h"

namespace kex {

namespace {

// One dot of the page at 100 per cent: a letter's cell may stand this far
// past the side without ink there.
constexpr double kEdgeSlack = 15;

}  // namespace

SideWatch::SideWatch(Surface& page, const LayoutState& layout) : page_(page), layout_(layout) {
  static_cast<Surface&>(*this) = static_cast<const Surface&>(page);
}

void SideWatch::Finish() { static_cast<Surface&>(page_) = static_cast<const Surface&>(*this); }

Surface& SideWatch::Push() {
  if (!(page_.Font == Font)) page_.Font = Font;
  page_.CurrentX = CurrentX;
  page_.CurrentY = CurrentY;
  page_.FontTransparent = FontTransparent;
  page_.FontAngle = FontAngle;
  page_.ForeColor = ForeColor;
  page_.BackColor = BackColor;
  page_.FillColor = FillColor;
  page_.FillSolid = FillSolid;
  page_.DrawWidth = DrawWidth;
  page_.Style = Style;
  page_.ScaleLeft = ScaleLeft;
  page_.ScaleTop = ScaleTop;
  return page_;
}

void SideWatch::Pull() {
  CurrentX = page_.CurrentX;
  CurrentY = page_.CurrentY;
}

void SideWatch::Watch(double x1, double x2) {
  // The report's own lines: marks and notes over the page are the user's.
  if (!layout_.PassActive) return;
  const double zoom = layout_.ZoomFactor;
  const double left = std::min(x1, x2) - ScaleLeft, right = std::max(x1, x2) - ScaleLeft;
  char edges = 0;
  if (left < -kEdgeSlack * zoom) edges |= PageIndex::FitNote::kLeftEdge;
  if (right > (layout_.PageWidth + kEdgeSlack) * zoom) edges |= PageIndex::FitNote::kRightEdge;
  if (edges == 0) return;
  std::string line = TrimBlanks(layout_.CurrentLine);
  if (!crossed_.empty() && crossed_.back().Line == line) {
    crossed_.back().Edges |= edges;
    return;
  }
  crossed_.push_back({std::move(line), edges});
}

double SideWatch::TextWidth(std::string_view text) { return Push().TextWidth(text); }
double SideWatch::TextHeight(std::string_view text) { return Push().TextHeight(text); }

void SideWatch::Print(std::string_view text) {
  Surface& s = Push();
  // Blanks draw nothing, wherever they fall.
  if (text.find_first_not_of(' ') != std::string_view::npos) Watch(CurrentX, CurrentX + s.TextWidth(text));
  s.Print(text);
  Pull();
}

void SideWatch::Line(double x1, double y1, double x2, double y2, std::optional<int32_t> color) {
  Watch(x1, x2);
  Push().Line(x1, y1, x2, y2, color);
  Pull();
}

void SideWatch::Box(double x1, double y1, double x2, double y2, std::optional<int32_t> color) {
  Watch(x1, x2);
  Push().Box(x1, y1, x2, y2, color);
  Pull();
}

void SideWatch::FilledBox(double x1, double y1, double x2, double y2, std::optional<int32_t> color) {
  Watch(x1, x2);
  Push().FilledBox(x1, y1, x2, y2, color);
  Pull();
}

void SideWatch::Bar(double x1, double y1, double x2, double y2) {
  Watch(x1, x2);
  Push().Bar(x1, y1, x2, y2);
  Pull();
}

void SideWatch::Circle(double x, double y, double radius, std::optional<int32_t> color, double aspect,
                       std::optional<double> startAngle, std::optional<double> endAngle) {
  // A tall ellipse is narrower than its radius.
  const double half = std::abs(radius) * (std::abs(aspect) > 1 ? 1 / std::abs(aspect) : 1);
  Watch(x - half, x + half);
  Push().Circle(x, y, radius, color, aspect, startAngle, endAngle);
  Pull();
}

bool SideWatch::PaintPicture(const std::string& file, double x, double y, double width, double height) {
  const bool painted = Push().PaintPicture(file, x, y, width, height);
  Pull();
  if (painted) Watch(x, x + width);
  return painted;
}

std::optional<std::pair<double, double>> SideWatch::PictureSize(const std::string& file) {
  return Push().PictureSize(file);
}

int32_t SideWatch::Point(double x, double y) {
  const int32_t colour = Push().Point(x, y);
  Pull();
  return colour;
}

void SideWatch::Cls() {
  Push().Cls();
  Pull();
}

void SideWatch::ClipTo(double left, double top, double right, double bottom) {
  Push().ClipTo(left, top, right, bottom);
}

void SideWatch::Unclip() { Push().Unclip(); }

void NoteSidesCrossed(PageIndex& index, int32_t page, std::vector<SideWatch::Crossed> crossed) {
  using Note = PageIndex::FitNote;
  for (SideWatch::Crossed& c : crossed) {
    auto kept = std::find_if(index.FitNotes.begin(), index.FitNotes.end(), [&](const Note& n) {
      return n.What == Note::SideCut && n.Page == page && n.Line == c.Line;
    });
    if (kept == index.FitNotes.end()) index.FitNotes.push_back({page, Note::SideCut, std::move(c.Line), c.Edges});
    else kept->Parts |= c.Edges;
  }
}

}  // namespace kex
