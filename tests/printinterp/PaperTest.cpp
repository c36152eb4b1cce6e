// What printing adds to the one painter: its pens, its report programs, its
// pictures and charts, its notes in place of boxes, and the transform that
// moves the window's page onto the sheet, saying what the sheet cuts.
#include <gtest/gtest.h>

#include <fstream>

#include "interp/LinkCommands.h"
#include "printinterp/PaperFixture.h"
#include "platform/ChartRenderer.h"

using namespace kex;
using kextest::PaperFixture;

namespace {

// Pens are counted in quarters of a dot, as the window counts whole dots of
// its zoom, a whole dot at the least: a width below one, none or no number
// draws with one, as in the window; a pen wider than any page takes is
// left out and said.
TEST(PaperRules, PensGoInQuartersOfADot) {
  struct Case {
    const char* command;
    int width;  // 0: refused, the pen as it was
  } cases[] = {{"W=1", 4},  {"W=2.6", 10}, {"W=250", 1000}, {"W=1.1", 4}, {"W=0.5", 4}, {"W=0.2", 4}, {"W=0", 4},
               {"W=0.1", 4}, {"W=-3", 4},  {"W=abc", 4},    {"W=", 4},    {"W=251", 0}, {"W=1e400", 0}};
  for (const Case& c : cases) {
    PaperFixture f;
    f.paper.DrawWidth = 3;
    f.Print(std::string("{") + c.command + "}");
    EXPECT_EQ(f.paper.DrawWidth, c.width ? c.width : 3) << c.command;
    EXPECT_EQ(f.BoxTexts(), c.width ? std::vector<std::string>{}
                                    : std::vector<std::string>{std::string(c.command) + ": <207>"})
        << c.command;
  }
}

// EXEC runs what is meant for printing (PRINT, the default, or BOTH), once
// or every time, read up to a second "=", when the page is drawn; the
// host's gate decides whether it starts.
TEST(PaperRules, ExecRunsWhatIsMeantForPrintingOnceOrAlways) {
  PaperFixture f;
  for (const char* line : {"{EXEC=report.pdf}x", "{EXEC=report.pdf}", "{EXECUTE=sheet.ods,ALWAYS}",
                           "{EXEC=sheet.ods,always,BOTH}", "{EXEC=sheet.ods,ONCE}", "{EXEC=notes.txt,ONCE,VIEWER}",
                           "{EXEC=,ONCE}", "{EXEC=a=b}"})
    f.Print(line);
  EXPECT_TRUE(f.host.launched.empty());  // not while the page is drawn
  RunQueuedViewerCommands(f.ctx);
  EXPECT_EQ(f.host.launched, (std::vector<std::string>{"report.pdf", "sheet.ods", "sheet.ods", "a"}));
}

TEST(PaperRules, PicturesAreLookedForWherePrintingLooksForThem) {
  kextest::TempDir program, base;
  kextest::WriteFile(base / "Logo.BMP", "x");
  kextest::WriteFile(base / "both.bmp", "x");
  kextest::WriteFile(program / "both.bmp", "x");
  PaperFixture f;
  f.host.ProgramFolder = program.path();
  f.host.PictureBaseFolder = base.path();
  f.host.webCopies["http://example.com/img/b.png"] = "/cache/b.png";
  for (const std::string& file : {base / "Logo.BMP", program / "both.bmp", base / "both.bmp", std::string("/cache/b.png")})
    f.sheet.pictures[file] = {100, 100};
  for (const std::string& pic : {std::string("logo.bmp"), std::string("both.bmp"), base / "both.bmp",
                                 std::string("http://example.com/img/b.png"), std::string("missing.bmp"),
                                 std::string("http://example.com/none.png")})
    f.Print("{PIC=" + pic + ",1,1,1,1}");
  const auto calls = f.sheet.CallsOf(SurfaceCallKind::PaintPicture);
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0].text, base / "Logo.BMP");  // the current folder, the program's, the picture folder
  EXPECT_EQ(calls[1].text, program / "both.bmp");
  EXPECT_EQ(calls[2].text, base / "both.bmp");
  EXPECT_EQ(calls[3].text, "/cache/b.png");
  EXPECT_EQ(f.host.fetched,
            (std::vector<std::string>{"http://example.com/img/b.png", "http://example.com/none.png"}));
  EXPECT_TRUE(f.boxes.shown.empty());  // what is not there is left out without a word
}

