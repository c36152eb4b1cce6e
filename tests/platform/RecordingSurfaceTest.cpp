/*
 * Checks the recording drawing surface that stands in for a real one, using fixed arithmetic for
 * text metrics and a log of drawing calls. Each test builds its own surface, sets pen, font or
 * colour state, draws, then reads back the pen position, the logged calls or a pixel colour.
 * Expected values depend on call order, because drawing moves the pen and each logged call keeps
 * the state from before that move.
 */
#include "platform/RecordingSurface.h"

#include <gtest/gtest.h>

namespace kex {
namespace {

TEST(RecordingSurface, MetricsFollowTheFixedRule) {
  struct Case {
    double size;
    bool bold;
    std::string text;
    double width;
    double height;
  };
  // Width is bytes × size × 10, times 1.1 when bold; height is size × 25, even for empty text. For
  // example, bold "ab" at 7.5 gives 2 × 7.5 × 10 × 1.1 = 165 wide and 187.5 high.
  const Case cases[] = {
      {8, false, "abc", 240, 200},
      {8, true, "abc", 264, 200},
      {10, false, "", 0, 250},
      {12, false, "\xe9t\xe9", 360, 300},  // bytes, not characters
      {7.5, true, "ab", 165, 187.5},
  };
  for (const Case& c : cases) {
    RecordingSurface s;
    s.Font.size = c.size;
    s.Font.bold = c.bold;
    EXPECT_DOUBLE_EQ(s.TextWidth(c.text), c.width) << c.text;
    EXPECT_DOUBLE_EQ(s.TextHeight(c.text), c.height) << c.text;
  }
}

TEST(RecordingSurface, RecordsCallsWithTheStateInForce) {
  RecordingSurface s(5000, 3000);
  s.CurrentX = 100;
  s.CurrentY = 200;
  s.Font.name = "times new roman";
  s.Font.size = 10;
  s.ForeColor = 0xFF;
  s.Print("Hi");
  // Two characters at size 10 are 200 wide, so the pen moves from 100 to 300 and stays on the same
  // line.
  EXPECT_DOUBLE_EQ(s.CurrentX, 300);
  EXPECT_DOUBLE_EQ(s.CurrentY, 200);
  s.Print("!");
  EXPECT_DOUBLE_EQ(s.CurrentX, 400);

  s.DrawWidth = 3;
  s.Style = DrawStyle::Dot;
  s.Line(10, 20, 30, 40);
  EXPECT_DOUBLE_EQ(s.CurrentX, 30);
  EXPECT_DOUBLE_EQ(s.CurrentY, 40);
  s.Box(1, 2, 3, 4, 0x00FF00);
  s.FilledBox(5, 6, 7, 8);
  EXPECT_DOUBLE_EQ(s.CurrentX, 7);
  EXPECT_DOUBLE_EQ(s.CurrentY, 8);
  s.Circle(500, 600, 70, {}, 0.5, 0.0, 3.14);
  EXPECT_DOUBLE_EQ(s.CurrentX, 500);  // the pen rests at the centre
  EXPECT_DOUBLE_EQ(s.CurrentY, 600);
  s.NewPage();
  EXPECT_DOUBLE_EQ(s.CurrentX, 0);
  EXPECT_DOUBLE_EQ(s.CurrentY, 0);
  s.EndDoc();

  // Must stop the test on a mismatch, since the fixed indexes below would otherwise read past the
  // end of the log.
  ASSERT_EQ(s.calls.size(), 8u) << s.Describe();
  const SurfaceCall& hi = s.calls[0];
  EXPECT_EQ(hi.kind, SurfaceCallKind::Print);
  EXPECT_EQ(hi.text, "Hi");
  EXPECT_DOUBLE_EQ(hi.state.CurrentX, 100);
  EXPECT_DOUBLE_EQ(hi.state.CurrentY, 200);
  EXPECT_EQ(hi.state.Font.name, "times new roman");
  EXPECT_EQ(hi.state.ForeColor, 0xFF);
  // The second Print starts where the first one left the pen.
  EXPECT_DOUBLE_EQ(s.calls[1].state.CurrentX, 300);

  const SurfaceCall& line = s.calls[2];
  EXPECT_EQ(line.kind, SurfaceCallKind::Line);
  EXPECT_EQ(line.state.DrawWidth, 3);
  EXPECT_EQ(line.state.Style, DrawStyle::Dot);
  EXPECT_EQ(line.EffectiveColor(), 0xFF);  // no colour given: the fore colour
  EXPECT_EQ(s.calls[3].EffectiveColor(), 0x00FF00);

  const SurfaceCall& circle = s.calls[5];
  // For a circle, x2 holds the radius.
  EXPECT_DOUBLE_EQ(circle.x2, 70);
  EXPECT_DOUBLE_EQ(circle.aspect, 0.5);
  EXPECT_EQ(circle.startAngle, 0.0);
  EXPECT_EQ(circle.endAngle, 3.14);

  EXPECT_EQ(s.PrintedTexts(), (std::vector<std::string>{"Hi", "!"}));
  EXPECT_EQ(s.PrintedText("|"), "Hi|!|");
  EXPECT_EQ(s.CountOf(SurfaceCallKind::NewPage), 1u);
  EXPECT_EQ(s.CallsOf(SurfaceCallKind::FilledBox).size(), 1u);
  EXPECT_EQ(s.PrintsOf("!").size(), 1u);
}

TEST(RecordingSurface, PointSeesFilledBoxesAndClear) {
  RecordingSurface s(1000, 1000);
  // Points outside the surface give -1; an untouched point inside gives white.
  EXPECT_EQ(s.Point(-1, 10), -1);
  EXPECT_EQ(s.Point(10, 1001), -1);
  EXPECT_EQ(s.Point(10, 10), 0xFFFFFF);
  s.FilledBox(100, 100, 0, 0, 0x123456);  // corners in any order
  s.ForeColor = 0x0000FF;
  // With no colour passed, the box takes ForeColor. It overlaps the first box from 50 to 100, so
  // (60, 60) shows that the later box wins.
  s.FilledBox(50, 50, 200, 200);
  EXPECT_EQ(s.Point(10, 10), 0x123456);
  EXPECT_EQ(s.Point(60, 60), 0x0000FF);
  EXPECT_EQ(s.Point(300, 300), 0xFFFFFF);

  s.BackColor = 0x00FF00;
  s.CurrentX = 5;
  s.Cls();
  EXPECT_DOUBLE_EQ(s.CurrentX, 0);
  EXPECT_EQ(s.Point(10, 10), 0x00FF00);  // boxes before the clear are gone
}

TEST(RecordingSurface, PicturesComeFromTheTestMap) {
  RecordingSurface s;
  s.pictures["logo.bmp"] = {1440, 720};
  EXPECT_EQ(s.PictureSize("logo.bmp"), std::make_pair(1440.0, 720.0));
  EXPECT_FALSE(s.PictureSize("other.bmp"));
  EXPECT_TRUE(s.PaintPicture("logo.bmp", 1, 2, 3, 4));
  // An unknown picture returns false but is still logged, hence the count of 2 below.
  EXPECT_FALSE(s.PaintPicture("other.bmp", 1, 2, 3, 4));
  ASSERT_EQ(s.CountOf(SurfaceCallKind::PaintPicture), 2u);
  EXPECT_EQ(s.calls[0].text, "logo.bmp");
}

TEST(RecordingSurface, NotRecordingStillMovesAndMeasures) {
  RecordingSurface s;
  s.record = false;
  s.Font.size = 10;
  s.Print("abcd");
  s.FilledBox(0, 0, 100, 100, 0xFF);
  EXPECT_TRUE(s.calls.empty());
  // This 100 comes from the box's second corner, which replaces the position Print left.
  EXPECT_DOUBLE_EQ(s.CurrentX, 100);
  EXPECT_DOUBLE_EQ(s.TextWidth("ab"), 200);
}

}  // namespace
}  // namespace kex
