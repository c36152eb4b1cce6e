/*
 * Keeps chart settings as text in the context's property map and turns them into a ChartSpec only
 * when a chart is built. SetChartProperty normalises a value by its key and stores it; BuildGraph
 * later works out the position, asks the host for a picture file, has the spec read from the map,
 * and passes it to the renderer before placing the picture on the page. Text that can't be read
 * falls back to a default instead of stopping the chart. The properties are not cleared after a
 * chart, so the next one starts from the same values.
 */
#include "interp/ChartCommands.h"

#include <cmath>
#include <cstdio>
#include <exception>
#include <optional>
#include <utility>
#include <vector>

#include "common/Numbers.h"
#include "common/Paths.h"
#include "common/TextFile.h"
#include "interp/ColumnExpression.h"
#include "interp/FormatMask.h"
#include "interp/ShapeCommands.h"
#include "platform/MessageBoxes.h"
#include "platform/Surface.h"

namespace kex {

namespace {

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}
bool EndsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

const std::string* Find(const ChartPropertyMap& p, const std::string& key) {
  auto it = p.find(key);
  return it == p.end() ? nullptr : &it->second;
}

std::string Text(const ChartPropertyMap& p, const std::string& key) {
  const std::string* v = Find(p, key);
  return v ? *v : std::string();
}

// A missing key or a result that isn't finite gives 0, which the callers for sizes and counts take
// as not set.
double Number(const ChartPropertyMap& p, const std::string& key) {
  const double n = NumberFromText(Text(p, key));
  return std::isfinite(n) ? n : 0;
}

struct NamedColour {
  const char* name;
  int32_t colour;
};
// Red sits in the low byte, as RGB packs it: ORANGE, 0x00A5FF, is red 255, green 165, blue 0.
constexpr NamedColour kNamedColours[] = {
    {"BLACK", 0x000000},   {"WHITE", 0xFFFFFF},  {"RED", 0x0000FF},     {"GREEN", 0x008000},
    {"LIME", 0x00FF00},    {"BLUE", 0xFF0000},   {"YELLOW", 0x00FFFF},  {"CYAN", 0xFFFF00},
    {"MAGENTA", 0xFF00FF}, {"GRAY", 0x808080},   {"GREY", 0x808080},    {"SILVER", 0xC0C0C0},
    {"ORANGE", 0x00A5FF},  {"NAVY", 0x800000},   {"MAROON", 0x000080},  {"OLIVE", 0x008080},
    {"PURPLE", 0x800080},  {"TEAL", 0x808000},
};

// Knows upper-case digits only, so the text must have been through Upper, as Colour does; -1 marks
// any other character.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<int32_t> Colour(const ChartPropertyMap& p, const std::string& key) {
  const std::string t = Upper(TrimBlanks(Text(p, key)));
  if (t.empty()) return std::nullopt;
  if (t.find(',') != std::string::npos) {
    int c[3];
    for (int i = 0; i < 3; ++i) {
      const double v = NumberFromText(CommaField(t, i + 1));
      // Clamped before rounding, so "300,-5,128" gives 255, 0 and 128.
      c[i] = v > 255 ? 255 : v < 0 ? 0 : static_cast<int>(RoundHalfEven(v));
    }
    return RGB(c[0], c[1], c[2]);
  }
  // "#FF8000" gives the digits 15, 15, 8, 0, 0, 0 and so RGB(255, 128, 0). One bad digit makes the
  // whole value no colour.
  if (t.size() == 7 && t[0] == '#') {
    int d[6];
    for (int i = 0; i < 6; ++i)
      if ((d[i] = HexDigit(t[static_cast<size_t>(i) + 1])) < 0) return std::nullopt;
    return RGB(d[0] * 16 + d[1], d[2] * 16 + d[3], d[4] * 16 + d[5]);
  }
  for (const NamedColour& n : kNamedColours)
    if (t == n.name) return n.colour;
  // Only text starting with a digit or & is tried as a number. A misspelt name thus counts as no
  // colour, and the caller's own default applies.
  if (!(t[0] == '&' || (t[0] >= '0' && t[0] <= '9'))) return std::nullopt;
  const double v = NumberFromText(t);
  // Written as a negated range so that NaN, which fails every comparison, is refused before the
  // cast.
  if (!(v >= 0 && v <= 0xFFFFFF)) return std::nullopt;
  return static_cast<int32_t>(v);
}

