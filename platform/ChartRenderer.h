#pragma once
// Drawing a chart into a picture file. The interpreter reads a report's
// chart properties into a ChartSpec; a renderer draws it and writes a BMP
// picture, which the page then shows like any picture.
//
// Texts are Windows-1252 bytes; colours are r + 256 g + 65536 b; sizes are
// page twips (1/1440 inch), font sizes points.
#include <cstdint>
#include <string>
#include <vector>

namespace kex {

enum class ChartType { Bar, Line, Pie };

struct ChartFont {
  std::string Name = "arial";
  double Size = 8;
  int32_t Colour = 0;
  bool Bold = false;
};

struct ChartSeries {
  std::string Name;
  std::vector<double> Values;
  // The values as shown beside their bars, points or slices.
  std::vector<std::string> Labels;
  int32_t Colour = 0;
  ChartType Type = ChartType::Bar;  // Bar or Line: series of one chart may mix
  bool ShowValues = false;
};

struct ChartSpec {
  ChartType Type = ChartType::Bar;  // Pie shows the first series only
  double Width = 4320;   // page twips
  double Height = 2880;
  int32_t Background = 0xFFFFFF;
  std::string Title;
  ChartFont TitleFont;
  std::vector<std::string> Categories;  // names along the axis, or of the slices
  ChartFont LayoutFont;                 // of the categories and the axis scale
  ChartFont ValuesFont;                 // of the values shown
  bool ShowSeriesTitles = true;         // the legend
  bool ShowAxis = true;
  bool ShowAxisBackground = false;
  int32_t AxisColour = 0;               // axes and scale
  int32_t AxisBackground = 0xF0F0F0;    // behind the plot, with its grid lines
  std::vector<ChartSeries> Series;
  std::vector<int32_t> PieColours;      // slice n takes entry n, repeating
};

class ChartRenderer {
 public:
  virtual ~ChartRenderer() = default;
  // Draws `chart` at its Width x Height and writes it to `file` as a BMP
  // picture, replacing what is there; false when no picture was written.
  // The picture is a work file: it goes with the process.
  virtual bool RenderChart(const ChartSpec& chart, const std::string& file) = 0;
  // False: the renderer only finds where charts stand, and needs no file
  // to write them to.
  virtual bool WritesPictures() const { return true; }
};

}  // namespace kex
