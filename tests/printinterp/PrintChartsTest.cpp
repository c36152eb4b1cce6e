/*
 * Runs report commands through a print fixture and checks what reaches the chart and annotation
 * hooks, and what state is left behind. Chart properties arrive as key and value pairs, and a
 * build command then hands over a position. Charts and annotation marks are tied to particular
 * print passes, so the tests run passes 0 to 4 and look at which ones call the hook. The last test
 * dirties the state with one line, resets it and prints plain text to show that nothing carried
 * over.
 */
#include "interp/DrawCommand.h"
#include "printinterp/PrintCharts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "printinterp/PrintAnnotations.h"
#include "printinterp/PrintFixture.h"

using namespace kex;
using kextest::PrintFixture;

namespace {

TEST(PrintCharts, PropertyKeysPassTheirValuesInTheirForm) {
  PrintFixture f;
  f.ShowErrors();
  // The two font keys arrive under the same name, but only GRAPH_TITLE_FONT loses the blanks
  // around its value. A value ends at a second "=", so "Sales=2024" arrives as "Sales".
  for (const char* c : {"GRAPH_TITLE_FONT= Arial ", "GRAPH_TITLE_FONTNAME= Arial ", "graph_type=bar",
                        "GRAPH_TITLE_FONTSIZE=12pt", "GRAPH_SERIE_2_TYPE= line ", "GRAPH_PIE_COLOR_20= 255 ",
                        "GRAPH_SERIE_3_VALUES= 1,2 ", "GRAPH_TITLE=Sales=2024"})
    f.Command(c);
  std::vector<std::string> seen;
  // A number is appended only when the value carries one; std::to_string writes six decimals, so
  // "12pt" shows as 12pt|12.000000.
  for (const auto& [key, value] : f.hooks.chartProperties)
    seen.push_back(key + "|" + value.Text + (value.Number ? "|" + std::to_string(*value.Number) : ""));
  EXPECT_EQ(seen, (std::vector<std::string>{"GRAPH_TITLE_FONT|Arial", "GRAPH_TITLE_FONT| Arial ",
                                            "GRAPH_TYPE|bar", "GRAPH_TITLE_FONTSIZE|12pt|12.000000",
                                            "GRAPH_SERIE_2_TYPE|LINE", "GRAPH_PIE_COLOR_20|255",
                                            "GRAPH_SERIE_3_VALUES| 1,2 ", "GRAPH_TITLE|Sales"}));
  EXPECT_TRUE(f.boxes.shown.empty());

  // Not chart keys: a blank before "=", a series or colour out of range.
  for (const char* c : {"GRAPH_TYPE =bar", "GRAPH_SERIE_5_NAME=x", "GRAPH_PIE_COLOR_21=1", "BUILDGRAPH"})
    f.Command(c);
  // The count stays at the eight accepted above: a refused key reaches no hook and shows one box
  // instead.
  EXPECT_EQ(f.hooks.chartProperties.size(), 8u);
  EXPECT_EQ(f.boxes.shown.size(), 4u);
  EXPECT_FALSE(IsChartPropertyKey("GRAPH_PIE_COLOR_07"));
}

TEST(PrintCharts, BuildGraphDrawsAtItsPlaceWithTheTextLayer) {
  struct Case {
    const char* command;
    double x, y;
  };
  // A coordinate that is empty, zero or not a number falls back to the printer's position, here
  // 500 and 1000. The variable is resolved for x only: $A,$A gives 3000 across but the printer's
  // 1000 down.
  for (const Case& c : {Case{"BUILDGRAPH=1500.6,2400", 1500.6, 2400}, Case{"BUILDGRAPH=", 500, 1000},
                        Case{"BUILDGRAPH=$A,$A", 3000, 1000}, Case{"buildgraph=abc,0", 500, 1000}}) {
    PrintFixture f;
    f.SetVariable(1, "$A", "3000");
    f.printer.CurrentX = 500;
    f.printer.CurrentY = 1000;
    f.printer.ForeColor = 0xFF;
    f.Command(c.command);
    ASSERT_EQ(f.hooks.charts.size(), 1u) << c.command;
    EXPECT_EQ(f.hooks.charts[0].x, c.x) << c.command;
    EXPECT_EQ(f.hooks.charts[0].y, c.y) << c.command;
    // The chart's own drawing leaves the printer as the report set it.
    EXPECT_EQ(f.printer.ForeColor, 0xFF);
    EXPECT_EQ(f.printer.CurrentX, 500);
    EXPECT_EQ(f.printer.CurrentY, 1000);
    EXPECT_EQ(f.layout.CurrentX, 0);
  }
  for (int pass = 0; pass <= 4; ++pass) {
    PrintFixture f;
    f.Command("BUILDGRAPH=100,100", pass);
    EXPECT_EQ(f.hooks.charts.size(), pass == 0 || pass == 3 ? 1u : 0u) << pass;
  }
  // A hidden region suppresses the chart even in a pass that would draw it.
  PrintFixture hidden;
  hidden.layout.PrintRegion = 0;
  hidden.Command("BUILDGRAPH=100,100");
  EXPECT_TRUE(hidden.hooks.charts.empty());
}

class RecordingAnnotations : public AnnotationPrinter {
 public:
  struct Call {
    int pass;
    int32_t page;
    double lineSpacing;
  };
  std::vector<Call> calls;
  // Changes colour, font and position on purpose, so the test can tell whether the caller puts
  // them back.
  void PrintPageAnnotations(Surface& printer, int pass, const AnnotationPrintState& s) override {
    calls.push_back({pass, s.CurrentPage, s.LineSpacing});
    printer.ForeColor = 0x00FFFF;
    printer.Font.name = "Note";
    printer.CurrentY = 9999;
    printer.FilledBox(1, 1, 2, 2);
  }
};

TEST(PrintPageAnnotations, TheMarksPrintInTheirTwoLayersThroughTheHook) {
  PrintFixture f;
  RecordingAnnotations marks;
  f.pages.CurrentPage = 4;
  f.layout.LineSpacing = 240;
  f.printer.ForeColor = 0xFF;
  f.printer.CurrentY = 300;
  for (int pass = 0; pass <= 4; ++pass) PrintPageAnnotations(f.ctx, pass);  // no printer yet
  EXPECT_TRUE(f.printer.calls.empty());
  f.ctx.Annotations = &marks;
  for (int pass = 0; pass <= 4; ++pass) PrintPageAnnotations(f.ctx, pass);
  // Five passes give two calls; the whole-page pass 0 does not reach the hook.
  ASSERT_EQ(marks.calls.size(), 2u);
  EXPECT_EQ(marks.calls[0].pass, kPassMarkers);
  EXPECT_EQ(marks.calls[1].pass, kPassNotes);
  EXPECT_EQ(marks.calls[1].page, 4);
  EXPECT_EQ(marks.calls[1].lineSpacing, 240);
  EXPECT_EQ(f.printer.ForeColor, 0xFF);
  EXPECT_EQ(f.printer.Font.name, "arial");
  EXPECT_EQ(f.printer.CurrentY, 300);
}

TEST(ResetForPrintJob, NothingOfThePreviousReportCarriesIntoTheNext) {
  PrintFixture f;
  // The final block is left unclosed, so the reset must also drop a half-read command, or "Text"
  // could be taken as part of it.
  f.Print("{NOPRINT;EAN13;VERT;BARHEIGHT=300;MASK=0.0;UPPER=Y;TR=N;A=R}x{B=Y");
  f.layout.CurrentY = 5000;
  f.layout.FooterTop = 9000;
  ResetForPrintJob(f.ctx);
  f.printer.Clear();
  f.Print("Text");
  EXPECT_EQ(f.printer.PrintedTexts(), std::vector<std::string>{"Text"});
  EXPECT_EQ(f.printer.calls[0].state.CurrentX, 0);
  EXPECT_EQ(f.printer.calls[0].state.CurrentY, 0);
  EXPECT_FALSE(f.printer.Font.bold);
  EXPECT_EQ(f.layout.FooterTop, 0);
  EXPECT_EQ(f.layout.Barcode.BarHeight, 0);
  EXPECT_EQ(f.layout.CommandBlockText, "");
}

}  // namespace
