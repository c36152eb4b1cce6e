/*
 * Converts text to numbers and back, independent of the locale. ReadNumber does the scanning and
 * reports where it stopped and whether it met a digit; the public readers differ in what they make
 * of those two answers. PlainNumberFromText checks a stricter form itself before it hands the text
 * on. Whole results pass through RoundHalfEven, and the 32-bit ones are clamped after that.
 */
#include "common/Numbers.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace kex {
namespace {

bool IsSkippable(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

constexpr double kHuge = std::numeric_limits<double>::max();

// How many digits the whole part of mantissa x 10^exponent has (0 or less
// below 1), the mantissa being digits with at most one ".".
long DigitsBeforePoint(const std::string& mantissa, int exponent) {
  // Without a point, find gives npos, and the minimum puts the point after the last digit. "250"
  // with exponent 3 gives 6, ".05" with exponent 0 gives -1.
  const size_t point = std::min(mantissa.find('.'), mantissa.size());
  for (size_t i = 0; i < mantissa.size(); ++i) {
    if (mantissa[i] < '1' || mantissa[i] > '9') continue;
    const long digits = i < point ? static_cast<long>(point - i) : -static_cast<long>(i - point - 1);
    return digits + exponent;
  }
  return 0;
}

// Reads a number from text[pos...]; sets `end` to where reading stopped and
// `digits` to whether any digit was read.
double ReadNumber(std::string_view text, size_t& pos, bool& digits) {
  digits = false;
  auto skip = [&] {
    while (pos < text.size() && IsSkippable(text[pos])) ++pos;
  };
  skip();
  if (pos + 1 < text.size() && text[pos] == '&') {
    // Clearing this bit makes a small letter a capital, so "&h" reads like "&H".
    char kind = static_cast<char>(text[pos + 1] & ~0x20);
    int base = kind == 'H' ? 16 : kind == 'O' ? 8 : 0;
    if (base != 0) {
      pos += 2;
      double value = 0;
      while (true) {
        // Blanks between digits are passed over, and so are those after the last one.
        skip();
        if (pos >= text.size()) break;
        char c = text[pos];
        int d = -1;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
        if (d < 0 || d >= base) break;
        // No sign is read from the top bit: "&HFFFF" is 65535.
        value = value * base + d;
        digits = true;
        ++pos;
      }
      return value;
    }
  }
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    negative = text[pos] == '-';
    ++pos;
  }
  std::string mantissa;
  bool point = false;
  while (true) {
    skip();
    if (pos >= text.size()) break;
    char c = text[pos];
    if (c >= '0' && c <= '9') {
      mantissa += c;
      digits = true;
    } else if (c == '.' && !point) {
      // A second point ends the number: "1.2.3" reads as 1.2.
      point = true;
      mantissa += c;
    } else {
      break;
    }
    ++pos;
  }
  if (!digits) return 0;
  int exponent = 0;
  if (pos < text.size()) {
    char e = static_cast<char>(text[pos] & ~0x20);
    if (e == 'E' || e == 'D') {
      // The exponent is scanned with a position of its own. In "12 days" the "d" has no digits
      // after it, so `pos` stays on it and the value is 12.
      size_t p = pos + 1;
      while (p < text.size() && IsSkippable(text[p])) ++p;
      bool expNegative = false;
      if (p < text.size() && (text[p] == '+' || text[p] == '-')) {
        expNegative = text[p] == '-';
        ++p;
      }
      bool expDigits = false;
      long expValue = 0;
      while (true) {
        while (p < text.size() && IsSkippable(text[p])) ++p;
        if (p >= text.size() || text[p] < '0' || text[p] > '9') break;
        // Further digits are consumed but not added, which holds the exponent to 999999 at most
        // and within an int.
        if (expValue < 100000) expValue = expValue * 10 + (text[p] - '0');
        expDigits = true;
        ++p;
      }
      if (expDigits) {
        exponent = static_cast<int>(expNegative ? -expValue : expValue);
        pos = p;
      }
    }
  }
  // Read with "." as the decimal point whatever locale the program runs in.
  const std::string full = mantissa + "e" + std::to_string(exponent);
  double value = 0;
  const auto [end, error] = std::from_chars(full.data(), full.data() + full.size(), value);
  (void)end;
  // Beyond what a double holds: at least 1 is the largest number, else 0.
  if (error == std::errc::result_out_of_range) value = DigitsBeforePoint(mantissa, exponent) > 0 ? kHuge : 0;
  if (!std::isfinite(value)) value = kHuge;
  return negative ? -value : value;
}

}  // namespace

