/*
 * Runs drawing commands through the interpreter and compares the calls that reach a recording
 * surface. The printer and the layout each keep a position, so tests that depend on it put both on
 * one line with StartLine and then check how far the command moved them. What a call's numbers
 * mean depends on its kind: two ends for lines, two corners for filled boxes, place and size for
 * pictures, centre and radius for circles.
 */
#include "printinterp/PrintDrawing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/Numbers.h"
#include "printinterp/PrintFixture.h"
#include "support/TestSupport.h"

using namespace kex;
using kextest::PrintFixture;

namespace {

// A line being printed: the printer at (500, 1000), CurrentX 500.
void StartLine(PrintFixture& f) {
  f.printer.CurrentX = 500;
  f.printer.CurrentY = 1000;
  f.layout.CurrentX = 500;
  f.layout.CurrentY = 1000;
}

struct Position {
  double printerX, printerY, currentX;
  bool operator==(const Position&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Position& p) {
  return os << p.printerX << "," << p.printerY << " x " << p.currentX;
}

TEST(PrintDrawing, EachCommandDrawsInItsLayerAndMovesAlikeInEveryPass) {
  struct Case {
    const char* command;
    int layer;
  };
  const Case cases[] = {
      {"PIC=logo.bmp,100,200,300,400", kPassBackground}, {"BOXF=100,200,300,400", kPassBackground},
      {"LINE=100,900", kPassText},       {"XYLINE=100,200,300,400", kPassText},
      {"ANYLINE=100,200,0,500", kPassText}, {"BOX=100,200,1000,500", kPassText},
      {"CIRCLE=1000,500,100", kPassText},    {"CIRCLE=", kPassText},
      {"CIRC=,,300", kPassText},
  };
  // Pass 0 runs first and stores its end position in whole; passes 1 to 4 must end at the same
  // place whether they draw or not, since later text on the line starts from there.
  for (const Case& c : cases) {
    Position whole{};
    for (int pass = 0; pass <= 4; ++pass) {
      PrintFixture f;
      StartLine(f);
      f.Command(c.command, pass);
      const bool draws = pass == kPassWholePage || pass == c.layer;
      EXPECT_EQ(!f.printer.calls.empty(), draws) << c.command << " pass " << pass;
      const Position at{f.printer.CurrentX, f.printer.CurrentY, f.layout.CurrentX};
      if (pass == 0) whole = at;
      else EXPECT_EQ(at, whole) << c.command << " pass " << pass;
    }
  }
}

TEST(PrintDrawing, HiddenRegionsDrawNothingUnlessShown) {
  for (const char* command : {"BOXF=100,200,300,400", "LINE=100,900", "CIRCLE=", "PIC=a.bmp,1,1,1,1"}) {
    PrintFixture f;
    f.layout.PrintRegion = 0;
    f.Command(command);
    EXPECT_TRUE(f.printer.calls.empty()) << command;
    f.layout.ShowNonPrinting = 1;
    f.Command(command);
    EXPECT_FALSE(f.printer.calls.empty()) << command;
  }
}

TEST(PrintDrawing, Pictures) {
  struct Case {
    const char* command;
    const char* piczmz;
    double x, y, w, h;
  };
  // logo.bmp is 1000 x 500 twips; the printer stands at (500, 1000).
  for (const Case& c : {Case{"PIC=logo.bmp,0,0", "", 500, 1000, 1000, 500},
                        Case{"PIC=logo.bmp,0,0", "Y", 0, 1000, 1000, 500},
                        Case{"PIC=logo.bmp,100,200,1440", "", 100, 200, 1440, 720},
                        Case{"PIC=logo.bmp,100,200,0,720", "", 100, 200, 1440, 720},
                        Case{"PIC=logo.bmp,$A,200,10,20", "", 3000, 200, 10, 20}}) {
    PrintFixture f;
    StartLine(f);
    f.SetVariable(1, "$A", "3000");
    f.ctx.PICZMZ = c.piczmz;
    f.printer.pictures["logo.bmp"] = {1000, 500};
    f.Command(c.command);
    const auto calls = f.printer.CallsOf(SurfaceCallKind::PaintPicture);
    ASSERT_EQ(calls.size(), 1u) << c.command;
    EXPECT_EQ(calls[0].text, "logo.bmp");
    EXPECT_EQ((std::vector<double>{calls[0].x1, calls[0].y1, calls[0].x2, calls[0].y2}),
              (std::vector<double>{c.x, c.y, c.w, c.h}))
        << c.command << " PICZMZ " << c.piczmz;
    // Pictures take no room in the line, so the position stays.
    EXPECT_EQ(f.printer.CurrentX, 500);
    EXPECT_EQ(f.printer.CurrentY, 1000);
  }
  // A picture whose size cannot be read prints nothing, and says nothing.
  PrintFixture f;
  f.Command("PIC=missing.bmp,0,0");
  f.Command("PIC=,1,1,1,1");
  EXPECT_TRUE(f.printer.calls.empty());
  EXPECT_TRUE(f.boxes.shown.empty());
}

TEST(PrintDrawing, PicturesWithoutAFolderAreLookedForInTheProgramThenThePictureFolder) {
  kextest::TempDir program, base;
  // Names are found whatever their case: logo.bmp reaches Logo.BMP. both.bmp lies in both folders,
  // and the program folder wins unless the command gives a path. Width and height are given, so
  // the dummy content does not matter.
  kextest::WriteFile(base / "Logo.BMP", "x");
  kextest::WriteFile(base / "both.bmp", "x");
  kextest::WriteFile(program / "both.bmp", "x");
  PrintFixture f;
  f.ctx.ProgramFolder = program.path();
  f.ctx.PictureBaseFolder = base.path();
  f.Command("PIC=logo.bmp,1,1,1,1");
  f.Command("PIC=both.bmp,1,1,1,1");
  f.Command("PIC=" + base.path() + "/both.bmp,1,1,1,1");
  const auto calls = f.printer.CallsOf(SurfaceCallKind::PaintPicture);
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].text, base / "Logo.BMP");
  EXPECT_EQ(calls[1].text, program / "both.bmp");
  EXPECT_EQ(calls[2].text, base / "both.bmp");
}

