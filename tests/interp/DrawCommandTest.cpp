/*
 * Applies draw commands and checks the state they leave in the layout and on the surface, along
 * with the exact error boxes. Cases written as CommandCase go through RunCases, one fresh fixture
 * each; tests about flags that affect one another keep a single fixture over several commands. Two
 * kinds of message are told apart: errors about a value, which ShowInterpreterErrors set to 'N'
 * silences, and warnings about a refused value, which appear regardless. The last two tests draw
 * whole lines, to show that the state set by a block reaches the text and the position that follow
 * it.
 */
#include "interp/DrawCommand.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/Numbers.h"
#include "interp/InterpFixture.h"

using namespace kex;
using kextest::InterpFixture;

namespace {

// A command on a fresh fixture at `zoom`, its effect, and the error box it
// shows ("" for none).
struct CommandCase {
  std::string command;
  // Called after the command, on the same fixture, to look at the state the command left.
  std::function<void(InterpFixture&)> check;
  std::string error = "";
  double zoom = 1;
};

// The order matters: the zoom is set first, then setUp may put in a state that differs from the
// expected result, and only then does the command run. Without that state, a command that did
// nothing could pass for one that set its fallback. An empty setUp is skipped.
void RunCases(const std::vector<CommandCase>& cases, const std::function<void(InterpFixture&)>& setUp = {}) {
  for (const CommandCase& c : cases) {
    SCOPED_TRACE(c.command);
    InterpFixture f;
    f.layout().ZoomFactor = c.zoom;
    if (setUp) setUp(f);
    ApplyDrawCommand(f.ctx, c.command);
    c.check(f);
    std::vector<std::string> expected;
    if (!c.error.empty()) expected.push_back(c.error);
    EXPECT_EQ(f.ErrorTexts(), expected);
  }
}

TEST(TextFormatCommands, AlignmentTrimmingAndStyles) {
  // Each helper returns a check to be stored in a case and run later, after the helper's own
  // parameter is gone. That is why the inner lambda captures the expected value by copy.
  auto align = [](char a) { return [a](InterpFixture& f) { EXPECT_EQ(f.layout().Alignment, a); }; };
  auto trim = [](char t) { return [t](InterpFixture& f) { EXPECT_EQ(f.layout().TrimFlag, t); }; };
  auto bold = [](bool on) { return [on](InterpFixture& f) { EXPECT_EQ(f.surface.Font.bold, on); }; };
  auto under = [](bool on) { return [on](InterpFixture& f) { EXPECT_EQ(f.surface.Font.underline, on); }; };
  auto italic = [](bool on) { return [on](InterpFixture& f) { EXPECT_EQ(f.surface.Font.italic, on); }; };
  auto strike = [](bool on) { return [on](InterpFixture& f) { EXPECT_EQ(f.surface.Font.strikethrough, on); }; };
  // An empty value is no error here, but its meaning differs by key: "A=" gives left, "TRIM="
  // turns trimming on and "B=" turns bold off. A value that is not understood sets a fallback too,
  // and shows a box. Blanks count, so "A= R" is not read as R.
  RunCases(
      {
          {"a=r", align('R')},
          {"A=C", align('C')},
          {"A=", align('L')},
          {"A= R", align('L'), "<197>: A= R\r\r<198>"},
          {"A=X", align('L'), "<197>: A=X\r\r<198>"},
          {"TRIM=", trim('Y')},
          {"TR=1", trim('Y')},
          {"trim=n", trim('N')},
          {"TR=0", trim('N')},
          {"TRIM=no", trim('Y'), "<197>: TRIM=NO\r\r<274>"},
          {"B=Y", bold(true)},
          {"b=1", bold(true)},
          {"B=", bold(false)},
          {"B=TRUE", bold(false), "<199>: B=TRUE\r\r<200>"},
          {"U=y", under(true)},
          {"U=2", under(false), "<201>: U=2\r\r<202>"},
          {"I=1", italic(true)},
          {"I=?", italic(false), "<203>: I=?\r\r<204>"},
          {"ST=1", strike(true)},
          {"ST=Z", strike(false), "<205>: ST=Z\r\r<206>"},
      },
      [](InterpFixture& f) {
        // Start from the other state, so every fallback shows.
        f.layout().Alignment = 'C';
        f.layout().TrimFlag = 'N';
        f.surface.Font.bold = f.surface.Font.underline = f.surface.Font.italic =
            f.surface.Font.strikethrough = true;
      });
}

// The flag holds back the box alone. The fallback is still set, so bold goes off just as it would
// with the box shown.
TEST(TextFormatCommands, ValueErrorsSilencedStillSetTheFallback) {
  InterpFixture f;
  f.ctx.ShowInterpreterErrors = 'N';
  f.surface.Font.bold = true;
  ApplyDrawCommand(f.ctx, "B=maybe");
  EXPECT_FALSE(f.surface.Font.bold);
  EXPECT_TRUE(f.boxes.shown.empty());
}

// A refused value leaves the font as it was, here the fixture's arial, size 8 and character set 0.
// An accepted size is multiplied by the zoom: 10 at zoom 1.5 gives 15.
TEST(TextFormatCommands, FontSizeAndCharset) {
  auto font = [](std::string name) { return [name](InterpFixture& f) { EXPECT_EQ(f.surface.Font.name, name); }; };
  auto size = [](double s) { return [s](InterpFixture& f) { EXPECT_DOUBLE_EQ(f.surface.Font.size, s); }; };
  auto charset = [](int c) { return [c](InterpFixture& f) { EXPECT_EQ(f.surface.Font.charset, c); }; };
  RunCases({
      {"F=Courier New", font("Courier New")},
      {"f=times", font("times")},
      {"F=", font("arial"), "F=: <207>"},
      {"S=10", size(10)},
      {"S=10", size(15), "", 1.5},  // the font grows with the zoom
      {"S=0", size(8), "S=0: <207>"},
      {"s=-3", size(8), "s=-3: <207>"},
      {"S=5000", size(8), "S=5000: <207>"},
      {"CS=161", charset(161)},
      {"CHARSET=2.5", charset(2)},
      {"CS=300", charset(0), "CS=300: <207>"},
  });
}

// Pens go in whole dots of the zoom, a dot at the least: a width that
// comes to less, none or no number draws with one dot, without a word;
// only a pen wider than any page takes is left out, the pen as it was.
TEST(TextFormatCommands, APenIsADotAtTheLeast) {
  // 3 at zoom 0.75 comes to 2.25 and is drawn with 2 dots; 1.5 at zoom 0.5 comes to 0.75 and gets
  // the one dot at the least. The upper limit applies to the width as written, not to the dots:
  // 250 at zoom 3 makes 750 dots, while 251 is refused at zoom 1.
  auto pen = [](int w) { return [w](InterpFixture& f) { EXPECT_EQ(f.surface.DrawWidth, w); }; };
  RunCases(
      {
          {"W=3", pen(2), "", 0.75},
          {"W=2.5", pen(2)},
          {"W=250", pen(750), "", 3},
          {"W=0.4", pen(1)},
          {"W=0", pen(1)},
          {"W=0.1", pen(1)},
          {"W=-3", pen(1)},
          {"W=abc", pen(1)},
          {"W=", pen(1)},
          {"W=0.5", pen(1), "", 2},
          {"W=1.5", pen(1), "", 0.5},
          {"W=251", pen(8), "W=251: <207>"},
          {"W=1e400", pen(8), "W=1e400: <207>"},
      },
      [](InterpFixture& f) { f.surface.DrawWidth = 8; });
}

// A refused value has its own box, with an exclamation icon and just an OK button, so it offers no
// way to silence the ones after it.
TEST(TextFormatCommands, RefusedValuesAreWarnedAboutEvenWhenErrorsAreSilenced) {
  InterpFixture f;
  f.ctx.ShowInterpreterErrors = 'N';
  ApplyDrawCommand(f.ctx, "c=16");
  ASSERT_EQ(f.boxes.shown.size(), 1u);
  EXPECT_EQ(f.boxes.shown[0].text, "c=16: <207>");  // as written, not upper-cased
  EXPECT_EQ(f.boxes.shown[0].title, "Kex");
  EXPECT_EQ(f.boxes.shown[0].icon, BoxIcon::Exclamation);
  EXPECT_EQ(f.boxes.shown[0].buttons, BoxButtons::Ok);
}

// One number picks from a table of sixteen colours, 0 to 15; with a comma the numbers are red,
// green and blue. A part left out is 0 and one above 255 is capped, so "255,128" has no blue and
// "300,0,0" is plain red. Text that is no number counts as 0, which is black.
TEST(TextFormatCommands, Colours) {
  auto colour = [](int32_t c) { return [c](InterpFixture& f) { EXPECT_EQ(f.surface.ForeColor, c); }; };
  // None of the sixteen table colours, so a refused command that changed the colour after all
  // would show.
  const int32_t before = RGB(1, 2, 3);
  RunCases(
      {
          {"C=12", colour(RGB(255, 0, 0))},
          {"C=0,0,255", colour(RGB(0, 0, 255))},
          {"C=255,128", colour(RGB(255, 128, 0))},
          {"C=abc", colour(0)},
          {"C=", colour(0)},
          {"C=300,0,0", colour(RGB(255, 0, 0))},
          {"C=16", colour(before), "C=16: <207>"},
          {"C=-1", colour(before), "C=-1: <207>"},
          {"C=0,-1,0", colour(before), "C=0,-1,0: <207>"},
      },
      [&](InterpFixture& f) { f.surface.ForeColor = before; });

  const std::vector<std::array<int, 3>> table = {
      {0, 0, 0},     {0, 0, 128},   {0, 128, 0},     {0, 128, 128}, {128, 0, 0},   {128, 0, 128},
      {128, 128, 0}, {192, 192, 192}, {128, 128, 128}, {0, 0, 255}, {0, 255, 0},   {0, 255, 255},
      {255, 0, 0},   {255, 0, 255}, {255, 255, 0},   {255, 255, 255}};
  for (size_t i = 0; i < table.size(); ++i) {
    InterpFixture f;
    ApplyDrawCommand(f.ctx, "C=" + std::to_string(i));
    EXPECT_EQ(f.surface.ForeColor, RGB(table[i][0], table[i][1], table[i][2])) << i;
  }
}

// An angle out of range falls back to 0 without a box. The limit is tested before rounding: 360
// becomes 0, but 359.6 passes and is then rounded to 360. Line spacing is kept as written, 400
// even at zoom 2.
TEST(TextFormatCommands, AngleSpacingAndCaseFlags) {
  auto angle = [](int32_t a) { return [a](InterpFixture& f) { EXPECT_EQ(f.layout().Barcode.TextAngle, a); }; };
  RunCases(
      {
          {"ANG=-90", angle(0)},
          {"ANG=360", angle(0)},
          {"ANG=90=x", angle(90)},
          {"ANG=", angle(0)},
          {"ang= 45 ", angle(45)},
          {"ANG=359.6", angle(360)},
          {"SPACING=400", [](InterpFixture& f) { EXPECT_EQ(f.layout().LineSpacing, 400); }, "", 2},
          {"FORMAT=0.00", [](InterpFixture& f) { EXPECT_EQ(f.layout().FormatMask, "0.00"); }},
          {"MASK=", [](InterpFixture& f) { EXPECT_EQ(f.layout().FormatMask, ""); }},
      },
      [](InterpFixture& f) {
        f.layout().Barcode.TextAngle = 30;
        f.layout().FormatMask = "#";
      });

  InterpFixture f;
  // Turning one case flag on turns the other two off, so "lower=S" undoes the UPPER before it. S
  // counts as yes, as Y and 1 do.
  for (const char* c : {"UPPER=Y", "lower=S"}) ApplyDrawCommand(f.ctx, c);
  EXPECT_EQ(f.layout().UpperFlag, "N");
  EXPECT_EQ(f.layout().LowerFlag, "Y");
  EXPECT_EQ(f.layout().FirstUpFlag, "N");
  // Blanks around the value are ignored here, unlike in the alignment command.
  ApplyDrawCommand(f.ctx, "FIRSTUP= 1 ");
  EXPECT_EQ(f.layout().LowerFlag, "N");
  EXPECT_EQ(f.layout().FirstUpFlag, "Y");
  ApplyDrawCommand(f.ctx, "UCASE=N");  // off, the others untouched
  EXPECT_EQ(f.layout().UpperFlag, "N");
  EXPECT_EQ(f.layout().FirstUpFlag, "Y");
  ApplyDrawCommand(f.ctx, "FUP=");
  EXPECT_EQ(f.layout().FirstUpFlag, "N");
}

TEST(TextFormatCommands, TabAndAbsolutePositions) {
  struct Case {
    std::string command;
    double zoom;
    // The two X values share the zoomed scale, but the layout's CurrentY stays unzoomed:
    // "XY=$C,100" at zoom 2 gives X 300 in both places and Y 100 against 200. TAB moves the
    // layout's X by the zoomed distance, 1000 - 200 * 1.5 = 700, and leaves the drawing position
    // alone. In XY, a part that is empty, zero, negative, no number or far too large leaves its
    // axis as it was.
    double x, pageX, y, pageY;  // CurrentX, drawing X, CurrentY, drawing Y afterwards
    std::string error = "";
  };
  // From CurrentX 1000, drawing position (50, 60), CurrentY 30.
  const std::vector<Case> cases = {
      {"TAB=-200", 1.5, 700, 50, 30, 60},
      {"TAB=abc", 1, 1000, 50, 30, 60},
      {"TAB=1e300", 1, 1000, 50, 30, 60, "TAB=1e300: <207>"},
      {"XY=500", 2, 1000, 1000, 30, 60},
      {"XY=,300", 2, 1000, 50, 300, 600},
      {"XY=0,0", 2, 1000, 50, 30, 60},
      {"XY=-5,abc", 2, 1000, 50, 30, 60},
      {"XY=$C,100", 2, 300, 300, 100, 200},
      {"XY=$C + 50,100", 1, 200, 200, 100, 100},
      {"XY=1e300,1e300", 1, 1000, 50, 30, 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    InterpFixture f;
    // $C gives the XY cases a column to look up, so "$C + 50" comes to 200.
    f.ctx.Variables.Slots[1] = {"$C", "150"};
    f.layout().ZoomFactor = c.zoom;
    f.layout().CurrentX = 1000;
    f.layout().CurrentY = 30;
    f.surface.CurrentX = 50;
    f.surface.CurrentY = 60;
    ApplyDrawCommand(f.ctx, c.command);
    EXPECT_DOUBLE_EQ(f.layout().CurrentX, c.x);
    EXPECT_DOUBLE_EQ(f.surface.CurrentX, c.pageX);
    EXPECT_DOUBLE_EQ(f.layout().CurrentY, c.y);
    EXPECT_DOUBLE_EQ(f.surface.CurrentY, c.pageY);
    std::vector<std::string> expected;
    if (!c.error.empty()) expected.push_back(c.error);
    EXPECT_EQ(f.ErrorTexts(), expected);
  }
}

TEST(TextFormatCommands, KeepTogetherInTheDrawPass) {
  InterpFixture f;
  f.layout().MaxY = 3000;
  f.layout().CurrentY = 2500;
  f.layout().ZoomFactor = 2;
  // From 2500 a height of 500 ends exactly at MaxY, 3000, and still fits; 501 does not, and marks
  // the page as full. The sum is made in unzoomed units. The text goes on at 2500 * 2 = 5000,
  // because the mark must not move what is left of the line.
  f.Draw("before{SUBSECTIONHEIGHT=500}same line{SUBSECTIONHEIGHT=501}still the same line");
  EXPECT_EQ(f.layout().CurrentY, kPageFullY);
  // The rest of the line is drawn where it stands.
  for (const SurfaceCall& c : f.surface.CallsOf(SurfaceCallKind::Print)) EXPECT_EQ(c.state.CurrentY, 5000);
}

// A mask cannot hold ";" (it ends the command), so only one section can be
// written in a report.
TEST(TextFormatCommands, FormatAndCaseReachTheRuns) {
  struct Case {
    std::string line;
    std::vector<std::string> printed;
  };
  // A mask or case flag holds for the runs after its block until another command changes it;
  // "FORMAT=" clears the mask, so 2.5 prints as it stands. Text that does not suit the mask is
  // printed unchanged.
  const std::vector<Case> cases = {
      {"{FORMAT=0.00}12.5", {"12.50"}},
      {"{MASK=#,##0}1234567", {"1,234,567"}},
      {"{FORMAT=0.00}-3", {"-3.00"}},
      {"{FORMAT=dd/mm/yyyy}2024-03-05", {"05/03/2024"}},
      {"{FORMAT=>}abc", {"ABC"}},
      {"{FORMAT=0.00}abc", {"abc"}},
      // Blanks are no number: they stay as they are.
      {"{TRIM=N;FORMAT=0.00}   {}0", {"   ", "0.00"}},
      {"{FORMAT=0.00}1{FORMAT=}2.5", {"1.00", "2.5"}},
      {"{UPPER=Y}abc{LOWER=1}DEF", {"ABC", "def"}},
      {"{FUP=1}hello wORLD", {"Hello World"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    InterpFixture f;
    f.Draw(c.line);
    EXPECT_EQ(f.surface.PrintedTexts(), c.printed);
  }
}

}  // namespace