// What only a window can do is left to it; what paper leaves out is said,
// even while the report's error boxes are silenced.
TEST(PaperRules, PaperAsksNothingAndSaysWhatItLeavesOut) {
  PaperFixture f;
  f.Print("{SHOWPOS;POSTSHOW=KEXCMDNEXTPAGE;LINK=KEXCMDNEXTPAGE}linked{\\N}");
  f.Print(":Section one");
  f.Print("{EXEC=ZULCMDNEXTPAGE,ALWAYS,BOTH}");
  RunQueuedViewerCommands(f.ctx);
  EXPECT_TRUE(f.boxes.shown.empty());
  EXPECT_TRUE(f.ctx.PostShowQueue.Slots[1].empty());
  EXPECT_TRUE(f.host.launched.empty());
  f.Print("{EAN13}12AB{NOBAR}");
  ASSERT_EQ(f.boxes.shown.size(), 1u);
  EXPECT_NE(f.boxes.shown[0].text.find("<424>"), std::string::npos) << f.boxes.shown[0].text;
  EXPECT_EQ(f.boxes.shown[0].icon, BoxIcon::Exclamation);
  EXPECT_EQ(f.sheet.CountOf(SurfaceCallKind::Bar), 0u);
}

class OneChart : public ChartRenderer {
 public:
  bool RenderChart(const ChartSpec& chart, const std::string& file) override {
    std::ofstream(file, std::ios::binary) << "BM";
    written = file;
    return true;
  }
  std::string written;
};

// A chart is drawn from a picture of its own, a work file gone once the
// chart is on the page; with nowhere to write one there is no chart.
TEST(PaperRules, AChartIsDrawnFromAWorkFileGoneOnceDrawn) {
  kextest::TempDir work;
  PaperFixture f;
  OneChart charts;
  f.ctx.Charts = &charts;
  f.ctx.Pages.CurrentPage = 3;
  f.Print("{BUILDGRAPH=1500,2400}");
  EXPECT_TRUE(f.sheet.calls.empty());
  f.host.chartFolder = work.path();
  f.Print("{GRAPH_WIDTH=2000;GRAPH_HEIGHT=1000;BUILDGRAPH=1500,2400}");
  const auto drawn = f.sheet.CallsOf(SurfaceCallKind::PaintPicture);
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0].text, charts.written);
  EXPECT_EQ(charts.written, work / "chart3-0.bmp");
  EXPECT_EQ(std::vector<double>({drawn[0].x1, drawn[0].y1, drawn[0].x2, drawn[0].y2}),
            std::vector<double>({1500, 2400, 2000, 1000}));
  EXPECT_FALSE(kextest::Exists(charts.written));
}

