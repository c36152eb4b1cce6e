#pragma once
// Which texts a barcode run can carry, told alike for the page and the
// printer before either draws.
#include <cstdint>
#include <optional>
#include <string_view>

namespace kex {

// Whether a barcode run of `mode` can be drawn as a symbol of exactly its
// text (trimmed, as the drawers take it). A symbol of other data would be
// read wrong: a character its symbology has no pattern for, a number of
// digits it cannot take. What a symbology reads by its own rule stands:
// Code 39 takes small letters as capitals, Code 128 C puts a 0 before an
// odd number of digits, the automatic Code 128 leaves out what no subset
// holds (a text with nothing else is refused). An empty run draws nothing
// and is no refusal; nor is a mode no drawer serves.
bool BarcodeCarries(int16_t mode, std::string_view text);

// The check digit a run of `mode` ought to end with, where the symbology
// takes it as written (EAN-13 of 13 digits, EAN-8, Code 32) and the run's
// own is another: such a symbol is drawn, but no scanner reads it. nullopt
// when the run's check digit is right, computed by the symbology, or the
// run cannot be carried at all.
std::optional<char> BarcodeRightCheckDigit(int16_t mode, std::string_view text);

// Whether symbols are drawn turned `angle` degrees: upright, or turned 90
// (growing up the page) or 180 (down it); at any other angle none is.
inline bool BarcodeDrawnAt(int32_t angle) { return angle == 0 || angle == 90 || angle == 180; }

// The report word that selects `mode` ("B39", "B128B", "EAN13", ...); empty
// for plain text.
std::string_view BarcodeModeWord(int16_t mode);

}  // namespace kex