TEST(PrintDrawing, WebPicturesAreDrawnFromTheirLocalCopy) {
  PrintFixture f;
  f.hooks.webCopies["http://example.com/img/b.png"] = "/cache/b.png";
  f.printer.pictures["/cache/b.png"] = {100, 100};
  f.Command("PIC=http://example.com/img/b.png,10,10");
  // This setting becomes the refresh flag, so the fetches from here on carry true. The last
  // address has no local copy: it is asked for, but nothing is drawn, so three fetches give two
  // pictures.
  f.ctx.RefreshDownloads = 1;
  f.Command("PIC=http://example.com/img/b.png,10,10", kPassText);  // not its layer: no fetch
  f.Command("PIC=http://example.com/img/b.png,10,10", kPassBackground);
  f.Command("PIC=http://example.com/none.png,10,10");
  EXPECT_EQ(f.hooks.fetches, (std::vector<std::pair<std::string, bool>>{
                                 {"http://example.com/img/b.png", false},
                                 {"http://example.com/img/b.png", true},
                                 {"http://example.com/none.png", true}}));
  const auto calls = f.printer.CallsOf(SurfaceCallKind::PaintPicture);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].text, "/cache/b.png");
}

TEST(PrintDrawing, TabAndPosition) {
  PrintFixture f;
  StartLine(f);
  // TAB is relative: 500 + 500 + 500 = 1500, and -200 goes back to 1300. A huge value is refused
  // with a box and the position stays.
  f.Command("TAB=500");
  f.Command("TAB=500");
  EXPECT_EQ(f.layout.CurrentX, 1500);
  EXPECT_EQ(f.printer.CurrentX, 1500);
  f.Command("TAB=-200");
  EXPECT_EQ(f.layout.CurrentX, 1300);
  f.Command("TAB=1e300");
  EXPECT_EQ(f.layout.CurrentX, 1300);
  EXPECT_EQ(f.boxes.shown.size(), 1u);

  struct Case {
    const char* command;
    double x, y;
  };
  // In XY a zero, negative or missing coordinate keeps that axis where it is.
  for (const Case& c : {Case{"XY=0,3000", 500, 3000}, Case{"XY=-5,3000", 500, 3000},
                        Case{"XY=1440,0", 1440, 1000}, Case{"XY=$A,", 2000, 1000}, Case{"XY=", 500, 1000}}) {
    PrintFixture p;
    StartLine(p);
    p.SetVariable(1, "$A", "2000");
    p.Command(c.command);
    EXPECT_EQ((std::vector<double>{p.layout.CurrentX, p.printer.CurrentX, p.layout.CurrentY, p.printer.CurrentY}),
              (std::vector<double>{c.x, c.x, c.y, c.y}))
        << c.command;
  }
}

