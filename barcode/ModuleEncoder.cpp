/*
 * Encodes text for a named symbology into a string of elements, and holds some text and locale
 * helpers. The entry point normalises name and text, tests for digits where the symbology takes
 * nothing else, and hands over to one encoder. All but 128B yield modules, "1" for bar and "0" for
 * space; 128B yields width symbols, and UPC/A adds its check digit as a suffix. Refusals travel in
 * the same string and are told apart by their prefix.
 */
#include "barcode/ModuleEncoder.h"

#include <array>
#include <cstdio>

#include "barcode/Code128.h"
#include "barcode/Code39.h"
#include "common/TextFile.h"
#include "platform/Clock.h"

namespace kex {

namespace {

// Five bars of each digit, "w" wide; also the five spaces of the second
// digit of an interleaved pair.
constexpr std::array<std::string_view, 10> kTwoOfFive = {
    "nnwwn", "wnnnw", "nwnnw", "wwnnn", "nnwnw", "wnwnn", "nwwnn", "nnnww", "wnnwn", "nwnwn",
};

// EAN/UPC digit modules: set A (odd parity, left), B (even parity, left),
// C (right half).
constexpr std::array<std::string_view, 10> kEanSetA = {
    "0001101", "0011001", "0010011", "0111101", "0100011",
    "0110001", "0101111", "0111011", "0110111", "0001011",
};
constexpr std::array<std::string_view, 10> kEanSetB = {
    "0100111", "0110011", "0011011", "0100001", "0011101",
    "0111001", "0000101", "0010001", "0001001", "0010111",
};
constexpr std::array<std::string_view, 10> kEanSetC = {
    "1110010", "1100110", "1101100", "1000010", "1011100",
    "1001110", "1010000", "1000100", "1001000", "1110100",
};
// Sets of digits 2 to 7 of an EAN-13, chosen by its first digit.
constexpr std::array<std::string_view, 10> kEan13Parity = {
    "AAAAAA", "AABABB", "AABBAB", "AABBBA", "ABAABB",
    "ABBAAB", "ABBBAA", "ABABAB", "ABABBA", "ABBABA",
};

constexpr std::string_view kCode32Alphabet = "0123456789BCDFGHJKLMNPQRSTUVWXYZ";

// The error test compares the prefix "/ERRORE=", so a new error text must keep it.
const std::string kErrorDigits = "/ERRORE=N/";
const std::string kErrorOdd = "/ERRORE=D/";
const std::string kErrorLength = "/ERRORE=L/";

std::string NoPatternError(unsigned char code) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "/ERRORE=P:%03d/", code % 1000);
  return buf;
}

int Digit(char c) { return c - '0'; }

// Narrow elements are one module, wide ones three.
std::string ExpandWidthSymbols(std::string_view widths) {
  std::string modules;
  for (char c : widths) {
    switch (c) {
      case '1': modules += "1"; break;
      case '3': modules += "111"; break;
      case 'A': modules += "0"; break;
      case 'C': modules += "000"; break;
    }
  }
  return modules;
}

char Bar(char nw) { return nw == 'w' ? '3' : '1'; }
char Space(char nw) { return nw == 'w' ? 'C' : 'A'; }

// The bars alone carry the data and the spaces stay narrow. The digit 1, "wnnnw", adds
// "A3A1A1A1A3" in width symbols.
std::string TwoOfFiveBars(std::string_view start, std::string_view stop, std::string_view digits) {
  std::string w(start);
  for (char d : digits) {
    std::string_view bars = kTwoOfFive[static_cast<size_t>(Digit(d))];
    for (size_t k = 0; k < bars.size(); ++k) {
      w += 'A';
      w += Bar(bars[k]);
    }
  }
  w += 'A';
  w += stop;
  return ExpandWidthSymbols(w);
}

