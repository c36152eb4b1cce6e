#include "interp/ShapeCommands.h"

#include <gtest/gtest.h>

#include <cmath>

#include <string>
#include <vector>

#include "common/Numbers.h"
#include "interp/InterpFixture.h"

using namespace kex;
using kextest::InterpFixture;

namespace {

struct Geometry {
  SurfaceCallKind kind;
  double x1, y1, x2, y2;  // circles: centre and radius in x1, y1, x2
};

struct ShapeCase {
  std::string command;
  double zoom;
  Geometry drawn;
  double penX, penY;  // afterwards
  double currentX = 700;
  DrawStyle style = DrawStyle::Solid;
};

// Pen at (300, 400 x zoom) and CurrentX 700 before each command; the font is
// 8 points x zoom, so "a" is 200 x zoom high and the circle unit u 200/3 x zoom.
void RunShapes(const std::vector<ShapeCase>& cases, const std::string& boxZmz = "") {
  for (const ShapeCase& c : cases) {
    SCOPED_TRACE(c.command + " at zoom " + std::to_string(c.zoom));
    InterpFixture f;
    f.ctx.BOXZMZ = boxZmz;
    f.ctx.Variables.Slots[1] = {"$C", "150"};
    f.layout().ZoomFactor = c.zoom;
    f.layout().CurrentX = 700;
    f.surface.Font.size = 8 * c.zoom;
    f.surface.CurrentX = 300;
    f.surface.CurrentY = 400 * c.zoom;
    f.surface.ForeColor = RGB(0, 128, 0);
    ApplyDrawCommand(f.ctx, c.command);
    ASSERT_EQ(f.surface.calls.size(), 1u) << f.surface.Describe();
    const SurfaceCall& call = f.surface.calls[0];
    EXPECT_EQ(call.kind, c.drawn.kind);
    EXPECT_NEAR(call.x1, c.drawn.x1, 1e-9);
    EXPECT_NEAR(call.y1, c.drawn.y1, 1e-9);
    EXPECT_NEAR(call.x2, c.drawn.x2, 1e-9);
    if (call.kind != SurfaceCallKind::Circle) {
      EXPECT_NEAR(call.y2, c.drawn.y2, 1e-9);
    }
    EXPECT_EQ(call.EffectiveColor(), RGB(0, 128, 0));
    EXPECT_EQ(call.state.Style, c.style);
    EXPECT_EQ(f.surface.Style, DrawStyle::Solid);
    EXPECT_NEAR(f.surface.CurrentX, c.penX, 1e-9);
    EXPECT_NEAR(f.surface.CurrentY, c.penY, 1e-9);
    EXPECT_NEAR(f.layout().CurrentX, c.currentX, 1e-9);
    EXPECT_TRUE(f.boxes.shown.empty());
  }
}

TEST(ShapeCommands, Lines) {
  using K = SurfaceCallKind;
  RunShapes({
      // LINE runs along the pen's Y and leaves the pen at its end.
      {"LINE=100,2000", 1, {K::Line, 100, 400, 2000, 400}, 2000, 400},
      {"LINE=100,2000", 2, {K::Line, 200, 800, 4000, 800}, 4000, 800},
      {"LINE=$C,$C * 2,1", 2, {K::Line, 300, 800, 600, 800}, 600, 800, 700, DrawStyle::Dot},
      // XYLINE and ANYLINE put the pen back; a left-out y is the pen's.
      {"XYLINE=100,,2000,", 1, {K::Line, 100, 400, 2000, 400}, 300, 400},
      {"XYLINE=100,,2000,", 2, {K::Line, 200, 800, 4000, 800}, 300, 800},
      {"XYLINE=100,0,2000,0,1", 2, {K::Line, 200, 0, 4000, 0}, 300, 800, 700, DrawStyle::Dot},
      {"XYLINE=$C,50,$C + 1,60", 1, {K::Line, 150, 50, 151, 60}, 300, 400},
      // A left-out dy is one line spacing.
      {"ANYLINE=500,,0,", 1, {K::Line, 500, 400, 500, 600}, 300, 400},
      {"ANYLINE=500,,0,", 2, {K::Line, 1000, 800, 1000, 1200}, 300, 800},
      {"ANYLINE=$C,100,50,-20", 2, {K::Line, 300, 200, 400, 160}, 300, 800},
  });
}

TEST(ShapeCommands, Boxes) {
  using K = SurfaceCallKind;
  // x and y of 0 are the pen's position.
  RunShapes({
      {"BOX=0,0,1000,500", 1, {K::Box, 300, 400, 1300, 900}, 300, 400},
      {"BOX=0,0,1000,500", 2, {K::Box, 300, 800, 2300, 1800}, 300, 800},
      {"BOX=100,200,300,400,1", 2, {K::Box, 200, 400, 800, 1200}, 300, 800, 700, DrawStyle::Dot},
      {"BOX=$C,200,300,400", 1, {K::Box, 150, 200, 450, 600}, 300, 400},
      {"BOXF=100,200,300,400", 1, {K::FilledBox, 100, 200, 400, 600}, 300, 400},
      {"BOXF=0,0,300,400,1", 2, {K::FilledBox, 300, 800, 900, 1600}, 300, 800},
  });
  // With BOXZMZ exactly "Y" an x of 0 is the left edge; y 0 is still the pen's.
  RunShapes({{"BOX=0,0,1000,500", 2, {K::Box, 0, 800, 2000, 1800}, 300, 800},
             {"BOXF=0,0,1000,500", 1, {K::FilledBox, 0, 400, 1000, 900}, 300, 400}},
            "Y");
  RunShapes({{"BOX=0,0,1000,500", 1, {K::Box, 300, 400, 1300, 900}, 300, 400}}, "y");
}

TEST(ShapeCommands, Circles) {
  using K = SurfaceCallKind;
  const double u = 200.0 / 3;
  RunShapes({
      // Left out: radius u, centred u right of CurrentX and in the middle of
      // the text line; the text goes on 2u further.
      {"CIRCLE=,,", 1, {K::Circle, 700 + u, 400 + 1.5 * u, u, 0}, 700 + u, 400, 700 + 2 * u},
      {"CIRCLE=,,", 2, {K::Circle, 700 + 2 * u, 800 + 3 * u, 2 * u, 0}, 700 + 2 * u, 800, 700 + 4 * u},
      {"CIRCLE=1000,2000,300", 2, {K::Circle, 2000, 4000, 600, 0}, 2000, 800},
      // CIRC by its corner; a left-out diameter is one line spacing.
      {"CIRC=,,", 1, {K::Circle, 800, 500, 100, 0}, 800, 400, 700 + 2 * u},
      {"CIRC=,,", 2, {K::Circle, 900, 1000, 200, 0}, 900, 800, 700 + 4 * u},
      {"CIRC=1000,2000,600", 2, {K::Circle, 2600, 4600, 600, 0}, 2600, 800},
      {"CIRC=$C,100,", 1, {K::Circle, 250, 200, 100, 0}, 250, 400},
  });
}

TEST(ShapeCommands, HiddenRegionDrawsNothingButDoesTheRest) {
  InterpFixture f;
  f.layout().PrintRegion = 0;
  f.layout().ShowNonPrinting = 0;
  f.layout().CurrentX = 700;
  f.surface.CurrentY = 400;
  f.surface.ForeColor = RGB(255, 0, 0);
  for (const char* c : {"LINE=100,2000", "BOXF=1,2,3,4", "CIRCLE=,,", "XYLINE=1,2,3,4", "BOX=1,1,5,5"})
    ApplyDrawCommand(f.ctx, c);
  EXPECT_TRUE(f.surface.calls.empty());
  EXPECT_EQ(f.ctx.Markable.MarkableColours[1], RGB(255, 0, 0));
  EXPECT_NEAR(f.layout().CurrentX, 700 + 400.0 / 3, 1e-9);
  EXPECT_NEAR(f.surface.CurrentX, 700 + 200.0 / 3, 1e-9);  // at the circle's centre
}

TEST(ShapeCommands, FilledBoxesAddTheirColourToTheMarkableColours) {
  InterpFixture f;
  const MarkableColourTable& m = f.ctx.Markable;
  EXPECT_EQ(m.MarkableColours[0], 0xFFFFFF);
  EXPECT_EQ(m.MarkableCount, 0);
  for (int32_t colour : {RGB(255, 0, 0), RGB(0, 255, 0), RGB(255, 0, 0)}) {
    f.surface.ForeColor = colour;
    ApplyDrawCommand(f.ctx, "BOXF=1,1,10,10");
  }
  EXPECT_EQ(m.MarkableColours[1], RGB(255, 0, 0));
  EXPECT_EQ(m.MarkableColours[2], RGB(0, 255, 0));
  EXPECT_EQ(m.MarkableCount, 1);  // the slot that holds it, lower than before
  // Black is never kept: its slot stays free for the next colour.
  f.surface.ForeColor = 0;
  ApplyDrawCommand(f.ctx, "BOXF=1,1,10,10");
  EXPECT_EQ(m.MarkableCount, 3);
  EXPECT_EQ(m.MarkableColours[3], 0);
  // Only boxes that fill.
  f.surface.ForeColor = RGB(1, 1, 1);
  ApplyDrawCommand(f.ctx, "BOX=1,1,10,10");
  EXPECT_EQ(m.MarkableCount, 3);

  // All hundred slots taken: nothing more is kept, and the count stays at 100.
  InterpFixture full;
  for (int i = 1; i <= 101; ++i) {
    full.surface.ForeColor = i;
    ApplyDrawCommand(full.ctx, "BOXF=1,1,10,10");
  }
  EXPECT_EQ(full.ctx.Markable.MarkableColours[100], 100);
  EXPECT_EQ(full.ctx.Markable.MarkableCount, 100);
}

// A filled box is background: the page's highlighter bands stay over it,
// laid again over what of the box they cover; nothing else brings them up.
TEST(ShapeCommands, AFilledBoxKeepsTheMarkersOverIt) {
  const int32_t red = RGB(255, 0, 0);
  struct Case {
    const char* command;
    double zoom;
    std::vector<double> laid;  // the band's part laid again, none when empty
  } cases[] = {
      {"BOXF=1200,1000,1000,500", 1, {1200, 1000, 1500, 1100}},
      {"BOXF=2200,1500,-1000,-500", 1, {1200, 1000, 1500, 1100}},
      {"BOXF=600,500,100,100", 2, {1200, 1000, 1400, 1100}},
      {"BOXF=5000,5000,100,100", 1, {}},
      {"BOX=1200,1000,1000,500", 1, {}},
      {"XYLINE=0,900,3000,900", 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    InterpFixture f;
    f.layout().ZoomFactor = c.zoom;
    f.ctx.MarkerBands = {{1000, 900, 1500, 1100, red}};
    f.surface.CurrentX = 300;
    f.surface.CurrentY = 1000;
    ApplyDrawCommand(f.ctx, c.command);
    std::vector<double> laid;
    for (const SurfaceCall& call : f.surface.calls)
      if (call.color == red) laid = {call.x1, call.y1, call.x2, call.y2};
    EXPECT_EQ(laid, c.laid);
    if (!c.laid.empty()) EXPECT_EQ(f.surface.calls.back().color, red);
    EXPECT_EQ(f.surface.CurrentX, 300);
  }
}

TEST(ShapeCommands, ValuesThePageCannotTake) {
  struct Case {
    std::string command;
    std::vector<std::string> boxes;
    size_t drawn;
  };
  const std::vector<Case> cases = {
      {"CIRCLE=100,100,-5", {"CIRCLE=100,100,-5: <207>"}, 0},
      {"CIRC=100,100,-5", {"CIRC=100,100,-5: <207>"}, 0},
      {"BOX=1e300,0,10,10", {"BOX=1e300,0,10,10: <207>"}, 0},
      {"BOXF=0,0,1e300,10", {"BOXF=0,0,1e300,10: <207>"}, 0},
      // Lines have no warning: one off any page is just left out.
      {"LINE=1e300,0", {}, 0},
      {"XYLINE=0,0,5,1e300", {}, 0},
      // Far off the page is still a place.
      {"LINE=-5000,99999", {}, 1},
      // An unknown column is told once; the left-out position applies.
      {"CIRC=$NOPE,,", {"<209>: $NOPE"}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    InterpFixture f;
    f.ctx.ShowInterpreterErrors = 'Y';
    ApplyDrawCommand(f.ctx, c.command);
    EXPECT_EQ(f.ErrorTexts(), c.boxes);
    EXPECT_EQ(f.surface.calls.size(), c.drawn);
    EXPECT_TRUE(std::isfinite(f.surface.CurrentX) && std::isfinite(f.surface.CurrentY));
  }
}

}  // namespace
