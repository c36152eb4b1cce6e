#pragma once
// The one reading of numbers from report and settings text, and the one rounding.
// Nobody calls stod/atoi on report text directly.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kex {

// The number a text begins with: blanks, tabs and line feeds are skipped
// anywhere, an optional sign, digits with "." as decimal point, an optional
// exponent (E or D), or &H / &O followed by hex / octal digits. Reading stops
// at the first character that cannot continue the number; no number gives 0.
double NumberFromText(std::string_view text);

// The number a text begins with, read as NumberFromText reads it; none
// when it begins with no number ("abc", "-", "").
std::optional<double> LeadingNumberFromText(std::string_view text);

// Rounds to the nearest whole number, a half going to the even neighbour.
// Values outside the 64-bit range are clamped.
int64_t RoundHalfEven(double value);

// A text that must be a number as a whole (blanks around it allowed),
// rounded half to even. Anything else is no number.
std::optional<int64_t> WholeNumberFromText(std::string_view text);

// Same, clamped into 32 bits: page numbers, counters and sizes.
std::optional<int32_t> Whole32FromText(std::string_view text);

// A text that is a plain decimal number as a whole (blanks and tabs around
// it allowed): an optional sign, digits with one "." as decimal point, an
// optional exponent ("1e3"). Anything else, "&H10" and "1,5" included, is no
// number. A number too large for a double reads as NumberFromText reads it.
std::optional<double> PlainNumberFromText(std::string_view text);

// Clamps a value into 32 bits after rounding half to even.
int32_t ToWhole32(double value);

// RGB(r, g, b) = r + 256 g + 65536 b; a component above 255 counts as 255,
// below 0 as 0.
int32_t RGB(int r, int g, int b);

// Decimal text of a number the way the system writes numbers: whole values
// without a fraction, others with up to 15 significant digits.
std::string NumberToText(double value);
// `value` with up to `digits` significant digits, as printf's "%.<digits>g"
// writes it in the C locale: "." is the decimal point whatever the locale.
std::string NumberWithDigits(double value, int digits);

}  // namespace kex
