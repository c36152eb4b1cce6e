#include "printinterp/PrintBarcodes.h"

#include <cmath>
#include <string>

#include "barcode/BarcodeRuns.h"
#include "barcode/Code128.h"
#include "barcode/ModuleEncoder.h"
#include "barcode/SurfaceBarcodeDrawer.h"
#include "common/LanguageTable.h"
#include "common/Numbers.h"
#include "interp/ReportErrors.h"
#include "platform/MessageBoxes.h"
#include "platform/Surface.h"

namespace kex {

namespace {

// Keeps what a drawer gives back: the pen width (one device pixel while it
// draws) and the printer's Y. The printer's X stays where the last bar ended.
class BarcodeFrame {
 public:
  explicit BarcodeFrame(Surface& s) : s_(s), width_(s.DrawWidth), y_(s.CurrentY) { s.DrawWidth = 1; }
  ~BarcodeFrame() {
    s_.DrawWidth = width_;
    s_.CurrentY = y_;
  }
  BarcodeFrame(const BarcodeFrame&) = delete;
  BarcodeFrame& operator=(const BarcodeFrame&) = delete;

 private:
  Surface& s_;
  int width_;
  double y_;
};

// Stands in for the printer in a pass that does not draw barcodes: measures
// with the printer's font and follows the pen as drawing would move it.
class PenFollower : public Surface {
 public:
  explicit PenFollower(Surface& printer) : printer_(printer) {
    CurrentX = printer.CurrentX;
    CurrentY = printer.CurrentY;
    Font = printer.Font;
    ForeColor = printer.ForeColor;
    DrawWidth = printer.DrawWidth;
    Style = printer.Style;
  }
  void HandBack() {
    printer_.CurrentX = CurrentX;
    printer_.CurrentY = CurrentY;
    printer_.DrawWidth = DrawWidth;
  }

  double ScaleWidth() const override { return printer_.ScaleWidth(); }
  double ScaleHeight() const override { return printer_.ScaleHeight(); }
  double TextWidth(std::string_view text) override { return printer_.TextWidth(text); }
  double TextHeight(std::string_view text) override { return printer_.TextHeight(text); }
  void Print(std::string_view text) override { CurrentX += TextWidth(text); }
  void Line(double, double, double x2, double y2, std::optional<int32_t>) override { MoveTo(x2, y2); }
  void Box(double, double, double x2, double y2, std::optional<int32_t>) override { MoveTo(x2, y2); }
  void FilledBox(double, double, double x2, double y2, std::optional<int32_t>) override {
    MoveTo(x2, y2);
  }
  void Bar(double, double, double x2, double y2) override { MoveTo(x2, y2); }
  void Circle(double x, double y, double, std::optional<int32_t>, double, std::optional<double>,
              std::optional<double>) override {
    MoveTo(x, y);
  }
  bool PaintPicture(const std::string&, double, double, double, double) override { return true; }
  std::optional<std::pair<double, double>> PictureSize(const std::string& file) override {
    return printer_.PictureSize(file);
  }
  int32_t Point(double, double) override { return -1; }
  void Cls() override { MoveTo(0, 0); }

