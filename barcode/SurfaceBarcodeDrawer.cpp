/*
 * Turns a text run into barcode bars on a surface, scaled by the fields' bar width and the zoom.
 * Each drawing method first saves the pen and position in a frame, then checks sizes and
 * coordinates, and draws nothing if one is out of range. Code 128 runs go on to their own drawing
 * functions, module symbologies through the encoder to PlotModules, and Code 39 to PlotCode39. The
 * bar height in the shared fields serves one run and is then cleared, except after an empty Code
 * 39 run.
 */
#include "barcode/SurfaceBarcodeDrawer.h"

#include <cmath>
#include <string>

#include "barcode/BarcodeRuns.h"
#include "barcode/Code128.h"
#include "barcode/Code39.h"
#include "barcode/ModuleEncoder.h"
#include "common/Numbers.h"
#include "common/TextFile.h"
#include "platform/Surface.h"

namespace kex {

namespace {

// Saves what a drawer must give back: the pen width (1 while drawing) and
// the drawing position.
class DrawFrame {
 public:
  // The members take the old values before the body sets the pen width, so the destructor restores
  // them on every return path, early ones included.
  explicit DrawFrame(Surface& surface)
      : surface_(surface), width_(surface.DrawWidth), x_(surface.CurrentX), y_(surface.CurrentY) {
    surface.DrawWidth = 1;
  }
  ~DrawFrame() {
    surface_.DrawWidth = width_;
    surface_.CurrentX = x_;
    surface_.CurrentY = y_;
  }
  // A copy would restore the surface a second time, at the end of its own life.
  DrawFrame(const DrawFrame&) = delete;
  DrawFrame& operator=(const DrawFrame&) = delete;