// The first digit of a pair goes into the bars and the second into the spaces, hence the even
// count: "12" gives "3A1C1A1A3C".
std::string Interleaved(std::string_view digits) {
  if (digits.size() % 2) return kErrorOdd;
  std::string w = "1A1A";
  for (size_t i = 0; i < digits.size(); i += 2) {
    std::string_view bars = kTwoOfFive[static_cast<size_t>(Digit(digits[i]))];
    std::string_view spaces = kTwoOfFive[static_cast<size_t>(Digit(digits[i + 1]))];
    for (size_t k = 0; k < 5; ++k) {
      w += Bar(bars[k]);
      w += Space(spaces[k]);
    }
  }
  w += "3A1A";
  return ExpandWidthSymbols(w);
}

std::string Code39Modules(std::string_view text) {
  std::string w(kCode39StartStopWidths);
  for (char c : text) {
    std::string symbols = Code39WidthSymbols(static_cast<unsigned char>(c));
    if (symbols.empty()) return NoPatternError(static_cast<unsigned char>(c));
    // Each pattern begins and ends with a bar, so a narrow space has to part one character from
    // the next.
    w += 'A';
    w += symbols;
  }
  w += 'A';
  w += kCode39StartStopWidths;
  return ExpandWidthSymbols(w);
}

// Rewrites nine digits as six base-32 characters, filled from the right and padded with zeros:
// 000000033 becomes "000011". Six are enough, as 999999999 is below 32 to the sixth power.
std::string Code32(std::string_view digits) {
  if (digits.size() != 9) return kErrorLength;
  int64_t n = 0;
  for (char d : digits) n = n * 10 + Digit(d);
  std::string base32(6, '0');
  for (int i = 5; i >= 0; --i) {
    base32[static_cast<size_t>(i)] = kCode32Alphabet[static_cast<size_t>(n % 32)];
    n /= 32;
  }
  return Code39Modules(base32);
}

// The eighth digit is drawn as given, without a check. The result has 3 + 28 + 5 + 28 + 3 = 67
// modules.
std::string Ean8(std::string_view digits) {
  if (digits.size() != 8) return kErrorLength;
  std::string m = "101";
  for (size_t i = 0; i < 4; ++i) m += kEanSetA[static_cast<size_t>(Digit(digits[i]))];
  m += "01010";
  for (size_t i = 4; i < 8; ++i) m += kEanSetC[static_cast<size_t>(Digit(digits[i]))];
  m += "101";
  return m;
}

// Takes its own copy, as twelve digits are completed in place.
std::string Ean13(std::string digits) {
  if (digits.size() == 12) AddEan13CheckDigit(digits);
  if (digits.size() != 13) return kErrorLength;
  // The first digit has no modules of its own; it shows in the choice of sets for the next six. A
  // 4 chooses "ABAABB".
  std::string_view parity = kEan13Parity[static_cast<size_t>(Digit(digits[0]))];
  std::string m = "101";
  for (size_t i = 1; i < 7; ++i) {
    const auto& set = parity[i - 1] == 'A' ? kEanSetA : kEanSetB;
    m += set[static_cast<size_t>(Digit(digits[i]))];
  }
  m += "01010";
  for (size_t i = 7; i < 13; ++i) m += kEanSetC[static_cast<size_t>(Digit(digits[i]))];
  m += "101";
  return m;
}

std::string UpcA(std::string_view digits) {
  if (digits.size() != 11) return kErrorLength;
  int s = 0;
  // Weights are 3 and 1 from the left: 12345678901 sums to 98, so the check digit is 2.
  for (size_t i = 0; i < 11; ++i) s += Digit(digits[i]) * (i % 2 == 0 ? 3 : 1);
  int check = s % 10 == 0 ? 0 : 10 - s % 10;
  std::string m = "101";
  for (size_t i = 0; i < 6; ++i) m += kEanSetA[static_cast<size_t>(Digit(digits[i]))];
  m += "01010";
  for (size_t i = 6; i < 11; ++i) m += kEanSetC[static_cast<size_t>(Digit(digits[i]))];
  m += kEanSetC[static_cast<size_t>(check)];
  m += "101";
  // The suffix, here such as "/CD=2/", follows the modules directly, so a reader of the result
  // must stop at the slash.
  return m + "/CD=" + std::to_string(check) + "/";
}

