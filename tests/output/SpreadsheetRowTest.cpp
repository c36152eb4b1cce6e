#include <gtest/gtest.h>

#include "output/OutputFixture.h"
#include "common/Numbers.h"
#include "output/SpreadsheetRow.h"

using namespace kex;
using kextest::OutputFixture;

namespace {

const NumberRule kXls{'.', true};

struct RowFixture : OutputFixture {
  SpreadsheetCells cells;
  std::string Row(const std::string& line, const NumberRule& rule = kXls) {
    session.Interp.Layout.CurrentLine = line;
    return WriteSpreadsheetRow(session.Interp, cells, rule).value_or("(none)");
  }
};

const std::string kPrefix = "<FONT Face=\"arial\"size=\"2\" Color=\"\">";

}  // namespace

TEST(SpreadsheetRow, CellsOfOneLine) {
  struct Case {
    const char* line;
    std::string row;
  } cases[] = {
      {"{TEXT}Name{NUM}1,234.50",
       "></TD><TD class=xl28>Name</TD><TD class=xl27 align=right x:num=1234.50>1,234.50</TD></TR>"},
      {"Total{NUM}12", ">Total</TD><TD class=xl27 align=right x:num=12>12</TD></TR>"},
      {"{1}00000{2}0 0 0 0 0", "></TD><TD>00000</TD><TD>0 0 0 0 0</TD></TR>"},
      {"{1}$", "></TD><TD x:num></TD></TR>"},
      {"{1}2012-01-16", "></TD><TD>2012-01-16</TD></TR>"},
      {"{NUM}2012-01-16", "></TD><TD class=xl27 align=right x:num=00000>2012/01/16</TD></TR>"},
      {"{1}-12{2}-12-3", "></TD><TD x:num>-12</TD><TD x:num>-12-3</TD></TR>"},
      {"{1} $ 1 234.5 ", "></TD><TD x:num>1234.5</TD></TR>"},
      {"{TEXT}A{1}B", "></TD><TD class=xl28>A</TD><TD>B</TD></TR>"},
      {"{TEXT=anything}A", "></TD><TD class=xl28>A</TD></TR>"},
      {"{1}a<b>&\"c\"", "></TD><TD>a&lt;b&gt;&amp;&quot;c&quot;</TD></TR>"},
      // A close delimiter outside a block stays text and still opens a cell.
      {"A}B", "<TD>A}B</TD></TR>"},
      // Nothing for blank and marker lines, nor when every run is blank.
      {"   ", "(none)"},
      {" [data] ", "(none)"},
      {"[FOOTER]", "(none)"},
      {"END_OF_FILE", "(none)"},
      {"{B=Y}{10}  {\\N}", "(none)"},
  };
  for (const auto& c : cases) {
    RowFixture f;
    EXPECT_EQ(f.Row(c.line), c.row) << c.line;
  }
}

TEST(SpreadsheetRow, NumbersFollowTheDecimalSeparatorAndTheTarget) {
  struct Case {
    const char* value;
    NumberRule rule;
    const char* number;
    const char* rewritten;
  } cases[] = {
      {"1.234,56", {',', false}, "1234,56", "1.234,56"},
      {"1.234,56", {',', true}, "1234.56", "1.234,56"},
      {" 1.5 ", {',', false}, "15", "1.5"},
      {"\x80 12", {'.', false}, "12", "\x80 12"},
      {"\xA3" "3,000.25", {'.', false}, "3000.25", "\xA3" "3,000.25"},
      {"2012-01-16", {'.', false}, kNoNumber, "2012/01/16"},
      {"-12-3", {'.', false}, "-12-3", "-12-3"},
      {"12abc", {'.', false}, kNoNumber, "12abc"},
      {"  ", {'.', false}, kNoNumber, ""},
      {"$", {'.', false}, "", "$"},
      // A blank between digits groups thousands only as one blank before three
      // digits; columns of a listing stay apart.
      {"1 234 567.5", {'.', false}, "1234567.5", "1 234 567.5"},
      {"$ 12 \x80", {'.', false}, "12", "$ 12 \x80"},
      {"100    200    300", {'.', false}, kNoNumber, "100    200    300"},
      {"12 34", {'.', false}, kNoNumber, "12 34"},
      {"1 2345", {'.', false}, kNoNumber, "1 2345"},
  };
  for (const auto& c : cases) {
    std::string value = c.value;
    EXPECT_EQ(NormalizeNumber(value, c.rule), c.number) << c.value;
    EXPECT_EQ(value, c.rewritten) << c.value;
  }
  EXPECT_EQ(ExportDecimalSeparator(","), ',');
  EXPECT_EQ(ExportDecimalSeparator(""), '.');  // tests run in the C locale
  EXPECT_TRUE(IsSpreadsheetName("a.XlsX"));
  EXPECT_FALSE(IsSpreadsheetName("a.xlsm"));
}