 private:
  Surface& surface_;
  int width_;
  double x_, y_;
};

// The limit also keeps the rounded casts to int32_t in range; NaN and infinity fail the first
// test.
bool Drawable(double v) { return std::isfinite(v) && std::fabs(v) <= kMaxBarcodeTwips; }

// Module width in twips, or 0 when zoom and width give nothing drawable.
double ModuleWidth(const BarcodeFields& fields, double zoom) {
  // At zoom 1 a BarWidth of 2 gives 30 twips, and one of 25 gives 15 * 2.5 = 37.5.
  double w = 15 * BarWidthFactor(fields.BarWidth) * zoom;
  if (!std::isfinite(w) || w <= 0 || w > kMaxBarcodeModuleTwips) return 0;
  return w;
}

void DrawCode128Run(Surface& surface, BarcodeFields& fields, double zoom, std::string_view text,
                    bool automatic) {
  DrawFrame frame(surface);
  double w = ModuleWidth(fields, zoom);
  if (!text.empty() && w > 0 && Drawable(surface.CurrentX) && Drawable(surface.CurrentY)) {
    auto x = static_cast<int32_t>(RoundHalfEven(surface.CurrentX));
    auto y = static_cast<int32_t>(RoundHalfEven(surface.CurrentY));
    auto m = static_cast<int32_t>(RoundHalfEven(w));
    // Zero is handed on as zero; the text is not measured here as the other drawers do.
    double h = fields.BarHeight == 0 ? 0 : fields.BarHeight * zoom;
    if (Drawable(h)) {
      if (automatic) DrawCode128Auto(surface, text, x, y, m, fields, zoom);
      else DrawCode128B(surface, text, x, y, m, fields, zoom);
    }
  }
  // Cleared even when nothing was drawn, so the height cannot carry over to a later run.
  fields.BarHeight = 0;
}

}  // namespace

double BarWidthFactor(double barWidth) {
  // The finite test comes first because NaN would fail both comparisons and reach the division.
  if (!std::isfinite(barWidth) || barWidth < 1) return 1;
  if (barWidth <= 3) return barWidth;
  return barWidth / 10;
}

std::string_view ModuleSymbologyName(int16_t barcodeMode) {
  switch (barcodeMode) {
    case kBarcodeEan13: return "EAN13";
    case kBarcodeEan8: return "EAN8";
    case kBarcode25Barre: return "2/5BARRE";
    case kBarcode25Interleaved: return "2/5INT";
    case kBarcode25Industrial: return "2/5IND";
    case kBarcodeCode32: return "32";
    case kBarcodeCode128C: return "128C";
    // The encoder answers an unknown name with an empty string, which counts as an error, so such
    // a mode draws nothing.
    default: return {};
  }
}

void SurfaceBarcodeDrawer::DrawRunAsCode128B(Surface& surface, BarcodeFields& fields, double zoom,
                                             std::string_view text) {
  DrawCode128Run(surface, fields, zoom, text, false);
}

void SurfaceBarcodeDrawer::DrawRunAsEan128(Surface& surface, BarcodeFields& fields, double zoom,
                                           std::string_view text) {
  DrawCode128Run(surface, fields, zoom, text, true);
}

void SurfaceBarcodeDrawer::DrawRunAsModuleBarcode(Surface& surface, BarcodeFields& fields,
                                                  double zoom, std::string_view text) {
  DrawFrame frame(surface);
  // Angle and height are read before the fields are reset at the end, which happens whether or not
  // a symbol was drawn.
  const int32_t angle = fields.TextAngle;
  const double x0 = surface.CurrentX;
  const double y0 = surface.CurrentY;
  const double w = ModuleWidth(fields, zoom);
  if (!text.empty() && BarcodeDrawnAt(angle) && w > 0 && Drawable(x0) && Drawable(y0)) {
    const double h = fields.BarHeight != 0 ? zoom * fields.BarHeight : surface.TextHeight(text);
    std::string modules = EncodeBarcodeModules(ModuleSymbologyName(fields.BarcodeMode), text);
    // An error marker is no symbol: drawing its characters would make bars.
    if (Drawable(h) && !IsBarcodeError(modules)) PlotModules(surface, modules, x0, y0, std::floor(w), h, angle);
  }
  fields.TextAngle = 0;
  fields.BarHeight = 0;
}

void SurfaceBarcodeDrawer::DrawRunAsCode39(Surface& surface, BarcodeFields& fields, double zoom,
                                           std::string_view text) {
  DrawFrame frame(surface);
  const std::string symbol = "#" + TrimBlanks(text) + "#";
  if (symbol == "##") return;  // an empty run keeps the bar height for the next one

  const int32_t angle = fields.TextAngle;
  // Dividing by 15 leaves width factor times zoom, the unit PlotCode39 expects: factor 2 at zoom 1
  // makes a narrow bar of 20 twips.
  const double s = ModuleWidth(fields, zoom) / 15;
  const double x0 = surface.CurrentX;
  const double top = surface.CurrentY;
  const double h = fields.BarHeight != 0 ? zoom * fields.BarHeight : surface.TextHeight("A");
  fields.BarHeight = 0;
  if (!BarcodeDrawnAt(angle) || s <= 0 || !Drawable(x0) || !Drawable(top) || !Drawable(h)) return;
  // A character without a pattern would encode other data: no symbol at all.
  PlotCode39(surface, symbol, x0, top, s, h, angle);
}

void PlotModules(Surface& surface, std::string_view modules, double x0, double y0, double step,
                 double length, int32_t angle) {
  if (!BarcodeDrawnAt(angle)) return;
  // Every character but "1" is a light module.
  for (size_t i = 0; i < modules.size();) {
    const bool dark = modules[i] == '1';
    size_t j = i;
    while (j < modules.size() && (modules[j] == '1') == dark) ++j;
    if (dark) {
      // One bar for a run of dark modules.
      const double from = static_cast<double>(i) * step, to = static_cast<double>(j) * step;
      if (angle == 0) surface.Bar(x0 + from, y0, x0 + to, y0 + length);
      else if (angle == 90) surface.Bar(x0, y0 - from, x0 + length, y0 - to);
      else surface.Bar(x0, y0 + 1 + from, x0 + length, y0 + 1 + to);
    }
    i = j;
  }
}

bool PlotCode39(Surface& surface, std::string_view symbol, double x0, double y0, double scale,
                double length, int32_t angle) {
  // The size test guards front() and back() as well as the substr below, whose length would wrap
  // around for a shorter symbol.
  if (symbol.size() < 2 || Code39DrawPattern(static_cast<unsigned char>(symbol.front())).empty() ||
      Code39DrawPattern(static_cast<unsigned char>(symbol.back())).empty())
    return false;
  for (char c : symbol.substr(1, symbol.size() - 2))
    if (!Code39CarriesCharacter(static_cast<unsigned char>(c))) return false;
  // The result tells whether the symbol can be encoded, not whether it was drawn, so an undrawn
  // angle still gives true.
  if (!BarcodeDrawnAt(angle)) return true;
  const double direction = angle == 90 ? -1 : 1;
  double p = angle == 0 ? x0 : y0;
  // Draws from p without moving it; the loop below advances p for bars and spaces alike.
  auto bar = [&](double width) {
    const double end = p + direction * width;
    if (angle == 0) surface.Bar(p, y0, end, y0 + length);
    else surface.Bar(x0, p, x0 + length, end);
  };
  for (char c : symbol) {
    for (char element : Code39DrawPattern(static_cast<unsigned char>(c))) {
      double advance = 0;
      switch (element) {
        case '3': advance = 10 * scale; bar(advance); break;
        case '4': advance = 30 * scale; bar(advance); break;
        case '1': advance = 16 * scale; break;
        case '2': advance = 36 * scale; break;
      }
      p += direction * advance;
    }
    p += direction * 33 * scale;
  }
  return true;
}

}  // namespace kex
