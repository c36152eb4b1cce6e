/*
 * Follows a chart from its GRAPH_ words to the picture on the page. Each word stores a text in the
 * context's ChartProperties, ChartSpecFromProperties turns those texts into a ChartSpec, and
 * BUILDGRAPH passes the spec and a file name to the renderer, then paints the file on the surface.
 * The properties belong to the context and outlast a chart, so what one chart sets also reaches
 * the next. Tests of the spec alone need no renderer; the others use ChartFixture, which records
 * what the renderer is asked for.
 */
#include "interp/ChartCommands.h"

#include <gtest/gtest.h>

#include "interp/DrawCommand.h"
#include "interp/InterpFixture.h"
#include "support/TestSupport.h"

using namespace kex;
using kextest::InterpFixture;
using kextest::TempDir;

namespace {

// An interpreter with a recording renderer and a report path in a temporary folder. The order of
// members matters: report is built from dir, so dir must come first. The context keeps the address
// of charts, which therefore has to live as long as the fixture.
struct ChartFixture : InterpFixture {
  TempDir dir;
  kextest::RecordingCharts charts;
  std::string report = dir / "91234.kex";

  ChartFixture() {
    ctx.Charts = &charts;
    // Pictures are named after this path, so they land in the temporary folder.
    host.origin.CurrentReportFile = report;
  }
  std::vector<SurfaceCall> Painted() const { return surface.CallsOf(SurfaceCallKind::PaintPicture); }
};

// Runs the commands in one fixture and reads the properties they leave, so the later commands add
// to the earlier ones.
ChartSpec SpecOf(std::initializer_list<const char*> commands) {
  InterpFixture f;
  for (const char* c : commands) ApplyDrawCommand(f.ctx, c);
  return ChartSpecFromProperties(f.ctx.ChartProperties);
}

}  // namespace

TEST(ChartCommands, EachKeyPassesItsValueInItsForm) {
  struct Case {
    const char* command;
    const char* key;
    const char* passed;
  };
  // The form depends on the key. A title keeps its leading blank and ends at a second equals sign,
  // while a font name is trimmed under GRAPH_TITLE_FONT but not under GRAPH_TITLE_FONTNAME, which
  // fills the same key. Title and layout font sizes become numbers, 12pt giving 12 and abc giving
  // 0, yet GRAPH_SHOWVALUESFONTSIZE stays raw text. A series' type and its show flag are put in
  // capitals.
  const Case cases[] = {
      {"GRAPH_TITLE= Sales", "GRAPH_TITLE", " Sales"},
      {"GRAPH_TITLE=a=b", "GRAPH_TITLE", "a"},
      {"GRAPH_TITLE_FONT= Arial", "GRAPH_TITLE_FONT", "Arial"},
      {"GRAPH_TITLE_FONTNAME= Arial", "GRAPH_TITLE_FONT", " Arial"},
      {"GRAPH_TITLE_FONTSIZE=12pt", "GRAPH_TITLE_FONTSIZE", "12"},
      {"GRAPH_LAYOUT_FONTSIZE=abc", "GRAPH_LAYOUT_FONTSIZE", "0"},
      {"GRAPH_SHOWVALUESFONTSIZE= 9pt", "GRAPH_SHOWVALUESFONTSIZE", " 9pt"},
      {"GRAPH_BACKGROUND= 255,0,0", "GRAPH_BACKGROUND", "255,0,0"},
      {"GRAPH_SERIE_1_TYPE= bar", "GRAPH_SERIE_1_TYPE", "BAR"},
      {"graph_serie_4_showvalues=y", "GRAPH_SERIE_4_SHOWVALUES", "Y"},
      {"GRAPH_SERIE_2_NAME= North", "GRAPH_SERIE_2_NAME", "North"},
      {"GRAPH_SERIE_2_VALUES= 1|2", "GRAPH_SERIE_2_VALUES", " 1|2"},
      {"GRAPH_PIE_COLOR_20= navy", "GRAPH_PIE_COLOR_20", "navy"},
      {"GRAPH_TYPE= pie", "GRAPH_TYPE", " pie"},
  };
  for (const Case& c : cases) {
    InterpFixture f;
    ApplyDrawCommand(f.ctx, c.command);
    EXPECT_EQ(f.ctx.ChartProperties[c.key], c.passed) << c.command;
    // Storing a property draws nothing; drawing waits for BUILDGRAPH.
    EXPECT_TRUE(f.surface.calls.empty()) << c.command;
    EXPECT_TRUE(f.boxes.shown.empty()) << c.command;
  }
}

