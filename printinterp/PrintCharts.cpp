#include "printinterp/PrintCharts.h"

#include <cmath>
#include <exception>

#include "common/Fields.h"
#include "common/Numbers.h"
#include "common/TextFile.h"
#include "interp/ColumnExpression.h"
#include "interp/DrawCommand.h"
#include "platform/Surface.h"

namespace kex {

namespace {

bool EndsWithNumber(std::string_view key, std::string_view prefix, std::string_view suffix, int low,
                    int high) {
  if (key.size() <= prefix.size() + suffix.size()) return false;
  if (key.substr(0, prefix.size()) != prefix) return false;
  if (key.substr(key.size() - suffix.size()) != suffix) return false;
  const std::string_view digits = key.substr(prefix.size(), key.size() - prefix.size() - suffix.size());
  int n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
    if (n > high) return false;
  }
  return digits.front() != '0' && n >= low;
}

}  // namespace

std::optional<ChartValueForm> ChartKeyValueForm(std::string_view key) {
  if (!IsChartPropertyKey(key)) return std::nullopt;
  if (key == "GRAPH_LAYOUT_FONTSIZE" || key == "GRAPH_TITLE_FONTSIZE") return ChartValueForm::Number;
  if (key == "GRAPH_BACKGROUND" || key == "GRAPH_TITLE_FONTCOLOR" || key == "GRAPH_TITLE_FONT")
    return ChartValueForm::Trimmed;
  if (EndsWithNumber(key, "GRAPH_SERIE_", "_TYPE", 1, 4) ||
      EndsWithNumber(key, "GRAPH_SERIE_", "_SHOWVALUES", 1, 4))
    return ChartValueForm::UpperTrimmed;
  if (EndsWithNumber(key, "GRAPH_SERIE_", "_NAME", 1, 4) ||
      EndsWithNumber(key, "GRAPH_PIE_COLOR_", "", 1, 20))
    return ChartValueForm::Trimmed;
  return ChartValueForm::AsWritten;
}

void SetChartProperty(PrintContext& ctx, const std::string& upperKey, std::string_view value) {
  const std::optional<ChartValueForm> form = ChartKeyValueForm(upperKey);
  if (!form) return;
  ChartPropertyValue v;
  switch (*form) {
    case ChartValueForm::AsWritten: v.Text = std::string(value); break;
    case ChartValueForm::Trimmed: v.Text = TrimBlanks(value); break;
    case ChartValueForm::UpperTrimmed: v.Text = Upper(TrimBlanks(value)); break;
    case ChartValueForm::Number:
      v.Text = std::string(value);
      v.Number = NumberFromText(value);
      break;
  }
  // Both title font keys set the one title font.
  const std::string key = upperKey == "GRAPH_TITLE_FONTNAME" ? "GRAPH_TITLE_FONT" : upperKey;
  ctx.Hooks->SetChartProperty(key, v);
}

void BuildChart(PrintContext& ctx, std::string_view value, int pass) {
  Surface& printer = *ctx.Printer;
  std::string xText = NthField(value, 1, ",");
  const std::string yText = NthField(value, 2, ",");
  if (!xText.empty() && xText.front() == '$')
    xText = EvaluateColumnExpression(xText, ctx.Variables, ctx.ErrorBoxes());
  double x = NumberFromText(xText), y = NumberFromText(yText);
  if (x == 0) x = printer.CurrentX;
  if (y == 0) y = printer.CurrentY;
  if (!DrawsInLayer(ctx, pass, kPassText)) return;
  if (!(std::abs(x) <= kMaxCoordinate && std::abs(y) <= kMaxCoordinate)) return;
  // The chart draws with its own pens and fonts; the printer's stay as the
  // report set them.
  const double keptX = printer.CurrentX, keptY = printer.CurrentY;
  const SurfaceFont font = printer.Font;
  const int32_t fore = printer.ForeColor, back = printer.BackColor, fill = printer.FillColor;
  const bool fillSolid = printer.FillSolid, transparent = printer.FontTransparent;
  const int width = printer.DrawWidth;
  const DrawStyle style = printer.Style;
  // A chart that cannot be drawn is left out; the page goes on.
  try {
    ctx.Hooks->DrawChart(printer, x, y);
  } catch (const std::exception&) {
  }
  printer.CurrentX = keptX;
  printer.CurrentY = keptY;
  printer.Font = font;
  printer.ForeColor = fore;
  printer.BackColor = back;
  printer.FillColor = fill;
  printer.FillSolid = fillSolid;
  printer.FontTransparent = transparent;
  printer.DrawWidth = width;
  printer.Style = style;
}

}  // namespace kex