TEST(PrintDrawing, Circles) {
  // Text height 200: a third is 66.67.
  const double third = 200.0 / 3;
  PrintFixture f;
  StartLine(f);
  // With no values the circle is set into the line: radius 66.67, centre one radius to the right
  // and 1.5 radii down, at 566.67 and 1100. The position then moves three radii, from 500 to 700.
  f.Command("CIRCLE=");
  auto circles = f.printer.CallsOf(SurfaceCallKind::Circle);
  ASSERT_EQ(circles.size(), 1u);
  EXPECT_DOUBLE_EQ(circles[0].x1, 500 + third);
  EXPECT_DOUBLE_EQ(circles[0].y1, 1000 + third * 1.5);
  EXPECT_DOUBLE_EQ(circles[0].x2, third);
  EXPECT_DOUBLE_EQ(f.layout.CurrentX, 500 + 3 * third);
  EXPECT_DOUBLE_EQ(f.printer.CurrentX, f.layout.CurrentX);
  EXPECT_EQ(f.printer.CurrentY, 1000);

  PrintFixture given;
  StartLine(given);
  // A given centre takes the circle out of the line, so the position does not move.
  given.Command("CIRCLE=1000,500,100");
  circles = given.printer.CallsOf(SurfaceCallKind::Circle);
  ASSERT_EQ(circles.size(), 1u);
  EXPECT_EQ((std::vector<double>{circles[0].x1, circles[0].y1, circles[0].x2}),
            (std::vector<double>{1000, 500, 100}));
  EXPECT_EQ(given.layout.CurrentX, 500);
  EXPECT_EQ(given.printer.CurrentX, 500);

  // A centre that is no plain number: the box, no circle, the position kept.
  PrintFixture bad;
  StartLine(bad);
  bad.Command("CIRCLE=12abc,500");
  EXPECT_EQ(bad.printer.CountOf(SurfaceCallKind::Circle), 0u);
  EXPECT_EQ(bad.BoxTexts(), std::vector<std::string>{"CIRCLE=12abc,500: <207>"});
  EXPECT_EQ(bad.printer.CurrentX, 500);
  EXPECT_EQ(bad.printer.CurrentY, 1000);
  // Letters alone count as no centre at all.
  bad.Command("CIRCLE=abc");
  EXPECT_EQ(bad.printer.CountOf(SurfaceCallKind::Circle), 1u);

  PrintFixture c;
  StartLine(c);
  c.layout.LineSpacing = 240;
  // CIRC takes its third value as a diameter: 300 gives radius 150, with the centre 150 right of
  // and below the position. Without it the line spacing of 240 serves, radius 120. Either way the
  // position moves two thirds of the text height, so the second centre is at 500 + 133.33 + 120.
  c.Command("CIRC=,,300");
  c.Command("CIRC=");
  circles = c.printer.CallsOf(SurfaceCallKind::Circle);
  ASSERT_EQ(circles.size(), 2u);
  EXPECT_EQ((std::vector<double>{circles[0].x1, circles[0].y1, circles[0].x2}),
            (std::vector<double>{650, 1150, 150}));
  EXPECT_DOUBLE_EQ(circles[1].x1, 500 + 2 * third + 120);
  EXPECT_EQ(circles[1].x2, 120);
  EXPECT_DOUBLE_EQ(c.layout.CurrentX, 500 + 4 * third);
  EXPECT_EQ(c.printer.CurrentY, 1000);
}