TEST(ChartCommands, PropertiesDescribeTheChart) {
  // Where a list has a bar, the bar alone separates, so "Feb, Mar" stays one category; without
  // one, commas do. A value that is no number, the x here, counts as 0 and keeps its place, so
  // later values stay under their categories.
  const ChartSpec c = SpecOf({
      "GRAPH_TYPE=line", "GRAPH_WIDTH=6000", "GRAPH_HEIGHT=99999", "GRAPH_TITLE=Sales 2024",
      "GRAPH_TITLE_FONT=Times", "GRAPH_TITLE_FONTSIZE=14", "GRAPH_TITLE_FONTCOLOR=#FF0000",
      "GRAPH_LAYOUT_VALUES=Jan|Feb, Mar|Apr", "GRAPH_SHOWSERIESTITLES=N", "GRAPH_SHOWAXISBACKGROUND=yes",
      "GRAPH_SERIE_1_VALUES=1,2.5,x,4", "GRAPH_SERIE_1_NAME=North", "GRAPH_SERIE_1_FORMAT=0.00",
      "GRAPH_SERIE_1_SHOWVALUES=Y", "GRAPH_SERIE_3_VALUES=7|8", "GRAPH_SERIE_3_TYPE=bar",
      "GRAPH_SERIE_3_COLOR=0,0,255", "GRAPH_PIE_COLOR_2=&HFF00",
  });
  EXPECT_EQ(c.Type, ChartType::Line);
  EXPECT_EQ(c.Width, 6000);
  // 99999 is cut to the largest side allowed, whereas the negative width further down falls back
  // to the default.
  EXPECT_EQ(c.Height, kMaxChartSide);
  EXPECT_EQ(c.Title, "Sales 2024");
  EXPECT_EQ(c.TitleFont.Name, "Times");
  EXPECT_EQ(c.TitleFont.Size, 14);
  // Red is the low byte of a stored colour, so #FF0000 becomes 0000FF.
  EXPECT_EQ(c.TitleFont.Colour, 0x0000FF);
  EXPECT_EQ(c.Categories, (std::vector<std::string>{"Jan", "Feb, Mar", "Apr"}));
  EXPECT_FALSE(c.ShowSeriesTitles);
  EXPECT_TRUE(c.ShowAxisBackground);
  EXPECT_TRUE(c.ShowAxis);
  // Series up to the last one given values; one without values is empty.
  ASSERT_EQ(c.Series.size(), 3u);
  EXPECT_EQ(c.Series[0].Values, (std::vector<double>{1, 2.5, 0, 4}));
  EXPECT_EQ(c.Series[0].Labels, (std::vector<std::string>{"1.00", "2.50", "0.00", "4.00"}));
  EXPECT_EQ(c.Series[0].Name, "North");
  // Series 1 names no type and takes the chart's; series 3 has its own.
  EXPECT_EQ(c.Series[0].Type, ChartType::Line);
  EXPECT_TRUE(c.Series[0].ShowValues);
  EXPECT_TRUE(c.Series[1].Values.empty());
  EXPECT_EQ(c.Series[2].Type, ChartType::Bar);
  EXPECT_EQ(c.Series[2].Colour, 0xFF0000);
  EXPECT_NE(c.Series[0].Colour, c.Series[2].Colour);
  // The list has 20 colours even when one is set, and GRAPH_PIE_COLOR_2 is at index 1.
  ASSERT_EQ(c.PieColours.size(), 20u);
  EXPECT_EQ(c.PieColours[1], 0x00FF00);

  // GRAPH_SERIES chooses how many; defaults for everything never set.
  const ChartSpec d = SpecOf({"GRAPH_SERIES=1", "GRAPH_SERIE_2_VALUES=1|2", "GRAPH_WIDTH=-5"});
  EXPECT_EQ(d.Type, ChartType::Bar);
  EXPECT_EQ(d.Width, kDefaultChartWidth);
  EXPECT_EQ(d.Height, kDefaultChartHeight);
  ASSERT_EQ(d.Series.size(), 1u);
  // GRAPH_SERIES=1 leaves out the second series, the one with values, and the first was given
  // none.
  EXPECT_TRUE(d.Series[0].Values.empty());
  EXPECT_TRUE(d.ShowSeriesTitles);
}