std::string Code128CModules(std::string digits) {
  // Values are pairs of digits: "123" becomes "0123", values 1 and 23, with sum 105 + 1 + 46 = 152
  // and check value 49.
  if (digits.size() % 2) digits.insert(0, 1, '0');
  std::vector<int> values = {kCode128StartC};
  int64_t sum = kCode128StartC;
  for (size_t i = 0; i < digits.size(); i += 2) {
    int v = Digit(digits[i]) * 10 + Digit(digits[i + 1]);
    sum += static_cast<int64_t>(i / 2 + 1) * v;
    values.push_back(v);
  }
  values.push_back(static_cast<int>(sum % 103));
  std::string widths = Code128WidthsOf(values);
  std::string m;
  // Every pattern before STOP has six elements, so even indexes are bars across the whole string.
  for (size_t i = 0; i < widths.size(); ++i)
    m.append(static_cast<size_t>(widths[i] - '0'), i % 2 == 0 ? '1' : '0');
  return m;
}

std::string Code128BSymbols(std::string_view text) {
  std::string widths(Code128Pattern(kCode128StartB));
  int64_t sum = kCode128StartB;
  for (size_t i = 0; i < text.size(); ++i) {
    auto code = static_cast<unsigned char>(text[i]);
    if (code < 32 || code > 127) return NoPatternError(code);
    int v = code - 32;
    sum += static_cast<int64_t>(i + 1) * v;
    widths += Code128Pattern(v);
  }
  widths += Code128Pattern(static_cast<int>(sum % 103));
  widths += Code128Pattern(kCode128Stop);
  // Spaces move from digits to letters, "1" to "A" up to "4" to "D": START B turns from "211214"
  // into "2A1B1D".
  for (size_t i = 1; i < widths.size(); i += 2)
    widths[i] = static_cast<char>('A' + (widths[i] - '1'));
  return widths;
}

}  // namespace

std::string EncodeBarcodeModules(std::string_view symbology, std::string_view text) {
  std::string name = Upper(std::string(symbology));
  // Subset B holds small letters, so its text keeps them. Code 39 needs the capitals, since its
  // width-symbol lookup has no pattern for small letters.
  std::string t = symbology == "128B" ? std::string(text) : Upper(std::string(text));
  static constexpr std::array<std::string_view, 10> kNames = {
      "2/5BARRE", "2/5IND", "2/5INT", "32", "EAN8", "EAN13", "128C", "39", "UPC/A", "128B"};
  bool known = false;
  for (auto n : kNames) known = known || n == name;
  if (!known) return {};

  if (name == "39") return Code39Modules(t);
  if (name == "128B") return Code128BSymbols(t);

  // The numeric test can rewrite a separator in its argument, so it gets a copy.
  std::string probe = t;
  // With no sign and no decimals allowed, what passes holds digits alone. The encoders below use
  // them as table indexes without a test of their own, so this must come first. An empty text
  // passes too.
  if (!IsNumericText(probe, 0, 0, 0, '.')) return kErrorDigits;
  if (name == "2/5BARRE") return TwoOfFiveBars("3A3A1", "3A1A3", t);
  if (name == "2/5IND") return TwoOfFiveBars("1A1", "3A1", t);
  if (name == "2/5INT") return Interleaved(t);
  if (name == "32") return Code32(t);
  if (name == "EAN8") return Ean8(t);
  if (name == "EAN13") return Ean13(t);
  if (name == "UPC/A") return UpcA(t);
  return Code128CModules(t);
}

// An empty string counts as an error because an unknown symbology gives one.
bool IsBarcodeError(std::string_view encoded) {
  return encoded.empty() || encoded.substr(0, 8) == "/ERRORE=";
}

