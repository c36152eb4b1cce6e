/*
 * Draws the design grid on a recording surface and reads the recorded calls back, picked by kind
 * through Of: filled boxes are the dots, lines the page edges and variables, prints the labels.
 * The surface's own settings are checked after drawing.
 */
#include "viewer/DesignGrid.h"

#include <gtest/gtest.h>

#include "platform/RecordingSurface.h"

using namespace kex;

namespace {
// The pointers lead into s.calls, so they hold only while the surface lives and records nothing
// more.
std::vector<const SurfaceCall*> Of(const RecordingSurface& s, SurfaceCallKind kind) {
  std::vector<const SurfaceCall*> out;
  for (const SurfaceCall& c : s.calls)
    if (c.kind == kind) out.push_back(&c);
  return out;
}
}  // namespace

TEST(DesignGrid, DotsAtTheZoomedSpacingEdgesAndTheAtVariables) {
  RecordingSurface page;
  page.Font.name = "Times";
  page.Font.size = 12;
  page.Font.bold = true;
  page.DrawWidth = 3;
  page.ForeColor = 0xFF;
  DesignGridInput in{2, 240, 16838, 11906, {{"@LEFT", "1000"}, {"$COL", "500"}, {"@X", "abc"}, {"", "9"}, {"@AFTER", "1"}}};
  DrawDesignGrid(page, in);

  const auto dots = Of(page, SurfaceCallKind::FilledBox);
  ASSERT_GE(dots.size(), 2u);
  EXPECT_DOUBLE_EQ(dots[0]->x1, 1);
  EXPECT_DOUBLE_EQ(dots[1]->y1, 1 + 480);  // 240 twips at 200 %
  EXPECT_DOUBLE_EQ(dots[0]->x2, 2);
  // Dots start at 1 and step by 480 up to twice the extent; were that limit 1000, they would stand
  // at 1, 481 and 961, and 999 / 480 rounded down, plus 1, gives 3.
  const size_t perSide = static_cast<size_t>((2 * kDesignGridExtent - 1) / 480) + 1;
  EXPECT_EQ(dots.size(), perSide * perSide);
  EXPECT_EQ(dots[0]->EffectiveColor(), 0);

  // The page's two edges, then one line per "@" variable up to the first
  // free slot; "$" columns have their own markers.
  const auto lines = Of(page, SurfaceCallKind::Line);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0]->y2, 2 * 16838);
  EXPECT_EQ(lines[1]->x2, 2 * 11906);
  EXPECT_EQ(lines[2]->x1, 2000);
  EXPECT_EQ(lines[3]->x1, 0);  // "abc" reads as 0
  EXPECT_EQ(lines[2]->state.Style, DrawStyle::Dot);
  const auto texts = Of(page, SurfaceCallKind::Print);
  ASSERT_EQ(texts.size(), 4u);
  EXPECT_EQ(texts[0]->text, "@LEFT");
  EXPECT_EQ(texts[0]->state.CurrentY, 100);  // not zoomed
  EXPECT_EQ(texts[1]->text, "1000");
  EXPECT_EQ(texts[1]->state.CurrentY, 300);
  EXPECT_EQ(texts[0]->state.Font.name, "arial");

  EXPECT_EQ(page.DrawWidth, 3);
  EXPECT_EQ(page.Style, DrawStyle::Solid);
  EXPECT_EQ(page.Font.name, "Times");
  EXPECT_EQ(page.Font.size, 12);
  EXPECT_TRUE(page.Font.bold);
  // The fore colour is not put back as the width and font are: 0xFF before, 0 after.
  EXPECT_EQ(page.ForeColor, 0);
}

TEST(DesignGrid, NoDotsBelowAPixelAndNoEndlessLoop) {
  // Steps of 0 or -240 would never reach the far edge, and 7 twips is less than a pixel of 15; the
  // page's two edges are drawn all the same.
  for (double spacing : {0.0, -240.0, 7.0}) {
    RecordingSurface page;
    DrawDesignGrid(page, {1, spacing, 1000, 1000, {}});
    EXPECT_TRUE(Of(page, SurfaceCallKind::FilledBox).empty()) << spacing;
    EXPECT_EQ(Of(page, SurfaceCallKind::Line).size(), 2u) << spacing;
  }
}