TEST(ChartCommands, ColourNotations) {
  struct Case {
    const char* text;
    int32_t colour;  // -1: not a colour, the default stays
  };
  // Parts outside 0 to 255 are brought to the nearest end, so 300,-4,0 is plain red. The # form is
  // read as red, green, blue and turned round, but &H and decimal numbers are the stored value
  // itself: 65280 is 00FF00. 16777216 is one more than 24 bits hold and is refused, as is a # with
  // five digits. Names may have blanks around them and any case.
  const Case cases[] = {
      {"255,128,0", 0x0080FF}, {"300,-4,0", 0x0000FF}, {"#00FF80", 0x80FF00}, {"#00FF8", -1},
      {"#GG0000", -1},         {"65280", 0x00FF00},    {"&HFF0000", 0xFF0000}, {" Navy ", 0x800000},
      {"16777216", -1},        {"-1", -1},             {"mauve", -1},
  };
  for (const Case& c : cases) {
    InterpFixture f;
    f.ctx.ChartProperties["GRAPH_BACKGROUND"] = c.text;
    EXPECT_EQ(ChartSpecFromProperties(f.ctx.ChartProperties).Background, c.colour < 0 ? 0xFFFFFF : c.colour)
        << c.text;
  }
}

TEST(ChartCommands, BuildGraphWritesThePictureBesideTheReportAndDrawsIt) {
  ChartFixture f;
  f.ctx.Pages.CurrentPage = 2;
  f.layout().ZoomFactor = 1.5;
  f.Draw("{GRAPH_WIDTH=3000;GRAPH_HEIGHT=2000;GRAPH_SERIE_1_VALUES=1|2}{BUILDGRAPH=1000,500}");
  ASSERT_EQ(f.charts.calls.size(), 1u);
  // The last ten digits are the position as written, 01000 and 00500, before any zoom; the page
  // number 2 stands ahead of them.
  const std::string file = f.report + ".00000020100000500.bmp";
  EXPECT_EQ(f.charts.calls[0].file, file);
  EXPECT_TRUE(kextest::Exists(file));
  EXPECT_EQ(f.charts.calls[0].chart.Series.at(0).Values, (std::vector<double>{1, 2}));
  auto painted = f.Painted();
  ASSERT_EQ(painted.size(), 1u);
  EXPECT_EQ(painted[0].text, file);
  // The zoom of 1.5 applies to the position, 1000 to 1500, and to the size, 3000 to 4500; x2 and
  // y2 hold width and height, not the far corner.
  EXPECT_EQ(painted[0].x1, 1500);
  EXPECT_EQ(painted[0].y1, 750);
  EXPECT_EQ(painted[0].x2, 4500);
  EXPECT_EQ(painted[0].y2, 3000);
}

TEST(ChartCommands, PositionFromThePenOrAVariable) {
  ChartFixture f;
  f.ctx.Variables.Slots[1] = {"$COLX", "700"};
  f.surface.CurrentX = 120;
  f.surface.CurrentY = 240;
  // 0,0 stands for the pen's position, so the file name carries 120 and 240.
  ApplyDrawCommand(f.ctx, "BUILDGRAPH=0,0");
  ApplyDrawCommand(f.ctx, "BUILDGRAPH=$COLX,500");
  ASSERT_EQ(f.charts.calls.size(), 2u);
  EXPECT_EQ(f.charts.calls[0].file, f.report + ".00000010012000240.bmp");
  // The name starts with 01 where the first chart's starts with 00: the leading digits count the
  // charts drawn on the page.
  EXPECT_EQ(f.charts.calls[1].file, f.report + ".01000010070000500.bmp");
}

