#include "common/Numbers.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace kex {
namespace {

bool IsSkippable(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Reads a number from text[pos...]; sets `end` to where reading stopped and
// `digits` to whether any digit was read.
double ReadNumber(std::string_view text, size_t& pos, bool& digits) {
  digits = false;
  auto skip = [&] {
    while (pos < text.size() && IsSkippable(text[pos])) ++pos;
  };
  skip();
  if (pos + 1 < text.size() && text[pos] == '&') {
    char kind = static_cast<char>(text[pos + 1] & ~0x20);
    int base = kind == 'H' ? 16 : kind == 'O' ? 8 : 0;
    if (base != 0) {
      pos += 2;
      double value = 0;
      while (true) {
        skip();
        if (pos >= text.size()) break;
        char c = text[pos];
        int d = -1;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
        if (d < 0 || d >= base) break;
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
  std::string full = mantissa + "e" + std::to_string(exponent);
  double value = std::strtod(full.c_str(), nullptr);
  if (!std::isfinite(value)) value = std::numeric_limits<double>::max();
  return negative ? -value : value;
}

}  // namespace

double NumberFromText(std::string_view text) {
  size_t pos = 0;
  bool digits = false;
  return ReadNumber(text, pos, digits);
}

int64_t RoundHalfEven(double value) {
  if (std::isnan(value)) return 0;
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
  if (!digits || pos != text.size()) return std::nullopt;
  return RoundHalfEven(value);
}

std::optional<double> PlainNumberFromText(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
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
  if (i != text.size()) return std::nullopt;
  return NumberFromText(text);
}

int32_t ToWhole32(double value) {
  int64_t v = RoundHalfEven(value);
  if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

std::optional<int32_t> Whole32FromText(std::string_view text) {
  auto v = WholeNumberFromText(text);
  if (!v) return std::nullopt;
  return ToWhole32(static_cast<double>(*v));
}

int32_t RGB(int r, int g, int b) {
  auto clamp = [](int c) { return c < 0 ? 0 : c > 255 ? 255 : c; };
  return clamp(r) + 256 * clamp(g) + 65536 * clamp(b);
}

std::string NumberToText(double value) {
  if (std::nearbyint(value) == value && std::fabs(value) < 1e15) {
    return std::to_string(static_cast<int64_t>(value));
  }
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.15g", value);
  return buf;
}

}  // namespace kex