 private:
  void MoveTo(double x, double y) {
    CurrentX = x;
    CurrentY = y;
  }
  Surface& printer_;
};

bool Drawable(double v) { return std::isfinite(v) && std::fabs(v) <= kMaxBarcodeTwips; }
bool IsDrawnAngle(int32_t angle) { return angle == 0 || angle == 90 || angle == 180; }

void DrawCode128Run(PrintContext& ctx, Surface& s, std::string_view run, bool automatic) {
  BarcodeFields& f = ctx.Layout.Barcode;
  BarcodeFrame frame(s);
  const double module = 15 * BarWidthFactor(f.BarWidth);
  const double x = ctx.Layout.CurrentX, y = s.CurrentY;
  if (!run.empty() && module <= kMaxBarcodeModuleTwips && Drawable(x) && Drawable(y) &&
      Drawable(f.BarHeight)) {
    const auto m = static_cast<int32_t>(RoundHalfEven(module));
    const auto x0 = static_cast<int32_t>(RoundHalfEven(x));
    const auto y0 = static_cast<int32_t>(RoundHalfEven(y));
    if (automatic) DrawCode128Auto(s, run, x0, y0, m, f, 1);
    else DrawCode128B(s, run, x0, y0, m, f, 1);
  }
  f.BarHeight = 0;
}

}  // namespace

void PrintRunAsEan128(PrintContext& ctx, Surface& target, std::string_view run) {
  DrawCode128Run(ctx, target, run, true);
}

void PrintRunAsCode128B(PrintContext& ctx, Surface& target, std::string_view run) {
  DrawCode128Run(ctx, target, run, false);
}

void PrintRunAsModuleBarcode(PrintContext& ctx, Surface& s, std::string_view run) {
  BarcodeFields& f = ctx.Layout.Barcode;
  BarcodeFrame frame(s);
  const double module = 15 * BarWidthFactor(f.BarWidth);
  const int32_t angle = f.TextAngle;
  const double x0 = ctx.Layout.CurrentX, y0 = s.CurrentY;
  if (!run.empty()) {
    const std::string modules = EncodeBarcodeModules(ModuleSymbologyName(f.BarcodeMode), run);
    const double h = f.BarHeight != 0 ? f.BarHeight : s.TextHeight(run);
    // An error marker is no symbol (PrintBarcodeRun said so): its
    // characters would make bogus bars.
    if (!IsBarcodeError(modules) && IsDrawnAngle(angle) && module <= kMaxBarcodeModuleTwips && Drawable(x0) &&
               Drawable(y0) && Drawable(h)) {
      PlotModules(s, modules, x0, y0, std::floor(module), h, angle);
    }
  }
  f.BarHeight = 0;
  f.TextAngle = 0;
}

void PrintRunAsCode39(PrintContext& ctx, Surface& s, std::string_view run) {
  const std::string symbol = "#" + std::string(run) + "#";
  if (symbol == "##") return;  // an empty run keeps the bar height for the next one
  BarcodeFields& f = ctx.Layout.Barcode;
  BarcodeFrame frame(s);
  const double r = BarWidthFactor(f.BarWidth);
  const int32_t angle = f.TextAngle;
  const double x0 = ctx.Layout.CurrentX, top = s.CurrentY;
  const double h = f.BarHeight != 0 ? f.BarHeight : s.TextHeight("A");
  f.BarHeight = 0;
  if (!IsDrawnAngle(angle) || 15 * r > kMaxBarcodeModuleTwips || !Drawable(x0) ||
      !Drawable(top) || !Drawable(h))
    return;
  // A character without a pattern would encode other data: no symbol at all.
  // Upright, each character follows its gap; turned, the gap follows it.
  const double lead = angle == 0 ? 33 * r : 0;
  PlotCode39(s, symbol, x0 + lead, top, r, h, angle);
}

namespace {

void DrawRun(PrintContext& ctx, Surface& target, std::string_view run) {
  switch (ctx.Layout.Barcode.BarcodeMode) {
    case kBarcodeCode39: PrintRunAsCode39(ctx, target, run); break;
    // No symbology of its own: the automatic Code 128, as on the page.
    case kBarcodeEan128:
    case kBarcodeEan128N:
      PrintRunAsEan128(ctx, target, run);
      break;
    case kBarcodeCode128B: PrintRunAsCode128B(ctx, target, run); break;
    case kBarcodeEan13:
    case kBarcodeEan8:
    case kBarcodeCode32:
    case kBarcodeCode128C:
    case kBarcode25Barre:
    case kBarcode25Interleaved:
    case kBarcode25Industrial:
      PrintRunAsModuleBarcode(ctx, target, run);
      break;
    default:
      break;  // no printer drawer for this mode: nothing is drawn
  }
}

}  // namespace

void PrintBarcodeRun(PrintContext& ctx, int pass, std::string_view run) {
  Surface& printer = *ctx.Printer;
  // Drawn once on a layered page, with the text: a barcode in a header
  // drawn again in the last layer would cover the notes laid over it.
  if (pass == kPassWholePage || pass == kPassText) {
    // A text the drawers draw nothing of, or a symbol no scanner reads, is
    // said, not left to be found.
    const LanguageTable& language = *ctx.Language;
    if (const std::string fault = BarcodeRunFault(language, ctx.Layout.Barcode.BarcodeMode, run); !fault.empty())
      ctx.Boxes->Show(fault, language(kTextBoxTitle), BoxIcon::Exclamation, BoxButtons::Ok);
    DrawRun(ctx, printer, run);
    return;
  }
  PenFollower pen(printer);
  DrawRun(ctx, pen, run);
  pen.HandBack();
}

}  // namespace kex