TEST(ChartCommands, RedrawingAPageReplacesItsPicturesAndNeverFails) {
  ChartFixture f;
  std::vector<std::string> first;
  for (int draw = 0; draw < 150; ++draw) {
    // Starts the chart count again. Without it the names would go on counting and each redraw
    // would leave two more files.
    ResetPageLayout(f.ctx);
    f.charts.calls.clear();
    // Two different charts at the same place get two pictures.
    f.Draw("{GRAPH_TITLE=A;BUILDGRAPH=100,100}");
    f.Draw("{GRAPH_TITLE=B;BUILDGRAPH=100,100}");
    std::vector<std::string> files;
    for (const auto& call : f.charts.calls) files.push_back(call.file);
    if (draw == 0) first = files;
    ASSERT_EQ(files, first);
  }
  EXPECT_NE(first[0], first[1]);
  EXPECT_TRUE(f.boxes.shown.empty());
}

TEST(ChartCommands, UndrawnRegionsFailuresAndMissingServices) {
  {  // Not drawn, but written.
    ChartFixture f;
    f.layout().PrintRegion = 0;
    f.layout().ShowNonPrinting = 0;
    ApplyDrawCommand(f.ctx, "BUILDGRAPH=100,100");
    // The renderer is still called in a hidden region; just the painting is left out.
    EXPECT_EQ(f.charts.calls.size(), 1u);
    EXPECT_TRUE(f.Painted().empty());
  }
  {  // A renderer that writes nothing: the chart's box, nothing drawn.
    ChartFixture f;
    f.charts.fail = true;
    ApplyDrawCommand(f.ctx, "BUILDGRAPH=100,100");
    EXPECT_TRUE(f.Painted().empty());
    ASSERT_EQ(f.boxes.shown.size(), 1u);
    EXPECT_EQ(f.boxes.shown[0].text, "Error generating the chart. Is possible that the chart is incorrect.");
    EXPECT_EQ(f.boxes.shown[0].title, "Kex Reports");
    EXPECT_EQ(f.boxes.shown[0].icon, BoxIcon::Critical);
  }
  {  // No renderer, or no report file to write beside: nothing at all.
    ChartFixture f;
    f.ctx.Charts = nullptr;
    ApplyDrawCommand(f.ctx, "BUILDGRAPH=100,100");
    ChartFixture g;
    // A bare extension has no report name to build a picture's name from.
    g.host.origin.CurrentReportFile = ".kex";
    ApplyDrawCommand(g.ctx, "BUILDGRAPH=100,100");
    EXPECT_TRUE(g.charts.calls.empty());
    EXPECT_TRUE(f.surface.calls.empty() && g.surface.calls.empty());
    EXPECT_TRUE(f.boxes.shown.empty() && g.boxes.shown.empty());
  }
}

TEST(ChartCommands, PropertiesHoldAcrossChartsPagesAndReports) {
  ChartFixture f;
  ApplyDrawCommand(f.ctx, "GRAPH_TITLE=Kept");
  ApplyDrawCommand(f.ctx, "BUILDGRAPH=100,100");
  // Neither reset touches the chart properties, so the title set before them is still there for
  // the second chart.
  ResetPageLayout(f.ctx);
  ResetLayoutForLoad(f.ctx);
  ApplyDrawCommand(f.ctx, "GRAPH_TYPE=PIE");
  ApplyDrawCommand(f.ctx, "BUILDGRAPH=100,100");
  ASSERT_EQ(f.charts.calls.size(), 2u);
  EXPECT_EQ(f.charts.calls[1].chart.Title, "Kept");
  EXPECT_EQ(f.charts.calls[1].chart.Type, ChartType::Pie);
  // The first chart was built before any GRAPH_TYPE, and the later PIE does not change what was
  // recorded for it.
  EXPECT_EQ(f.charts.calls[0].chart.Type, ChartType::Bar);
}
