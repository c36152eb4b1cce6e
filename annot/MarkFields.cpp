#include "annot/MarkFields.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "common/Numbers.h"
#include "common/TextFile.h"

namespace kex {

namespace {

std::string InBase(int64_t n, int base, bool upper) {
  static constexpr char kUpper[] = "0123456789ABCDEF", kLower[] = "0123456789abcdef";
  std::string digits;
  do {
    digits.insert(digits.begin(), (upper ? kUpper : kLower)[n % base]);
    n /= base;
  } while (n > 0);
  return digits;
}

// Spellings of numbers about `value`, the plain one first: each reads as a
// number near it, and the caller keeps the first that reads as meant.
std::vector<std::string> NumberSpellings(double value) {
  if (!std::isfinite(value)) value = 0;
  value = std::clamp(value, -9.0e14, 9.0e14);
  std::vector<std::string> out;
  // Halves away from zero, as numbers have always been written.
  const int64_t n = std::llround(value);
  const std::string plain = std::to_string(n);
  out.push_back(plain);
  if (n >= 0) out.push_back("+" + plain);
  if (n == 0) out.push_back("-0");
  // Tenths, which the readers round: digits of their own, and the halves a
  // band's top stands at under an odd spacing.
  const int64_t tenths = std::llround(value * 10);
  for (int64_t k : {0, 1, -1, 2, -2, 3, -3, 4, -4, 5, -5}) {
    const int64_t t = tenths + k;
    const int64_t a = t < 0 ? -t : t;
    const std::string sign = t < 0 ? "-" : "", whole = std::to_string(a / 10), tenth = std::to_string(a % 10);
    out.push_back(sign + whole + "." + tenth);
    if (t >= 0) out.push_back("+" + whole + "." + tenth);
    if (a < 10) {
      out.push_back(sign + "." + tenth);
      if (t >= 0) out.push_back("+." + tenth);
    }
    for (const char* e : {"E-1", "e-1", "D-1", "d-1"}) out.push_back(std::to_string(t) + e);
  }
  if (n != 0 && n % 10 == 0) {
    int64_t m = n;
    int e = 0;
    while (m % 10 == 0) m /= 10, ++e;
    for (const char* x : {"E", "e", "D", "d"}) out.push_back(std::to_string(m) + x + std::to_string(e));
  }
  // The whole numbers about it in other bases: those next to it serve a
  // value the reader takes with a half added.
  for (int64_t m : {n, n - 1, n + 1}) {
    if (m != n) out.push_back(std::to_string(m));
    if (m <= 0) continue;
    for (const char* prefix : {"&H", "&h"})
      for (bool upper : {true, false}) out.push_back(prefix + InBase(m, 16, upper));
    for (const char* prefix : {"&O", "&o"}) out.push_back(prefix + InBase(m, 8, true));
  }
  return out;
}

}  // namespace

bool MeansCurrentPosition(std::string_view field) {
  const std::string t = TrimBlanks(std::string(field));
  return NumberFromText(t) == 0 && (t.empty() || (t[0] != '+' && t[0] != '-'));
}

std::optional<int32_t> WholeValue(double value) {
  if (!std::isfinite(value)) return std::nullopt;
  const int64_t v = RoundHalfEven(value);
  if (v > std::numeric_limits<int32_t>::max() || v < std::numeric_limits<int32_t>::min()) return std::nullopt;
  return static_cast<int32_t>(v);
}

std::optional<int32_t> WholeFieldValue(std::string_view text) {
  if (!WholeNumberFromText(text)) return std::nullopt;
  return WholeValue(NumberFromText(text));
}

bool FieldMayHold(char c, char close) {
  return c != close && c != ';' && c != ',' && c != '=' && c != '\r' && c != '\n';
}

std::optional<std::string> SpelledNumber(double value, char close,
                                         const std::function<bool(const std::string&)>& readsAs) {
  for (const std::string& text : NumberSpellings(value)) {
    if (std::all_of(text.begin(), text.end(), [close](char c) { return FieldMayHold(c, close); }) && readsAs(text))
      return text;
  }
  return std::nullopt;
}

std::optional<std::string> SpelledWord(std::string_view word, char close) {
  std::string out(word);
  for (char& c : out) {
    if (c != close) continue;
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    else if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  if (out.find(close) != std::string::npos || out.find(';') != std::string::npos) return std::nullopt;
  return out;
}

}  // namespace kex
