/*
 * Checks what printing one report line does: which calls reach the surface, where they land, and
 * what the layout keeps for the next line. A test prepares a PrintFixture's layout, printer or
 * pages, sends lines through Print, then reads the recorded calls, the message boxes and the
 * layout. Text is handled in runs, ended by a command block or the end of the line, and a run
 * moves CurrentX by its width. The state outlives a line, so several lines through one fixture
 * build on each other, while a fresh fixture starts clean. The last test calls
 * SplitPrintCommandBlock directly.
 */
#include "printinterp/PrintReportLine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "printinterp/PrintFixture.h"

using namespace kex;
using kextest::PrintFixture;

namespace {

// With the recording surface's arial 8: 80 units a character, 200 high.
struct Printed {
  std::string text;
  double x, y;
  // Positions are compared exactly, with no tolerance, so expected values must be ones a double
  // holds exactly, as whole units are.
  bool operator==(const Printed&) const = default;
};

// GoogleTest finds this by argument-dependent lookup and uses it to show a mismatch as text and
// position; it has to stay in the namespace of Printed.
std::ostream& operator<<(std::ostream& os, const Printed& p) {
  return os << "\"" << p.text << "\" at " << p.x << "," << p.y;
}

std::vector<Printed> Prints(const RecordingSurface& s) {
  std::vector<Printed> out;
  // The position is the one recorded with the call, which is where the text starts, not where the
  // layout stands once the line is done.
  for (const SurfaceCall& c : s.CallsOf(SurfaceCallKind::Print))
    out.push_back({c.text, c.state.CurrentX, c.state.CurrentY});
  return out;
}

TEST(PrintReportLine, LinesThatPrintNothingLeaveTheStateAlone) {
  for (const char* line : {"", "   ", ":Totals", ":ENDOFSECTION", "[DATA]", " [header] ", "[FOOTER]",
                           "end_of_file"}) {
    PrintFixture f;
    f.layout.CurrentX = 300;
    f.layout.CurrentY = 700;
    // A flushed text run would set the angle back to 0, so 90 still standing shows that not even
    // an empty run was handled.
    f.layout.Barcode.TextAngle = 90;
    f.Print(line);
    EXPECT_TRUE(f.printer.calls.empty()) << line;
    EXPECT_EQ(f.layout.CurrentX, 300) << line;
    EXPECT_EQ(f.layout.CurrentY, 700) << line;
    EXPECT_EQ(f.layout.Barcode.TextAngle, 90) << line;
  }
  // A blank before the colon is text.
  PrintFixture text;
  text.Print(" :Totals");
  EXPECT_EQ(text.printer.PrintedTexts(), std::vector<std::string>{":Totals"});
  // Any other bracketed line is an empty line, one line down, as the window draws it.
  PrintFixture bracketed;
  bracketed.layout.CurrentY = 700;
  bracketed.Print("[Title]");
  EXPECT_TRUE(bracketed.printer.PrintedTexts().empty());
  EXPECT_EQ(bracketed.layout.CurrentY, 700 + bracketed.layout.LineSpacing);
}

TEST(PrintReportLine, PlainTextStartsAtTheLeftOfTheLine) {
  PrintFixture f;
  f.layout.CurrentX = 500;
  f.layout.CurrentY = 1000;
  f.Print("Hello world");
  EXPECT_EQ(Prints(f.printer), (std::vector<Printed>{{"Hello world", 0, 1000}}));
  // Eleven characters of 80 units make 880: the 500 set before is dropped, and the blank added to
  // the end of CurrentLine is not measured.
  EXPECT_EQ(f.layout.CurrentX, 880);
  EXPECT_EQ(f.layout.CurrentLine, "Hello world ");
}

TEST(PrintReportLine, AlignmentPlacesRunsAgainstCurrentX) {
  struct Case {
    const char* align;
    double printedAt, currentX;
  };
  // "abc" is 300 wide at size 10.
  for (const Case& c : {Case{"R", 600, 900}, Case{"C", 750, 1050}, Case{"L", 900, 1200},
                        Case{"X", 900, 1200}}) {
    // At 100 units a character, R ends the run at 900 (900 - 300 = 600), C centres it there (900 -
    // 150 = 750), and L starts it there. The unknown letter X acts as L. CurrentX ends at the
    // right edge of the run in each case.
    PrintFixture f;
    f.printer.Font.size = 10;
    f.Print(std::string("{A=") + c.align + ";900}abc");
    EXPECT_EQ(Prints(f.printer), (std::vector<Printed>{{"abc", c.printedAt, 0}})) << c.align;
    EXPECT_EQ(f.layout.CurrentX, c.currentX) << c.align;
  }
}

TEST(PrintReportLine, TrimmingDecidesWhetherOuterBlanksArePrintedAndMeasured) {
  PrintFixture f;
  f.Print("{TR=N;A=R;1000}  ab  ");
  // Six characters with their blanks are 480 wide, and 1000 - 480 = 520. Trimmed below to "ab"
  // they are 160 wide, and 1000 - 160 = 840.
  EXPECT_EQ(Prints(f.printer), (std::vector<Printed>{{"  ab  ", 520, 0}}));

  PrintFixture t;
  t.Print("{A=R;1000}  ab  ");
  EXPECT_EQ(Prints(t.printer), (std::vector<Printed>{{"ab", 840, 0}}));
}

TEST(PrintReportLine, FieldCodesAndFiltersApplyToRuns) {
  PrintFixture f;
  f.pages.CurrentPage = 3;
  f.pages.PageCount = 7;
  // The offset counts only in @@pagaux, 3 + 10 = 13; @@pag stays 3 and @@ofpag stays 7.
  f.pages.PageOffset = 10;
  f.Print("P@@PAG/@@OfPag A@@pagaux h@@hour d@@Day");
  EXPECT_EQ(f.printer.PrintedTexts(), std::vector<std::string>{"P3/7 A13 h09 d5"});

  // The case filter runs first, so the code it turned into capitals still counts.
  f.printer.Clear();
  f.Print("{UPPER=Y}page @@pag of @@ofpag");
  EXPECT_EQ(f.printer.PrintedTexts(), std::vector<std::string>{"PAGE 3 OF 7"});

  f.printer.Clear();
  f.Print("{UPPER=N;FORMAT=0.00}3.14159");
  EXPECT_EQ(f.printer.PrintedTexts(), std::vector<std::string>{"3.14"});
}

TEST(PrintReportLine, RunsAreReadInTheCodePageOfThePrintersFont) {
  PrintFixture f;
  // Shift-JIS 本 ends in the byte of "{".
  f.Print("{CS=128}\x96\x7Bx{B=Y}y");
  // Read byte by byte, \x7B would open a block and take the "x" with it instead of leaving it as
  // text.
  EXPECT_EQ(f.printer.PrintedTexts(), (std::vector<std::string>{"\x96\x7Bx", "y"}));
  EXPECT_TRUE(f.boxes.shown.empty());

  f.printer.Clear();
  // The same three bytes give other capitals in each code page: under 204 all three are Cyrillic
  // letters, under 0 \xF7 is the division sign, which has no capital and stays as it is.
  f.Print("{CS=204;UPPER=Y}\xE0\xF7\xFF{CS=0}\xE0\xF7\xFF");
  EXPECT_EQ(f.printer.PrintedTexts(), (std::vector<std::string>{"\xC0\xD7\xDF", "\xC0\xF7\x9F"}));
}

TEST(PrintReportLine, TextPrintsInItsLayerAndTakesItsRoomInEveryPass) {
  for (int pass = 0; pass <= 4; ++pass) {
    PrintFixture f;
    f.Print("ab{}cd", pass);
    const bool prints = pass == kPassWholePage || pass == kPassText;
    EXPECT_EQ(Prints(f.printer),
              prints ? (std::vector<Printed>{{"ab", 0, 0}, {"cd", 160, 0}}) : std::vector<Printed>{})
        << "pass " << pass;
    // Boxes and pictures after the text land where they land in pass 0.
    EXPECT_EQ(f.layout.CurrentX, 320) << "pass " << pass;
  }
}

TEST(PrintReportLine, HiddenRegionsTakeTheirRoomUnlessShown) {
  PrintFixture f;
  f.Print("{NOPRINT}abc{PRINT}de");
  // The hidden "abc" still moves the position by 3 x 80 = 240, so "de" starts there and ends at
  // 400.
  EXPECT_EQ(Prints(f.printer), (std::vector<Printed>{{"de", 240, 0}}));
  EXPECT_EQ(f.layout.CurrentX, 400);

  PrintFixture shown;
  shown.layout.ShowNonPrinting = 1;
  shown.Print("{NOPRINT}abc{PRINT}de");
  EXPECT_EQ(Prints(shown.printer), (std::vector<Printed>{{"abc", 0, 0}, {"de", 240, 0}}));
}

TEST(PrintReportLine, TextIsAlwaysHorizontal) {
  PrintFixture f;
  f.printer.FontAngle = 30;
  f.Print("{ANG=90}ab");
  // Stops the test here if nothing was printed, since the next line indexes the first call.
  ASSERT_EQ(f.printer.CountOf(SurfaceCallKind::Print), 1u);
  EXPECT_EQ(f.printer.calls[0].state.FontAngle, 0);
  EXPECT_EQ(f.layout.Barcode.TextAngle, 0);

  // A line that begins with a block flushes an empty run first.
  f.layout.Barcode.TextAngle = 180;
  f.Print("{E}");
  EXPECT_EQ(f.layout.Barcode.TextAngle, 0);
}

TEST(PrintReportLine, AnAngleSetInTheSameBlockAsTheBarcodeModeTurnsTheBarcode) {
  // Code 39 at 90 degrees: bars lie from CurrentX, a text line long; at 0
  // they stand as tall.
  PrintFixture together;
  // Both commands run in one block with no text run between them, so the angle is still 90 when
  // "12" is drawn.
  together.Print("{VERT;BAR}12");
  const auto lying = together.printer.CallsOf(SurfaceCallKind::Bar);
  ASSERT_FALSE(lying.empty());
  EXPECT_EQ(lying[0].x2 - lying[0].x1, 200);

  PrintFixture apart;
  // Between the two blocks an empty run is flushed, which puts the angle back to 0 before the
  // barcode mode starts.
  apart.Print("{VERT}{BAR}12");
  const auto standing = apart.printer.CallsOf(SurfaceCallKind::Bar);
  ASSERT_FALSE(standing.empty());
  EXPECT_EQ(standing[0].y2 - standing[0].y1, 200);
}

TEST(PrintReportLine, TextAfterABarcodeStartsWhereTheBarcodeBegan) {
  PrintFixture f;
  f.Print("{700;B39}12{NOBAR}ab");
  // Unlike a text run, the barcode leaves CurrentX at 700, so text after it that needs to clear
  // the bars has to be given its own position.
  EXPECT_EQ(Prints(f.printer), (std::vector<Printed>{{"ab", 700, 0}}));
}

TEST(PrintReportLine, BlocksAreSplitThePrintersWay) {
  // The last command keeps its blanks, so " I=Y" is no known key.
  PrintFixture f;
  f.ShowErrors();
  f.Print("{B=Y; I=Y}x");
  EXPECT_TRUE(f.printer.Font.bold);
  EXPECT_FALSE(f.printer.Font.italic);
  // Two blanks follow the colon: one belongs to the message, the other is the blank kept in front
  // of "I=Y".
  EXPECT_EQ(f.BoxTexts(), std::vector<std::string>{"<205>:  I=Y\r\r<206>\r\r<208>"});

  // A close delimiter outside a block is text and also an empty block.
  PrintFixture c;
  c.ShowErrors();
  c.Print("a}b");
  EXPECT_EQ(c.printer.PrintedTexts(), std::vector<std::string>{"a}b"});
  EXPECT_EQ(c.BoxTexts(), std::vector<std::string>{"<205>\r\r<206>\r\r<208>"});
}

TEST(PrintReportLine, ABlockLeftOpenRunsWithTheNextBlockThatCloses) {
  PrintFixture f;
  f.ShowErrors();
  f.Print("ab{B=Y");
  EXPECT_FALSE(f.printer.Font.bold);
  // The end of the line does not close the block: its text waits in the layout, with the blank
  // added to the line, and the next line's block is joined to it.
  EXPECT_EQ(f.layout.CommandBlockText, "{B=Y ");
  f.Print("{I=Y}cd");
  EXPECT_EQ(f.layout.CommandBlockText, "");
  // One command "B=Y {I=Y": its value "Y {I" is no bold value.
  EXPECT_EQ(f.BoxTexts(), std::vector<std::string>{"<199>: B=Y {I=Y\r\r<200>\r\r<208>"});
  EXPECT_FALSE(f.printer.Font.italic);
}

TEST(PrintReportLine, ABlockRunsTwentyCommandsAndLeavesOutMore) {
  std::string twenty = "{";
  // Nineteen commands go in here, so B=Y is the twentieth and still runs; one more "E;" below
  // makes it the twenty-first, which is dropped with a single message while the text after the
  // block prints.
  for (int i = 0; i < 19; ++i) twenty += "E;";
  PrintFixture f;
  f.ShowErrors();
  f.Print(twenty + "B=Y}x");
  EXPECT_TRUE(f.printer.Font.bold);
  EXPECT_TRUE(f.boxes.shown.empty());

  PrintFixture more;
  more.ShowErrors();
  more.Print(twenty + "E;B=Y}x");
  EXPECT_FALSE(more.printer.Font.bold);
  EXPECT_EQ(more.boxes.shown.size(), 1u);
  EXPECT_EQ(more.printer.PrintedTexts(), std::vector<std::string>{"x"});
}

// Lines made of command fragments, absurd numbers and stray delimiters,
// printed in every pass: nothing may crash, and the position stays a number.
TEST(PrintReportLine, RandomLinesAreSafeInEveryPass) {
  const std::vector<std::string> pieces = {
      "{", "}", ";", "=", ",", " ", "ab", "$A", "$A * 0", "B=Y", "PIC=", "PIC=x.bmp,0,0", "CIRCLE=",
      "CIRC=", "BOX=", "BOXF=", "LINE=", "XYLINE=", "ANYLINE=", "XY=", "TAB=", "1e308", "-1e308", "0",
      "EAN13", "BAR", "B128B", "BEAN128", "B2OF5INT", "NOBAR", "VERT", "VERTBAR", "ANG=", "\\N", "\\P",
      "\\NP", "TOP", "PAG", "OFPAG", "PAGAUX_R", "@@pag", "@@ofpag", "@@date", "BARWIDTH=2", "BARWIDTH=1e9",
      "BARHEIGHT=1e12", "C=", "W=", "S=", "F=", "CS=", "SPACING=", "SUBSECTIONHEIGHT=", "FORMAT=", "0.00",
      "UPPER=Y", "A=R", "A=C", "TR=N", "NOPRINT", "PRINT", "EXEC=", "GRAPH_TITLE=", "BUILDGRAPH=", "123",
      "5901234123457", "\xE9"};
  // A fixed seed, with plain remainders instead of library distributions, draws the same lines on
  // each run, so a failure can be repeated.
  std::mt19937 random(20240305);
  // One fixture serves all the lines, so an open block, a font or a position left by one line
  // meets the next; a failing line may need those before it to fail again.
  PrintFixture f;
  f.SetVariable(1, "$A", "1e308");
  f.pages.PageLabels = {"", "i"};
  for (int n = 0; n < 3000; ++n) {
    std::string line;
    const int count = static_cast<int>(random() % 12);
    for (int i = 0; i < count; ++i) line += pieces[random() % pieces.size()];
    f.Print(line, static_cast<int>(random() % 5));
    ASSERT_TRUE(std::isfinite(f.layout.CurrentX)) << line;
    // Drops the recorded calls so they don't pile up over 3000 lines; the layout is left as it is.
    f.printer.Clear();
  }
}

TEST(SplitPrintCommandBlock, CutsTrimsAllButTheLastAndKeepsEmptyCommands) {
  CommandSlots args;
  int count = 0;
  std::string block = "  { A=R ;; B=Y  } ";
  EXPECT_TRUE(SplitPrintCommandBlock(block, '{', '}', args, count));
  // The block is changed in place: the blanks outside the delimiters go, then the delimiters,
  // while the blanks inside stay.
  EXPECT_EQ(block, " A=R ;; B=Y  ");
  ASSERT_EQ(count, 3);
  // Commands are stored from slot 1 on, so the last one is args[count].
  EXPECT_EQ(args[1], "A=R");
  EXPECT_EQ(args[2], "");
  EXPECT_EQ(args[3], " B=Y  ");

  std::string empty = "{}";
  EXPECT_TRUE(SplitPrintCommandBlock(empty, '{', '}', args, count));
  // An empty block counts as one empty command, not none, and the "A=R" left in slot 1 by the call
  // before is overwritten.
  EXPECT_EQ(count, 1);
  EXPECT_EQ(args[1], "");
}

}  // namespace
