#pragma once
// The page's barcode drawers: one text run becomes one symbol drawn with
// bars in the surface's fore colour.
#include <cstdint>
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

// Plot a symbol as bars, for the page and the printer alike. Each bar covers
// exactly the advance of its element, so neighbouring elements never share a
// device pixel. Angle 0 runs right from (x0, y0), bars `length` long downwards;
// 90 runs up and 180 down from it, bars lying to the right. Other angles
// draw nothing.
//
// A module string ("1" dark), `step` twips a module; at 180 the symbol
// begins one twip below the start point.
void PlotModules(Surface& surface, std::string_view modules, double x0, double y0, double step,
                 double length, int32_t angle);
// The Code 39 patterns of `symbol`, its start and stop characters
// included, at `scale` (narrow bar 10, wide bar 30, narrow space 16, wide
// space 36, 33 after each character); false, and nothing drawn, when a
// character between them is none a symbol may carry (Code39CarriesCharacter).
bool PlotCode39(Surface& surface, std::string_view symbol, double x0, double y0, double scale,
                double length, int32_t angle);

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
