#pragma once
// The printer's barcode drawers: one text run becomes one symbol, drawn
// from CurrentX and the printer's Y in the printer's fore colour with lines
// one device pixel wide, at 0, 90 or 180 degrees. Encoding goes through the
// shared encoders; the drawing is the printer's own.
#include <string_view>

#include "printinterp/PrintContext.h"

namespace kex {

class Surface;

// Draws the trimmed run by the barcode mode in force. The symbol is drawn
// with the text layer (or the whole page); every pass keeps the drawers'
// effects on the state (bar height and, for the module kinds, the angle back
// to 0) and on the printer's position, so the layers stay alike.
void PrintBarcodeRun(PrintContext& ctx, int pass, std::string_view run);

// The four drawers, on `target` (the printer, or a stand-in that only
// follows the pen). Each restores the printer's Y and pen width, and sets
// BarHeight back to 0 (except after an empty Code 39 run).
void PrintRunAsCode39(PrintContext& ctx, Surface& target, std::string_view run);
void PrintRunAsEan128(PrintContext& ctx, Surface& target, std::string_view run);
void PrintRunAsCode128B(PrintContext& ctx, Surface& target, std::string_view run);
void PrintRunAsModuleBarcode(PrintContext& ctx, Surface& target, std::string_view run);

}  // namespace kex
