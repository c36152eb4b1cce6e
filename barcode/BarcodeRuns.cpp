/*
 * Decides before any drawing whether a text fits its symbology, by running the encoders and
 * testing for an empty or error result. The check-digit function builds on that answer: a refused
 * text gives no digit, and the sums for the others index fixed positions. The last function maps a
 * mode back to its report word.
 */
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
                         [](char c) { return Code39CarriesCharacter(static_cast<unsigned char>(c)); });
    // An empty width string is the encoder's refusal, here of a code outside 32 to 127.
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

std::optional<char> BarcodeRightCheckDigit(int16_t mode, std::string_view text) {
  if (text.empty() || !BarcodeCarries(mode, text)) return std::nullopt;
  auto digit = [&](size_t i) { return text[i] - '0'; };
  int sum = 0;
  char right = 0;
  if (mode == kBarcodeEan13 && text.size() == 13) {
    // Drops the written digit and computes it anew: 1234567890123 gives 8, which differs from 3
    // and is returned.
    std::string first(text.substr(0, 12));
    if (!AddEan13CheckDigit(first)) return std::nullopt;
    right = first.back();
  } else if (mode == kBarcodeEan8) {
    // Weights are 3 and 1 from the left: 1234567 sums to 60 and gives 0.
    for (size_t i = 0; i < 7; ++i) sum += digit(i) * (i % 2 == 0 ? 3 : 1);
    right = static_cast<char>('0' + (10 - sum % 10) % 10);
  } else if (mode == kBarcodeCode32) {
    // The pharmacode's own: every second digit doubled, its digits summed.
    for (size_t i = 0; i < 8; ++i) {
      // For 01234567 the sum is 12 + 14 = 26, so the digit is 6.
      const int d = i % 2 == 0 ? digit(i) : 2 * digit(i);
      sum += d / 10 + d % 10;
    }
    right = static_cast<char>('0' + sum % 10);
  } else {
    return std::nullopt;
  }
  if (right == text.back()) return std::nullopt;
  return right;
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
