/*
 * Carries a report's chart settings and draw requests to the context's hooks. A setting is first
 * put into the form its key calls for; a draw request is resolved to a position, and the printer's
 * state is put back after it.
 */
#include "printinterp/PrintCharts.h"

#include <cmath>
#include <exception>

#include "common/Fields.h"
#include "common/Numbers.h"
#include "common/TextFile.h"
#include "interp/ChartCommands.h"
#include "interp/ColumnExpression.h"
#include "interp/DrawCommand.h"
#include "platform/Surface.h"

namespace kex {

// The key must already be in upper case; one that is no chart property is ignored.
void SetChartProperty(PrintContext& ctx, const std::string& upperKey, std::string_view value) {
  if (!IsChartPropertyKey(upperKey)) return;
  ChartPropertyValue v;
  switch (FormOfChartKey(upperKey)) {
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
  // Worked out ahead of the layer test, so also in passes that draw no chart. Only x goes through
  // the column expression; y is read as a plain number.
  const std::string xText = ColumnFieldText(NthField(value, 1, ","), ctx.Variables, ctx.ErrorBoxes());
  const std::string yText = NthField(value, 2, ",");
  double x = NumberFromText(xText), y = NumberFromText(yText);
  // Zero stands for the pen's place: "0,500" draws at CurrentX and 500.
  if (x == 0) x = printer.CurrentX;
  if (y == 0) y = printer.CurrentY;
  if (!DrawsInLayer(ctx, pass, kPassText)) return;
  // Written as a negated range test so that NaN, which fails every comparison, is turned away too.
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
  // Reached after a caught exception as well, so a chart that fails halfway leaves the printer as
  // it was.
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
