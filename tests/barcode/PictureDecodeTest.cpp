/*
 * Puts barcodes on a Qt page picture, saves each one as PNG and has the zbarimg program read it
 * back, so an independent decoder judges the bars instead of the encoder's own tables. A table of
 * symbols, resolutions and expected readings drives one helper, which places the start point,
 * fills the barcode fields, picks the drawing method by mode and returns the decoded line. All
 * lengths are twips, 1440 to the inch.
 */
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <cstdlib>
#include <string>

#include "barcode/BarcodeTestSupport.h"
#include "barcode/ModuleEncoder.h"
#include "barcode/SurfaceBarcodeDrawer.h"
#include "platform/qt/QtSurface.h"
#include "support/QtEnvironment.h"
#include "support/TestSupport.h"

namespace kex {
namespace {

KEX_QT_TEST_ENVIRONMENT(QGuiApplication);

struct Symbol {
  int16_t mode;
  std::string text;
  double barWidth;
  int angle;
};

// Draws one symbol on a page picture, with a half-inch quiet zone around it,
// saves it and returns what zbarimg reads from it.
std::string Scan(const Symbol& symbol, double dpi, const kextest::TempDir& dir) {
  const bool upright = symbol.angle == 0;
  // 720 of margin, 1440 of bar height and 720 of margin fill the 2880 across. Turned symbols get a
  // tall page instead of a wide one.
  const double along = 7200, across = 2880;
  QtSurface page(upright ? along : across, upright ? across : along, dpi);
  page.CurrentX = 720;
  // At 90 degrees the symbol runs upwards, so it starts near the bottom, at 7200 - 720 = 6480. At
  // 0 and 180 it starts 720 below the top edge.
  page.CurrentY = symbol.angle == 90 ? along - 720 : 720;
  BarcodeFields fields;
  fields.BarcodeMode = symbol.mode;
  fields.BarWidth = symbol.barWidth;
  fields.BarHeight = 1440;
  fields.TextAngle = symbol.angle;
  SurfaceBarcodeDrawer drawer;
  switch (symbol.mode) {
    case kBarcodeCode39: drawer.DrawRunAsCode39(page, fields, 1, symbol.text); break;
    case kBarcodeCode128B: drawer.DrawRunAsCode128B(page, fields, 1, symbol.text); break;
    case kBarcodeEan128: drawer.DrawRunAsEan128(page, fields, 1, symbol.text); break;
    case kBarcodeNone:
      // No report word selects UPC-A: its modules are plotted here as the
      // module drawers plot theirs.
      PlotModules(page, EncodeBarcodeModules("UPC/A", symbol.text).substr(0, 95), 720, 720, 15, 1440, 0);
      break;
    default: drawer.DrawRunAsModuleBarcode(page, fields, 1, symbol.text); break;
  }
  const std::string file = dir / "symbol.png";
  page.Image().save(QString::fromStdString(file));
  auto out = kextest::RunTool({"zbarimg", "--quiet", file});
  // No case expects this text, so a symbol that cannot be read fails the comparison with a plain
  // message.
  if (!out) return "(nothing read)";
  while (!out->empty() && (out->back() == '\n' || out->back() == '\r')) out->pop_back();
  return *out;
}

TEST(PictureDecode, ZbarReadsWhatWeDraw) {
  if (!kextest::ToolInstalled("zbarimg")) GTEST_FAIL() << "zbarimg is missing: run scripts/install-deps.sh";
  kextest::TempDir dir;
  // The expected readings hold what the encoder adds or changes. EAN-13 gains its check digit, 1
  // for 400638133393. Code 32 is read as Code 39 characters in base 32: 12345676 has the digits
  // 11, 24, 24, 10, 12 after a leading 0, which print as 0CSSBD.
  struct Case {
    Symbol symbol;
    double dpi;
    std::string read;
  } cases[] = {
      {{kBarcodeEan13, "400638133393", 1, 0}, 600, "EAN-13:4006381333931"},
      {{kBarcodeEan8, "96385074", 1, 0}, 600, "EAN-8:96385074"},
      {{kBarcodeCode39, "KEX-2024", 1, 0}, 600, "CODE-39:KEX-2024"},
      {{kBarcodeCode32, "012345676", 1, 0}, 600, "CODE-39:0CSSBD"},
      {{kBarcodeCode128B, "Kex Report 1", 1, 0}, 600, "CODE-128:Kex Report 1"},
      {{kBarcodeCode128C, "1234567890", 1, 0}, 600, "CODE-128:1234567890"},
      {{kBarcodeEan128, "(01)12345678901231(10)ABC", 1, 0}, 600, "CODE-128:0112345678901231\x1d" "10ABC"},
      {{kBarcodeEan128, "aBc 12345", 1, 0}, 600, "CODE-128:aBc12345"},
      {{kBarcode25Interleaved, "12345678", 1, 0}, 600, "I2/5:12345678"},
      // zbarimg names a UPC-A symbol as the EAN-13 with a leading 0.
      {{kBarcodeNone, "03600029145", 1, 0}, 600, "EAN-13:0036000291452"},
      {{kBarcodeEan13, "400638133393", 1, 90}, 600, "EAN-13:4006381333931"},
      {{kBarcodeCode39, "KEX", 1, 180}, 600, "CODE-39:KEX"},
      {{kBarcodeCode128B, "Kex", 1, 90}, 600, "CODE-128:Kex"},
      // The screen page at 96 dpi.
      {{kBarcodeEan13, "400638133393", 2, 0}, 96, "EAN-13:4006381333931"},
      {{kBarcodeCode128B, "Kex Report 1", 2, 0}, 96, "CODE-128:Kex Report 1"},
      {{kBarcodeCode39, "KEX-2024", 3, 0}, 96, "CODE-39:KEX-2024"},
  };
  // At 96 dpi a pixel is 15 twips, so width 2 makes a module of 30 twips two pixels wide. Code 39
  // has narrow bars of 10 twips and needs width 3 for the same two pixels.
  for (const auto& c : cases)
    EXPECT_EQ(Scan(c.symbol, c.dpi, dir), c.read)
        << c.symbol.mode << " \"" << c.symbol.text << "\" at " << c.dpi << " dpi, angle " << c.symbol.angle;
}

}  // namespace
}  // namespace kex
