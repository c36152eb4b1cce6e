#pragma once
// Charts: the GRAPH_ commands set chart properties, which hold until set
// again (across charts, pages and reports); BUILDGRAPH=x,y draws the chart
// the properties describe into a picture file beside the report shown and
// places that picture on the page.
//
// How the properties read (the chart's own conventions):
//   GRAPH_TYPE               BAR (default), LINE or PIE
//   GRAPH_WIDTH, _HEIGHT     page twips; 4320 x 2880 when not above 0
//   colours                  "r,g,b", "#rrggbb", a colour number
//                            (r + 256 g + 65536 b, also as &H...) or an English
//                            colour name such as RED or NAVY
//   value lists              GRAPH_LAYOUT_VALUES (the names along the axis)
//                            and GRAPH_SERIE_n_VALUES, items separated by "|",
//                            or by "," when the list holds no "|"
//   GRAPH_SERIES             how many series are drawn (1 to 4); when not
//                            above 0, up to the last series given values
//   GRAPH_SERIE_n_TYPE       BAR or LINE; empty: the chart's type
//   GRAPH_SERIE_n_FORMAT     display mask of the values shown (as FORMAT=)
//   yes/no properties        Y, YES, S, SI, 1 or TRUE are yes; N, NO, 0 or
//                            FALSE no; anything else keeps the default
//                            (series titles and axis shown, axis background
//                            and values not)
//   GRAPH_AXISCOLOR_1, _2    the axes and scale; the plot's background
#include <cstdint>
#include <string>
#include <string_view>

#include "interp/InterpreterContext.h"
#include "platform/ChartRenderer.h"

namespace kex {

constexpr const char* kChartErrorText =
    "Error generating the chart. Is possible that the chart is incorrect.";
constexpr const char* kChartErrorTitle = "Kex Reports";

constexpr double kDefaultChartWidth = 4320;
constexpr double kDefaultChartHeight = 2880;
// Charts larger than this (page twips, either side) are drawn at this size.
constexpr double kMaxChartSide = 14400;
// Font sizes (points) above 0 up to this; others give the default size.
constexpr double kMaxChartFontSize = 400;
constexpr int kChartSeriesCount = 4;
constexpr int kPieColourCount = 20;
// Items of one value list beyond this are left out.
constexpr size_t kMaxChartItems = 500;

// How a chart command passes its value.
enum class ChartValueForm { AsWritten, Trimmed, UpperTrimmed, Number };
ChartValueForm FormOfChartKey(std::string_view upperKey);

// Stores the value of a GRAPH_ command in the form its key passes it.
// GRAPH_TITLE_FONTNAME sets the same property as GRAPH_TITLE_FONT.
void SetChartProperty(InterpreterContext& ctx, const std::string& upperKey, const std::string& value);

// The chart the properties describe.
ChartSpec ChartSpecFromProperties(const ChartPropertyMap& properties);

// The picture file of the `index`th chart (from 0) drawn on `page` at x, y
// (page twips): the report file, ".", the index in two digits, the page in
// five and x and y in five each (rounded), ".bmp". The same chart drawn
// again gets the same name and replaces its picture.
std::string ChartPictureName(const std::string& reportFile, int32_t index, int32_t page, double x,
                             double y);

// BUILDGRAPH=x,y with `value` the text between the first and second "=".
// x may name a report variable; an x or y of 0 is the pen's. The picture,
// where the host's ChartPictureFile puts it, is written also where nothing
// is drawn. A renderer that writes no picture is reported in a box; without
// a renderer or a place for the picture, nothing happens.
void BuildGraph(InterpreterContext& ctx, const std::string& value);

}  // namespace kex