std::optional<bool> YesNo(const ChartPropertyMap& p, const std::string& key) {
  const std::string t = Upper(TrimBlanks(Text(p, key)));
  if (t == "Y" || t == "YES" || t == "S" || t == "SI" || t == "1" || t == "TRUE") return true;
  if (t == "N" || t == "NO" || t == "0" || t == "FALSE") return false;
  return std::nullopt;
}

// Blank items inside a list are kept, so later ones hold their position: "1||3" gives "1", "" and
// "3". A "|" anywhere makes commas ordinary text: "A|B,C" is two items. A wholly blank list gives
// none.
std::vector<std::string> Items(const std::string& list) {
  std::vector<std::string> items;
  if (TrimBlanks(list).empty()) return items;
  const char separator = list.find('|') != std::string::npos ? '|' : ',';
  size_t start = 0;
  while (items.size() < kMaxChartItems) {
    const size_t end = list.find(separator, start);
    items.push_back(TrimBlanks(std::string_view(list).substr(
        start, end == std::string::npos ? std::string::npos : end - start)));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return items;
}

// NaN and infinity take the fallback, not the upper limit; only a finite value that is too large
// is cut to kMaxChartSide.
double Side(double value, double fallback) {
  if (!(value > 0) || !std::isfinite(value)) return fallback;
  return value > kMaxChartSide ? kMaxChartSide : value;
}

ChartFont Font(const ChartPropertyMap& p, const std::string& name, const std::string& size,
               const std::string& colour, double defaultSize, bool bold) {
  ChartFont f;
  f.Bold = bold;
  const std::string n = TrimBlanks(Text(p, name));
  if (!n.empty()) f.Name = n;
  const double s = Number(p, size);
  f.Size = s > 0 && s <= kMaxChartFontSize ? s : defaultSize;
  f.Colour = Colour(p, colour).value_or(0);
  return f;
}

// Colours of series and slices nobody coloured.
constexpr int32_t kDefaultColours[] = {
    0xB47A1F, 0x0E7FFF, 0x2CA02C, 0x2827D6, 0xBD6794, 0x4B568C, 0xC277E3, 0x7F7F7F,
    0x22BDBC, 0xCFBE17,
};
constexpr size_t kDefaultColourCount = sizeof kDefaultColours / sizeof kDefaultColours[0];

std::string SeriesKey(int n, const char* part) {
  return "GRAPH_SERIE_" + std::to_string(n) + "_" + part;
}

}  // namespace

// Compares exactly, so the key must already be in upper case. Series keys are matched by both
// ends, whatever number stands between them.
ChartValueForm FormOfChartKey(std::string_view key) {
  if (key == "GRAPH_BACKGROUND" || key == "GRAPH_TITLE_FONT" || key == "GRAPH_TITLE_FONTCOLOR" ||
      StartsWith(key, "GRAPH_PIE_COLOR_") || (StartsWith(key, "GRAPH_SERIE_") && EndsWith(key, "_NAME")))
    return ChartValueForm::Trimmed;
  if (key == "GRAPH_TITLE_FONTSIZE" || key == "GRAPH_LAYOUT_FONTSIZE") return ChartValueForm::Number;
  if (StartsWith(key, "GRAPH_SERIE_") && (EndsWith(key, "_TYPE") || EndsWith(key, "_SHOWVALUES")))
    return ChartValueForm::UpperTrimmed;
  return ChartValueForm::AsWritten;
}

void SetChartProperty(InterpreterContext& ctx, const std::string& upperKey, const std::string& value) {
  std::string passed;
  switch (FormOfChartKey(upperKey)) {
    case ChartValueForm::AsWritten: passed = value; break;
    case ChartValueForm::Trimmed: passed = TrimBlanks(value); break;
    case ChartValueForm::UpperTrimmed: passed = TrimBlanks(Upper(value)); break;
    case ChartValueForm::Number: passed = NumberToText(NumberFromText(TrimBlanks(value))); break;
  }
  // The two choices differ in type, so the result is a temporary string; binding it to a const
  // reference keeps it alive to the end of the function.
  const std::string& key = upperKey == "GRAPH_TITLE_FONTNAME" ? "GRAPH_TITLE_FONT" : upperKey;
  ctx.ChartProperties[key] = std::move(passed);
}

