#include "barcode/BarcodeRuns.h"

#include <algorithm>

#include "barcode/BarcodeDrawer.h"
#include "barcode/Code128.h"
#include "barcode/Code39.h"
#include "barcode/ModuleEncoder.h"
#include "barcode/SurfaceBarcodeDrawer.h"

namespace kex {

bool BarcodeCarries(int16_t mode, std::string_view text) {
  if (text.empty()) return true;
  switch (mode) {
    case kBarcodeCode39:
      return std::all_of(text.begin(), text.end(),
                         [](char c) { return !Code39DrawPattern(static_cast<unsigned char>(c)).empty(); });
    case kBarcodeCode128B:
      return !Code128BWidths(text).empty();
    case kBarcodeEan128:
    case kBarcodeEan128N:
      return !Code128AutoValues(text).empty();
    default: {
      const std::string_view name = ModuleSymbologyName(mode);
      return name.empty() || !IsBarcodeError(EncodeBarcodeModules(name, text));
    }
  }
}

std::string_view BarcodeModeWord(int16_t mode) {
  switch (mode) {
    case kBarcodeCode39: return "B39";
    case kBarcodeEan8: return "EAN8";
    case kBarcodeEan13: return "EAN13";
    case kBarcodeCode32: return "B32";
    case kBarcode25Barre: return "B2OF5BAR";
    case kBarcode25Interleaved: return "B2OF5INT";
    case kBarcode25Industrial: return "B2OF5IND";
    case kBarcodeCode128B: return "B128B";
    case kBarcodeCode128C: return "B128C";
    case kBarcodeEan128: return "BEAN128";
    case kBarcodeEan128N: return "BEAN128N";
    default: return {};
  }
}

}  // namespace kex