// Appends to the caller's string and returns a copy as well. Thirteen digits come back as they
// are, the last one not checked. Weights are 1 and 3 from the left: 123456789012 sums to 92 and
// gets 8.
std::optional<std::string> AddEan13CheckDigit(std::string& digits) {
  if (digits.size() == 13) return digits;
  if (digits.size() != 12) return std::nullopt;
  int s = 0;
  for (size_t i = 0; i < 12; ++i) {
    char c = digits[i];
    int d = c >= '0' && c <= '9' ? c - '0' : 0;
    s += i % 2 == 1 ? 3 * d : d;
  }
  digits += static_cast<char>('0' + (10 - s % 10) % 10);
  return digits;
}

// Falls back to a point when the locale yields no separator.
int IsNumericText(std::string& text, int signAllowed, int maxDecimals, int options) {
  std::string d = LocaleSeparator("INT_DEC");
  return IsNumericText(text, signAllowed, maxDecimals, options, d.empty() ? '.' : d[0]);
}

// Takes a minus in first place and one separator that is not the last character. Unless bit 1 of
// the options is set, a point or comma that is not the separator is rewritten in the caller's
// string, even if the text is refused afterwards: "1,50" with a point becomes "1.50", which passes
// with two decimals allowed and fails with one.
int IsNumericText(std::string& text, int signAllowed, int maxDecimals, int options,
                  char decimalSeparator) {
  int decimals = 0;
  bool separatorSeen = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '-') {
      if (!signAllowed || i != 0) return 0;
    } else if (c >= '0' && c <= '9') {
      if (separatorSeen) ++decimals;
    } else if (c == decimalSeparator || c == '.' || c == ',') {
      if (c != decimalSeparator) {
        if (options & 1) return 0;
        text[i] = decimalSeparator;
      }
      if (maxDecimals == 0 || separatorSeen || i + 1 == text.size()) return 0;
      separatorSeen = true;
    } else {
      return 0;
    }
  }
  return decimals > maxDecimals ? 0 : 1;
}

std::string LocaleSeparator(std::string_view kind, Clock* clock) {
  if (kind == "INT_DEC") {
    char buf[32];
    // The C library prints 1.9 with the separator of the current locale, just before the last
    // digit.
    int n = std::snprintf(buf, sizeof buf, "%.1f", 1.9);
    if (n < 2 || n >= static_cast<int>(sizeof buf)) return {};
    return std::string(1, buf[n - 2]);
  }
  if (kind != "DATA" && kind != "ORA") return {};
  SystemClock systemClock;
  Clock& c = clock ? *clock : systemClock;
  LocalDateTime now = c.Now();
  std::string formatted = kind == "DATA" ? c.ShortDate(now) : c.LongTime(now);
  // The first character that is no digit is taken as the separator: "10:05:00" gives ":".
  for (char ch : formatted)
    if (ch < '0' || ch > '9') return std::string(1, ch);
  return {};
}

std::string ReplaceText(std::string_view text, std::string_view search,
                        std::string_view replacement, int options) {
  std::string result(text);
  if (search.empty()) return result;
  const bool all = options & 1;
  const bool matchCase = options & 2;
  const std::string needle = matchCase ? std::string(search) : Upper(std::string(search));
  size_t from = 0;
  while (from <= result.size()) {
    // The search runs on a capitalised copy and the replacement on the text itself, so positions
    // must agree: this relies on Upper keeping the length. The copy is rebuilt each round because
    // a replacement can shift what follows.
    std::string hay = matchCase ? result : Upper(result);
    size_t at = hay.find(needle, from);
    if (at == std::string::npos) break;
    result.replace(at, search.size(), replacement);
    if (!all) break;
    // Going on behind the inserted text keeps it from being searched again, so the loop ends even
    // when the replacement contains the search text: "a" to "aa" turns "aba" into "aabaa".
    from = at + replacement.size();
  }
  return result;
}

}  // namespace kex
