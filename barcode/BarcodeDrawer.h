#pragma once
// What the draw pass hands to the barcode drawers: one text run, drawn on the
// surface at its current position, with the barcode fields of the layout state.
#include <cstdint>
#include <string_view>

namespace kex {

class Surface;

// Barcode types selected by the barcode words of a report.
enum BarcodeType : int16_t {
  kBarcodeNone = 0,
  kBarcodeCode39 = 1,
  kBarcodeEan8 = 8,
  kBarcodeEan13 = 13,
  kBarcodeCode32 = 32,
  kBarcode25Barre = 250,
  kBarcode25Interleaved = 251,
  kBarcode25Industrial = 252,
  kBarcodeCode128B = 1282,
  kBarcodeCode128C = 1283,
  kBarcodeEan128 = 12821,
  kBarcodeEan128N = 12822,
};

// The barcode fields of the layout state, read and reset by the drawers.
struct BarcodeFields {
  int16_t BarcodeMode = kBarcodeNone;
  double BarWidth = 1;         // 1, 2, 3 as they are; above 3 in tenths
  double DefaultBarWidth = 1;
  double BarHeight = 0;        // page twips; 0 = the height of the text
  int32_t TextAngle = 0;       // whole degrees; turns barcodes only
  bool operator==(const BarcodeFields&) const = default;
};

class BarcodeDrawer {
 public:
  virtual ~BarcodeDrawer() = default;
  // Each draws at surface.CurrentX and surface.CurrentY (surface units, zoom
  // included) and never changes surface.CurrentX.
  virtual void DrawRunAsCode39(Surface& surface, BarcodeFields& fields, double zoom,
                               std::string_view text) = 0;
  virtual void DrawRunAsEan128(Surface& surface, BarcodeFields& fields, double zoom,
                               std::string_view text) = 0;
  virtual void DrawRunAsCode128B(Surface& surface, BarcodeFields& fields, double zoom,
                                 std::string_view text) = 0;
  virtual void DrawRunAsModuleBarcode(Surface& surface, BarcodeFields& fields, double zoom,
                                      std::string_view text) = 0;
};

}  // namespace kex