TEST(PrintDrawing, BoxesAndFilledBoxes) {
  PrintFixture f;
  StartLine(f);
  f.printer.FontTransparent = false;
  f.printer.DrawWidth = 3;
  // The third and fourth values are width and height, so the far corner is 100 + 1000 = 1100 and
  // 200 + 500 = 700. The fifth makes the lines dotted.
  f.Command("BOX=100,200,1000,500,1");
  const auto lines = f.printer.CallsOf(SurfaceCallKind::Line);
  ASSERT_EQ(lines.size(), 4u);
  std::vector<std::vector<double>> drawn;
  for (const SurfaceCall& l : lines) {
    drawn.push_back({l.x1, l.y1, l.x2, l.y2});
    EXPECT_EQ(l.state.Style, DrawStyle::Dot);
    EXPECT_EQ(l.state.DrawWidth, 3);  // dotted with the pen in force
  }
  // Order counts in this comparison: top, bottom, left, right.
  EXPECT_EQ(drawn, (std::vector<std::vector<double>>{
                       {100, 200, 1100, 200}, {100, 700, 1100, 700}, {100, 200, 100, 700}, {1100, 200, 1100, 700}}));
  // The dotted style must not leak into later drawing, but text transparency is left on.
  EXPECT_EQ(f.printer.Style, DrawStyle::Solid);
  EXPECT_TRUE(f.printer.FontTransparent);
  EXPECT_EQ(f.printer.CurrentX, 500);
  EXPECT_EQ(f.printer.CurrentY, 1000);

  struct Case {
    const char* boxzmz;
    double x;
  };
  for (const Case& c : {Case{"", 500}, Case{"Y", 0}}) {
    PrintFixture b;
    StartLine(b);
    b.ctx.BOXZMZ = c.boxzmz;
    // Zero coordinates mean the position here too, and BOXZMZ = Y makes only x a real 0. The
    // surface gets the far corner, x + 1000 and 1500, not the size.
    b.Command("BOXF=0,0,1000,500");
    const auto boxes = b.printer.CallsOf(SurfaceCallKind::FilledBox);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ((std::vector<double>{boxes[0].x1, boxes[0].y1, boxes[0].x2, boxes[0].y2}),
              (std::vector<double>{c.x, 1000, c.x + 1000, 1500}))
        << c.boxzmz;
  }

  PrintFixture far;
  // The huge coordinate stops the command before its first line, so no half-drawn frame is left.
  far.Command("BOX=1e300,0,10,10");
  EXPECT_TRUE(far.printer.calls.empty());
  EXPECT_EQ(far.boxes.shown.size(), 1u);
}

TEST(PrintDrawing, Lines) {
  PrintFixture f;
  StartLine(f);
  f.printer.DrawWidth = 8;
  // LINE runs level at the current y between two x values. Dotted, it uses pen 1, unlike BOX, and
  // the pen of 8 comes back afterwards. The position moves to the end, 5000.
  f.Command("LINE=100,5000,1");
  auto lines = f.printer.CallsOf(SurfaceCallKind::Line);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ((std::vector<double>{lines[0].x1, lines[0].y1, lines[0].x2, lines[0].y2}),
            (std::vector<double>{100, 1000, 5000, 1000}));
  EXPECT_EQ(lines[0].state.DrawWidth, 1);
  EXPECT_EQ(lines[0].state.Style, DrawStyle::Dot);
  EXPECT_EQ(f.printer.DrawWidth, 8);
  EXPECT_EQ(f.printer.Style, DrawStyle::Solid);
  EXPECT_EQ(f.printer.CurrentX, 5000);

  struct Case {
    const char* command;
    std::vector<double> line;
  };
  // XYLINE takes two end points, ANYLINE a start and an extent: 200 + 500 = 700. An empty or unset
  // coordinate falls back to the current position, and ANYLINE without its last value goes 200
  // down.
  for (const Case& c : {Case{"XYLINE=,,5000,", {500, 1000, 5000, 1000}},
                        Case{"XYLINE=100,200,100,900", {100, 200, 100, 900}},
                        Case{"XYLINE=$A,200,$NONE,900", {1000, 200, 500, 900}},
                        Case{"ANYLINE=100,200,0,500", {100, 200, 100, 700}},
                        Case{"ANYLINE=100,,0", {100, 1000, 100, 1200}},
                        Case{"LINE=$A,$B", {1000, 1000, 2500, 1000}}}) {
    PrintFixture p;
    StartLine(p);
    p.SetVariable(1, "$A", "1000");
    p.SetVariable(2, "$B", "2500");
    p.Command(c.command);
    lines = p.printer.CallsOf(SurfaceCallKind::Line);
    ASSERT_EQ(lines.size(), 1u) << c.command;
    EXPECT_EQ((std::vector<double>{lines[0].x1, lines[0].y1, lines[0].x2, lines[0].y2}), c.line) << c.command;
    // LINE is left out because it moves the position to its end.
    if (c.command[0] != 'L') {
      EXPECT_EQ(p.printer.CurrentX, 500) << c.command;
      EXPECT_EQ(p.printer.CurrentY, 1000) << c.command;
    }
  }
}

}  // namespace
