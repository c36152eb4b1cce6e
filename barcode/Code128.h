#pragma once
// Code 128: the value and width tables, the subset-B and automatic-subset
// encoders, and the drawing of a width string as bars on a surface. Shared
// by the page and the printer: the drawing takes the angle and bar height
// from its caller.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "barcode/BarcodeDrawer.h"

namespace kex {

class Surface;

inline constexpr int kCode128Shift = 98;
inline constexpr int kCode128CodeC = 99;
inline constexpr int kCode128CodeB = 100;  // FNC 4 inside subset B
inline constexpr int kCode128CodeA = 101;  // FNC 4 inside subset A
inline constexpr int kCode128Fnc1 = 102;
inline constexpr int kCode128StartA = 103;
inline constexpr int kCode128StartB = 104;
inline constexpr int kCode128StartC = 105;
inline constexpr int kCode128Stop = 106;
inline constexpr int kNoCode128Value = -1;

// Value of one subset-B character (" " 0 … "~" 94, DEL 95) or of a code name
// ("DEL", "FNC 3", "FNC 2", "SHIFT", "CODE C", "FNC 4", "CODE A", "FNC 1",
// "START A", "START B", "START C", "STOP"; exact case); kNoCode128Value for
// anything else.
int Code128Value(std::string_view characterOrName);

// Element widths of a value, bar first ("211214" for START B); "2331112" for
// STOP; empty outside 0 to 106.
std::string_view Code128Pattern(int value);

// Check value of a symbol that starts in subset B, from the weighted sum of
// its data values.
int Code128BCheckValue(int64_t weightedSum);

bool IsEven(int64_t n);

// The whole symbol of `text` in subset B as a width string (START B, data,
// check, STOP); empty when a character has no subset-B value (codes below 32
// or above 127), since a substitute would encode different data.
std::string Code128BWidths(std::string_view text);

// The symbol characters of `text` under automatic subsets: the start value,
// the data, code switch and FNC1 values, then the check value (no STOP).
// "(" stands for FNC1, ")" is dropped, blanks separate runs, characters other
// than letters and digits are dropped. Empty when the text holds no letter
// and no digit.
std::vector<int> Code128AutoValues(std::string_view text);

// Width string of a value list, STOP appended.
std::string Code128WidthsOf(const std::vector<int>& values);

// Draws one bar, with the twip of advance after it, at `angle` (0, 90 or
// 180) and returns the coordinate where its width ends along the symbol;
// other angles draw nothing and give 0.
int64_t DrawBar(Surface& surface, int64_t x, int64_t y, int64_t barHeight, int64_t width,
                int angle);

// Draws a width string (odd positions bars, even spaces, digits 1 to 4 in
// modules; other characters skipped) from (x, y) at `angle`: rightwards at 0,
// upwards at 90, downwards at 180. Every element advances its width plus one
// twip. Returns the end coordinate, or 0 at any other angle.
int64_t DrawWidthPattern(Surface& surface, std::string_view widths, int64_t x, int64_t y,
                         int64_t barHeight, int64_t moduleWidth, int angle);

// Bar height of a Code 128 symbol: the height of "A" in the surface's font
// when `barHeight` is 0, else barHeight x zoom; whole twips, halves to even.
int64_t Code128BarHeight(Surface& surface, double barHeight, double zoom);

// Encode `text` and draw the symbol with its first bar at (x, y), bar height
// and angle from `fields` (zoom applied to BarHeight). Nothing is drawn for a
// text that cannot be encoded.
void DrawCode128B(Surface& surface, std::string_view text, int32_t x, int32_t y,
                  int32_t moduleWidth, const BarcodeFields& fields, double zoom);
void DrawCode128Auto(Surface& surface, std::string_view text, int32_t x, int32_t y,
                     int32_t moduleWidth, const BarcodeFields& fields, double zoom);

}  // namespace kex