TEST(SpreadsheetRow, FontPrefixFollowsTheBlocksOfTheLine) {
  RowFixture f;
  f.cells.ExportWithFontFormat = true;
  // The first cell never has a prefix; a line ending in a block ends with an empty cell.
  EXPECT_EQ(f.Row("{TEXT}Name{B=Y}"),
            "></TD><TD class=xl28>" + kPrefix + "Name</TD><TD>" + kPrefix + "<b></TD></TR>");
  // Styles stay on for the next line; values are upper-cased; other values clear.
  EXPECT_EQ(f.Row("{U=y;I=1;F=Times <x>}X"),
            "></TD><TD><FONT Face=\"Times &lt;x&gt;\"size=\"2\" Color=\"\"><b><u><i>X</TD></TR>");
  EXPECT_EQ(f.Row("{B=N;U=0;I=;F=arial}X"), "></TD><TD>" + kPrefix + "X</TD></TR>");
  EXPECT_EQ(f.Row("{B=X}X"), "></TD><TD>" + kPrefix + "X</TD></TR>");

  struct Size {
    double zoom;
    const char* block;
    const char* html;
  } sizes[] = {{1, "S=0", "2"}, {1.5, "S=10", "5"}, {1, "S=4", "1"}, {1, "S=30", "7"},
               {1, "S=12", "3"}, {1, "S=24", "6"}};
  for (const auto& s : sizes) {
    RowFixture g;
    g.cells.ExportWithFontFormat = true;
    g.session.Interp.Layout.ZoomFactor = s.zoom;
    EXPECT_EQ(g.Row(std::string("{") + s.block + "}X"),
              std::string("></TD><TD><FONT Face=\"arial\"size=\"") + s.html + "\" Color=\"\">X</TD></TR>")
        << s.block;
  }
  // A size between two ranges keeps the size of the block before it, or none.
  RowFixture g;
  g.cells.ExportWithFontFormat = true;
  g.session.Interp.Layout.ZoomFactor = 1.2;
  EXPECT_EQ(g.Row("{S=9}X"), "></TD><TD><FONT Face=\"arial\"size=\"\" Color=\"\">X</TD></TR>");
  EXPECT_EQ(g.Row("{S=10}X{S=9}Y"),
            "></TD><TD><FONT Face=\"arial\"size=\"3\" Color=\"\">X</TD>"
            "<TD><FONT Face=\"arial\"size=\"3\" Color=\"\">Y</TD></TR>");
}

TEST(SpreadsheetRow, ColourCommandsAndTheirLife) {
  RowFixture f;
  f.cells.ExportWithFontFormat = true;
  EXPECT_EQ(f.Row("{C=255,0,128}X"), "></TD><TD><FONT Face=\"arial\"size=\"2\" Color=\"#FF0080\">X</TD></TR>");
  EXPECT_EQ(f.surface.ForeColor, RGB(255, 0, 128));
  EXPECT_EQ(f.Row("{C=0,0,0}X"), "></TD><TD><FONT Face=\"arial\"size=\"2\" Color=\"#000000\">X</TD></TR>");
  EXPECT_EQ(f.Row("{C=4}X"), "></TD><TD><FONT Face=\"arial\"size=\"2\" Color=\"#0\">X</TD></TR>");
  // An export starts with the face, size and styles reset, the colour kept.
  f.cells.CellBold = true;
  f.cells.CellFontSize = 20;
  f.cells.ResetForExport();
  EXPECT_EQ(f.Row("{1}X"), "></TD><TD><FONT Face=\"arial\"size=\"2\" Color=\"#0\">X</TD></TR>");
  // A colour the page cannot take is said, and the cell colour still built.
  EXPECT_EQ(f.Row("{C=-5,300,16}X"), "></TD><TD><FONT Face=\"arial\"size=\"2\" Color=\"#00FF10\">X</TD></TR>");
  ASSERT_EQ(f.boxes.shown.size(), 1u);
  EXPECT_EQ(f.boxes.shown[0].text, "C=-5,300,16: <207>");
}

TEST(SpreadsheetRow, BlocksSpanLinesAndCommandsKeepTheLayoutInStep) {
  RowFixture f;
  // A block left open runs on into the next line's first block.
  EXPECT_EQ(f.Row("{1}A{TEXT"), "></TD><TD>A</TD></TR>");
  EXPECT_EQ(f.Row("}B{1}C"), "<TD class=xl28>}B</TD><TD>C</TD></TR>");
  LayoutState& l = f.session.Interp.Layout;
  l.ZoomFactor = 2;
  f.Row("{A=R;TRIM=N;LINK=KEXCMDNEXT=1;500}X");
  EXPECT_EQ(l.Alignment, 'R');
  EXPECT_EQ(l.TrimFlag, 'N');
  EXPECT_EQ(l.LinkTarget, "KEXCMDNEXT=1");
  EXPECT_EQ(l.LinkPending, 1);
  EXPECT_EQ(l.CurrentX, 1000);
  f.Row("{0;\\np}X");
  EXPECT_EQ(l.CurrentX, 0);
  EXPECT_EQ(l.CurrentY, kPageFullY);
  // Wrong values are reported through the interpreter's error box, whose
  // Yes silences the next one.
  f.Row("{A=X;TR=Q}X");
  ASSERT_EQ(f.boxes.shown.size(), 1u);
  EXPECT_EQ(f.boxes.shown[0].text, "<197>: A=X\r\r<198>\r\r<208>");
  EXPECT_EQ(l.Alignment, 'L');
  EXPECT_EQ(l.TrimFlag, 'Y');
}