double NumberFromText(std::string_view text) {
  size_t pos = 0;
  bool digits = false;
  return ReadNumber(text, pos, digits);
}

std::optional<double> LeadingNumberFromText(std::string_view text) {
  size_t pos = 0;
  bool digits = false;
  const double value = ReadNumber(text, pos, digits);
  // The flag tells a text "0" from one without a number, as both have the value 0.
  if (!digits) return std::nullopt;
  return value;
}

int64_t RoundHalfEven(double value) {
  if (std::isnan(value)) return 0;
  // Just below the 64-bit limit of about 9.22e18, so the casts stay in range. NaN is sorted out
  // above because it would pass both comparisons.
  constexpr double kMax = 9.2e18;
  if (value >= kMax) return static_cast<int64_t>(kMax);
  if (value <= -kMax) return -static_cast<int64_t>(kMax);
  return static_cast<int64_t>(std::nearbyint(value));  // default rounding mode: half to even
}

std::optional<int64_t> WholeNumberFromText(std::string_view text) {
  size_t pos = 0;
  bool digits = false;
  double value = ReadNumber(text, pos, digits);
  while (pos < text.size() && IsSkippable(text[pos])) ++pos;
  // "12 pages" is refused for what follows the number, but "12.5" is accepted and rounds to 12.
  if (!digits || pos != text.size()) return std::nullopt;
  return RoundHalfEven(value);
}

std::optional<double> PlainNumberFromText(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  // Moves `i` past a run of digits and returns how many there were. The counts on both sides of
  // the point are added, so "5." and ".5" pass and "." does not.
  const auto digitsAt = [&text](size_t& i) {
    size_t n = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++n;
    return n;
  };
  size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  size_t digits = digitsAt(i);
  if (i < text.size() && text[i] == '.') {
    ++i;
    digits += digitsAt(i);
  }
  if (digits == 0) return std::nullopt;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (digitsAt(i) == 0) return std::nullopt;
  }
  // Refuses "1 000", which NumberFromText would read as 1000.
  if (i != text.size()) return std::nullopt;
  return NumberFromText(text);
}

int32_t ToWhole32(double value) {
  // Rounded in 64 bits first, so that 3e9 can be compared and clamped to 2147483647 before it is
  // narrowed.
  int64_t v = RoundHalfEven(value);
  if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

std::optional<int32_t> Whole32FromText(std::string_view text) {
  auto v = WholeNumberFromText(text);
  if (!v) return std::nullopt;
  // A double may not hold a large 64-bit number exactly, but numbers of that size are clamped
  // anyway.
  return ToWhole32(static_cast<double>(*v));
}

int32_t RGB(int r, int g, int b) {
  auto clamp = [](int c) { return c < 0 ? 0 : c > 255 ? 255 : c; };
  // RGB(300, -5, 1) is 255 + 0 + 65536 = 65791.
  return clamp(r) + 256 * clamp(g) + 65536 * clamp(b);
}

std::string NumberToText(double value) {
  // Below this bound a whole value fits the cast and is written in full; 1e15 itself comes out as
  // "1e+15".
  if (std::nearbyint(value) == value && std::fabs(value) < 1e15) {
    return std::to_string(static_cast<int64_t>(value));
  }
  return NumberWithDigits(value, 15);
}

std::string NumberWithDigits(double value, int digits) {
  char buf[64];
  // With 15 digits the sum 0.1 + 0.2 is written "0.3". A result too long for the buffer gives "0".
  const auto [end, error] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, digits);
  if (error != std::errc()) return "0";
  return std::string(buf, end);
}

}  // namespace kex