// The painter's state reaches the sheet whole; its origin moves by the
// print-only margins, and the sheet's drawing moves the painter's pen.
TEST(PaperSurface, MovesThePageAndKeepsThePaintersState) {
  PaperFixture f;
  PaperTransform t = f.paper.Transform();
  t.ShiftX = 1000;
  t.ShiftY = -300;
  f.paper.Use(t);
  f.paper.ScaleLeft = -720;
  f.paper.ScaleTop = -500;
  f.paper.Font.name = "Courier";
  f.paper.Font.bold = true;
  f.paper.ForeColor = RGB(1, 2, 3);
  f.paper.DrawWidth = 6;
  f.paper.Style = DrawStyle::Dot;
  f.paper.CurrentX = 200;
  f.paper.CurrentY = 400;
  f.paper.Print("abc");
  f.paper.Line(10, 20, 30, 40);
  ASSERT_EQ(f.sheet.calls.size(), 2u);
  const SurfaceStateSnapshot& printed = f.sheet.calls[0].state;
  EXPECT_EQ(printed.Font, f.paper.Font);
  EXPECT_EQ(printed.ForeColor, RGB(1, 2, 3));
  EXPECT_EQ(printed.CurrentX, 200);
  EXPECT_EQ(f.sheet.calls[1].state.DrawWidth, 6);
  EXPECT_EQ(f.sheet.calls[1].state.Style, DrawStyle::Dot);
  EXPECT_EQ(f.sheet.ScaleLeft, -1720);
  EXPECT_EQ(f.sheet.ScaleTop, -200);
  EXPECT_EQ(f.paper.CurrentX, 30);
  EXPECT_EQ(f.paper.CurrentY, 40);
  EXPECT_EQ(f.paper.TextWidth("abcd"), f.sheet.TextWidth("abcd"));
}

// The sheet cuts what the window shows of a box when the box, moved, runs
// past one of its edges; what the window does not show is no cut.
TEST(PaperTransform, CutsWhatTheWindowShowsPastTheSheet) {
  struct Case {
    double shiftX, shiftY, left, top, right, bottom;
    uint8_t edges;
  } cases[] = {
      {0, 0, 100, 100, 5000, 300, 0},
      {11000, 0, 100, 100, 5000, 300, kPaperRight},
      {11000, 0, 100, 100, 800, 300, 0},                   // moved, still on the sheet
      {0, 0, 11000, 100, 13000, 300, 0},                   // the window cuts it first
      {0, 0, 11000, 100, 11910, 300, 0},                   // within the slack
      {-500, 0, 100, 100, 5000, 300, kPaperLeft},
      {0, 16000, 100, 100, 5000, 1000, kPaperBottom},
      {3000, -200, 11000, 100, 11800, 300, kPaperRight | kPaperTop},
      {11000, 0, -900, -300, -100, -100, 0},               // off the window's page
  };
  for (const Case& c : cases) {
    PaperTransform t;
    t.ShiftX = c.shiftX;
    t.ShiftY = c.shiftY;
    t.PageWidth = t.SheetWidth = 11900;
    t.PageLength = t.SheetHeight = 16840;
    EXPECT_EQ(t.Cuts(c.left, c.top, c.right, c.bottom), c.edges)
        << c.shiftX << "," << c.shiftY << ": " << c.left << "," << c.top << " " << c.right << "," << c.bottom;
  }
}

// Each line of the report whose text the sheet cuts is kept once, with the
// edges that cut it; text drawn outside the report's lines (marks, notes)
// is the user's and not kept.
TEST(PaperSurface, KeepsTheLinesTheSheetCuts) {
  PaperFixture f;
  PaperTransform t = f.paper.Transform();
  t.ShiftX = 11000;
  f.paper.Use(t);
  f.Print("{S=12}INVOICE TOTAL 12,345.67{\\N}");
  f.Print("{100}X{\\N}");
  f.Print("{S=12}{100}ONE{2000}TWO{\\N}");
  f.paper.CurrentX = 5000;
  f.paper.Print("a note over the page");
  const std::vector<PaperCut> cuts = f.paper.TakeCuts();
  ASSERT_EQ(cuts.size(), 2u);
  EXPECT_EQ(cuts[0].Line, "{S=12}INVOICE TOTAL 12,345.67{\\N}");
  EXPECT_EQ(cuts[0].Edges, kPaperRight);
  EXPECT_EQ(cuts[1].Line, "{S=12}{100}ONE{2000}TWO{\\N}");
  EXPECT_TRUE(f.paper.TakeCuts().empty());
}

}  // namespace