ChartSpec ChartSpecFromProperties(const ChartPropertyMap& p) {
  ChartSpec c;
  const std::string type = Upper(TrimBlanks(Text(p, "GRAPH_TYPE")));
  // The word may stand anywhere in the text, and PIE is looked for first, so a type holding both
  // words is a pie.
  if (type.find("PIE") != std::string::npos) {
    c.Type = ChartType::Pie;
  } else if (type.find("LINE") != std::string::npos) {
    c.Type = ChartType::Line;
  }
  c.Width = Side(Number(p, "GRAPH_WIDTH"), kDefaultChartWidth);
  c.Height = Side(Number(p, "GRAPH_HEIGHT"), kDefaultChartHeight);
  c.Background = Colour(p, "GRAPH_BACKGROUND").value_or(0xFFFFFF);
  c.Title = Text(p, "GRAPH_TITLE");
  c.TitleFont = Font(p, "GRAPH_TITLE_FONT", "GRAPH_TITLE_FONTSIZE", "GRAPH_TITLE_FONTCOLOR", 12, true);
  c.LayoutFont = Font(p, "GRAPH_LAYOUT_FONT", "GRAPH_LAYOUT_FONTSIZE", "GRAPH_LAYOUT_FONTCOLOR", 8, false);
  c.ValuesFont =
      Font(p, "GRAPH_SHOWVALUESFONT", "GRAPH_SHOWVALUESFONTSIZE", "GRAPH_SHOWVALUESFONTCOLOR", 7, false);
  c.Categories = Items(Text(p, "GRAPH_LAYOUT_VALUES"));
  c.ShowSeriesTitles = YesNo(p, "GRAPH_SHOWSERIESTITLES").value_or(true);
  c.ShowAxis = YesNo(p, "GRAPH_SHOWAXIS").value_or(true);
  c.ShowAxisBackground = YesNo(p, "GRAPH_SHOWAXISBACKGROUND").value_or(false);
  c.AxisColour = Colour(p, "GRAPH_AXISCOLOR_1").value_or(0);
  c.AxisBackground = Colour(p, "GRAPH_AXISCOLOR_2").value_or(0xF0F0F0);

  int count = static_cast<int>(RoundHalfEven(Number(p, "GRAPH_SERIES")));
  if (count <= 0) {
    count = 0;
    // Keeps the highest series that has values, gaps included: with values for 1 and 3 only, the
    // count is 3 and series 2 is added empty.
    for (int n = 1; n <= kChartSeriesCount; ++n)
      if (!TrimBlanks(Text(p, SeriesKey(n, "VALUES"))).empty()) count = n;
  }
  if (count > kChartSeriesCount) count = kChartSeriesCount;
  for (int n = 1; n <= count; ++n) {
    ChartSeries s;
    s.Name = Text(p, SeriesKey(n, "NAME"));
    const std::string mask = Text(p, SeriesKey(n, "FORMAT"));
    // Values and Labels grow together, so the same index in both belongs to one item. An item that
    // isn't finite becomes 0 to keep its place, and a mask that can't be applied leaves the plain
    // number as label.
    for (const std::string& item : Items(Text(p, SeriesKey(n, "VALUES")))) {
      double v = NumberFromText(item);
      if (!std::isfinite(v)) v = 0;
      s.Values.push_back(v);
      const std::string shown = NumberToText(v);
      s.Labels.push_back(mask.empty() ? shown : FormatWithMask(shown, mask).value_or(shown));
    }
    s.Colour = Colour(p, SeriesKey(n, "COLOR")).value_or(kDefaultColours[static_cast<size_t>(n - 1)]);
    // Compared without trimming or changing case, because SetChartProperty stores this key's value
    // already trimmed and in upper case.
    const std::string seriesType = Text(p, SeriesKey(n, "TYPE"));
    if (seriesType == "LINE") {
      s.Type = ChartType::Line;
    } else if (seriesType == "BAR") {
      s.Type = ChartType::Bar;
    } else {
      // Only a line chart hands its type down; under a pie an untyped series becomes a bar.
      s.Type = c.Type == ChartType::Line ? ChartType::Line : ChartType::Bar;
    }
    s.ShowValues = YesNo(p, SeriesKey(n, "SHOWVALUES")).value_or(false);
    c.Series.push_back(std::move(s));
  }
  for (int n = 1; n <= kPieColourCount; ++n) {
    // The ten default colours repeat, so slice 11 falls back to the colour of slice 1.
    const int32_t fallback = kDefaultColours[static_cast<size_t>(n - 1) % kDefaultColourCount];
    c.PieColours.push_back(Colour(p, "GRAPH_PIE_COLOR_" + std::to_string(n)).value_or(fallback));
  }
  return c;
}

