#pragma once
// The page's barcode drawers: one text run becomes one symbol drawn with
// lines and filled boxes in the surface's fore colour.
#include <string_view>

#include "barcode/BarcodeDrawer.h"

namespace kex {

// A module wider than this (ten inches) is no barcode any page can carry:
// nothing is drawn, so an absurd BARWIDTH cannot stall the page.
inline constexpr double kMaxBarcodeModuleTwips = 14400;
// Positions and bar heights beyond this many twips are not drawn.
inline constexpr double kMaxBarcodeTwips = 10000000;

// Width factor of a BarWidth: 1 to 3 as it stands (fractions too), above 3
// in tenths; anything else (below 1, not a number) counts as 1.
double BarWidthFactor(double barWidth);

// Symbology name that the module drawer encodes under a barcode mode; empty
// for modes drawn otherwise.
std::string_view ModuleSymbologyName(int16_t barcodeMode);

class SurfaceBarcodeDrawer : public BarcodeDrawer {
 public:
  void DrawRunAsCode39(Surface& surface, BarcodeFields& fields, double zoom,
                       std::string_view text) override;
  void DrawRunAsEan128(Surface& surface, BarcodeFields& fields, double zoom,
                       std::string_view text) override;
  void DrawRunAsCode128B(Surface& surface, BarcodeFields& fields, double zoom,
                         std::string_view text) override;
  void DrawRunAsModuleBarcode(Surface& surface, BarcodeFields& fields, double zoom,
                              std::string_view text) override;
};

}  // namespace kex
