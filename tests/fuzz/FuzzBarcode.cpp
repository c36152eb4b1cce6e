// The barcode encoders and drawers, on the window's page and on paper: a
// text in every symbology, and drawn in the barcode mode, bar width, height
// and angle the first four bytes choose.
#include <cstdint>
#include <string>
#include <vector>

#include "barcode/Code128.h"
#include "barcode/Code39.h"
#include "barcode/ModuleEncoder.h"
#include "barcode/SurfaceBarcodeDrawer.h"
#include "fuzz/FuzzSupport.h"
#include "interp/InterpreterContext.h"
#include "printinterp/PaperSurface.h"

namespace {

// The first input byte modulo the table size picks the mode, so any byte is valid: with 12
// entries, byte 14 picks index 2, kBarcodeEan8. Reordering or adding entries changes what an
// already saved input draws.
const int16_t kModes[] = {kex::kBarcodeNone,         kex::kBarcodeCode39,          kex::kBarcodeEan8,
                          kex::kBarcodeEan13,        kex::kBarcodeCode32,          kex::kBarcode25Barre,
                          kex::kBarcode25Interleaved, kex::kBarcode25Industrial,  kex::kBarcodeCode128B,
                          kex::kBarcodeCode128C,     kex::kBarcodeEan128,          kex::kBarcodeEan128N};
// Unlike the tables picked from by a byte, this list is run in full for each input.
const char* const kSymbologies[] = {"2/5BARRE", "2/5IND", "2/5INT", "32",    "EAN8", "EAN13",
                                    "128C",     "39",     "UPC/A",  "128B",  "128b", "NONE"};
const int32_t kAngles[] = {0, 90, 180, 270, 45, -90, 360, 100000};
const double kWidths[] = {1, 2, 3, 4, 0.5, 0, -1, 31, 1e9, 2.5};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The four choosing bytes are read without further checks below; exactly four bytes leave an
  // empty text, which is still run.
  if (size < 4) return 0;
  kex::BarcodeFields fields;
  fields.BarcodeMode = kModes[data[0] % std::size(kModes)];
  fields.TextAngle = kAngles[data[1] % std::size(kAngles)];
  fields.BarWidth = kWidths[data[2] % std::size(kWidths)];
  // Bytes up to 199 give heights from 0 to 1990 in steps of ten; from 200 on they jump to 2e8 and
  // more.
  fields.BarHeight = data[3] < 200 ? data[3] * 10.0 : data[3] * 1e6;
  const std::string_view text(reinterpret_cast<const char*>(data) + 4, size - 4);

  for (const char* symbology : kSymbologies) kex::IsBarcodeError(kex::EncodeBarcodeModules(symbology, text));
  kex::Code128BWidths(text);
  kex::Code128WidthsOf(kex::Code128AutoValues(text));
  // Taken as unsigned char, so bytes above 127 do not turn negative.
  for (unsigned char c : text) kex::Code39DrawPattern(c), kex::Code39WidthSymbols(c);
  std::string digits(text);
  kex::AddEan13CheckDigit(digits);
  std::string number(text);
  kex::IsNumericText(number, 1, 2, 0, '.');

  // The window's page, and paper moved by print-only margins past its edges.
  kexfuzz::QuietSurface window, sheet;
  kex::LayoutState layout;
  const int32_t record = 0;
  kex::PaperSurface paper(layout, record);
  kex::PaperTransform moved;
  // The shift runs from -12000 (byte 0) through 0 (byte 120) to 13500 (byte 255). These bytes also
  // choose the angle and bar width, so the shifts are tied to those choices.
  moved.ShiftX = data[1] * 100.0 - 12000;
  moved.ShiftY = data[2] * 100.0 - 12000;
  moved.PageWidth = moved.PageLength = 16000;
  paper.Use(moved);
  paper.Begin(sheet);
  kex::SurfaceBarcodeDrawer drawer;
  // The first pair spells out its type because the surfaces are of different classes and the bare
  // braces after it give the compiler nothing to deduce from.
  for (auto [surface, zoom] : {std::pair<kex::Surface*, double>{&window, 1.0}, {&window, 0.25}, {&paper, 1.0}}) {
    // Each draw starts from a fresh copy, so nothing one drawer changes in the fields reaches the
    // next.
    kex::BarcodeFields f = fields;
    drawer.DrawRunAsCode39(*surface, f, zoom, text);
    f = fields;
    drawer.DrawRunAsEan128(*surface, f, zoom, text);
    f = fields;
    drawer.DrawRunAsCode128B(*surface, f, zoom, text);
    f = fields;
    drawer.DrawRunAsModuleBarcode(*surface, f, zoom, text);
  }
  return 0;
}