std::string ChartPictureName(const std::string& reportFile, int32_t index, int32_t page, double x,
                             double y) {
  // The widths are minimums: index 0 on page 3 at 1440, 720 gives ".00000030144000720.bmp", and
  // larger numbers lengthen the name. Even the longest values, 11 + 11 + 20 + 20 characters with
  // the dot, extension and closing zero, take 68 bytes.
  char digits[96];
  std::snprintf(digits, sizeof digits, ".%02d%05d%05lld%05lld.bmp", static_cast<int>(index),
                static_cast<int>(page), static_cast<long long>(RoundHalfEven(x)),
                static_cast<long long>(RoundHalfEven(y)));
  return reportFile + digits;
}

std::string InterpreterHost::ChartPictureFile(int32_t index, int32_t page, double x, double y) {
  const std::string reportFile = Origin().CurrentReportFile;
  // A report name with no folder part gives an empty result, which BuildGraph takes as having
  // nowhere to write.
  if (FolderPart(reportFile).empty()) return {};
  return ChartPictureName(reportFile, index, page, x, y);
}

void BuildGraph(InterpreterContext& ctx, const std::string& value) {
  LayoutState& l = ctx.Layout;
  Surface& page = *ctx.Page;
  const double zoom = l.ZoomFactor;
  // The pen position is divided by the zoom below, so zero, negative and NaN zooms stop here.
  if (!(zoom > 0)) return;
  double x = NumberFromText(ColumnFieldText(CommaField(value, 1), ctx.Variables, ctx.ErrorBoxes()));
  double y = NumberFromText(CommaField(value, 2));
  // The pen is in zoomed units and x in page units: a pen at 3000 with zoom 2 gives x = 1500,
  // which is painted at 3000 again.
  if (x == 0) x = page.CurrentX / zoom;
  if (y == 0) y = page.CurrentY / zoom;
  // Checked before x and y are rounded into the file name; the negated form turns away NaN too.
  if (!(std::abs(x) * zoom <= kMaxCoordinate && std::abs(y) * zoom <= kMaxCoordinate)) return;

  if (!ctx.Charts) return;
  const std::string file = ctx.Host->ChartPictureFile(ctx.ChartsOnPage, ctx.Pages.CurrentPage, x, y);
  // Without a folder to write the picture into there is no chart; a
  // renderer that writes nothing only places it.
  if (file.empty() && ctx.Charts->WritesPictures()) return;
  // Raised after the file name has taken the old value and before rendering, so a chart that fails
  // still uses up its number. It stops at INT32_MAX instead of overflowing.
  if (ctx.ChartsOnPage < INT32_MAX) ++ctx.ChartsOnPage;
  const ChartSpec chart = ChartSpecFromProperties(ctx.ChartProperties);
  bool written = false;
  try {
    written = ctx.Charts->RenderChart(chart, file);
  } catch (const std::exception&) {
    written = false;
  }
  if (!written) ctx.Boxes->Show(kChartErrorText, kChartErrorTitle, BoxIcon::Critical, BoxButtons::Ok);
  else if (RegionPrints(l)) page.PaintPicture(file, x * zoom, y * zoom, chart.Width * zoom, chart.Height * zoom);
  // Must follow PaintPicture, which is given the picture by file name. It is also reached when
  // rendering failed, so the host hears of each file handed to the renderer.
  ctx.Host->ChartPictureDone(file);
}

}  // namespace kex
