/*
 * Shows a text through a mask of placeholders, date letters and literals. FormatWithMask reads the
 * text as a number or a date, replaces a named format by its mask, splits the mask into sections
 * of atoms, and uses the kind and emptiness of those sections to decide what applies. FormatValue
 * picks a section by the value's sign and hands it to the number, date, text or plain writer.
 * Numbers and dates share one double, days from 30 December 1899 with the time as a fraction, so
 * either can go through either sort of mask. An empty optional means the value cannot be shown.
 */
#include "interp/FormatMask.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <vector>

#include "common/Numbers.h"
#include "common/TextFile.h"
#include "platform/CodePage.h"

namespace kex {
namespace {

// For number and date masks the sections serve, in order, positive values, negative values, zero
// and blank text. When the first section is a text one, the second serves blank text instead.
constexpr size_t kMaxSections = 4;
// Fifteen digits survive the trip through a double, so 0.1 + 0.2 is written from the digit 3 alone
// and not from 0.30000000000000004.
constexpr int kSignificantDigits = 15;
// Day numbers count from 30 December 1899; dates run from 1 January 100
// (day -657434) to 31 December 9999 (day 2958465).
constexpr int64_t kFirstDay = -657434;
constexpr int64_t kLastDay = 2958465;
constexpr int64_t kSecondsPerDay = 86400;

// One character of a mask, or a quoted or escaped piece of text shown as it
// stands.
struct Atom {
  // When true, `c` is the character and may act as a placeholder; when false, `text` is copied out
  // as it is and `c` stays 0. Code that tests `c` for a meaning has to check this first.
  bool raw = true;
  char c = 0;
  std::string text;
};
using Section = std::vector<Atom>;

// Plain is a section without placeholders, date tokens or case marks: it shows its own characters
// in place of a value.
enum class Kind { Number, Date, Text, Plain };

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

std::string_view TrimmedBlanks(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// The result has at least one section, possibly empty, so callers may use sections[0] unchecked. A
// quoted empty string still adds an atom: `0;""` shows nothing for a negative number, while `0;`
// leaves the second section empty and falls back to the first.
std::vector<Section> SplitMask(std::string_view mask) {
  std::vector<Section> sections(1);
  for (size_t i = 0; i < mask.size(); ++i) {
    char c = mask[i];
    Atom atom;
    if (c == '"') {
      size_t end = mask.find('"', i + 1);
      // A quote that is never closed takes the rest of the mask, semicolons included.
      if (end == std::string_view::npos) end = mask.size();
      atom.raw = false;
      atom.text = std::string(mask.substr(i + 1, end - i - 1));
      i = end;
    } else if (c == '\\') {
      // A backslash with nothing after it is dropped.
      if (i + 1 >= mask.size()) break;
      atom.raw = false;
      atom.text = std::string(1, mask[++i]);
    } else if (c == ';') {
      if (sections.size() == kMaxSections) break;  // further sections have no use
      sections.emplace_back();
      continue;
    } else {
      atom.c = c;
    }
    sections.back().push_back(std::move(atom));
  }
  return sections;
}

// Whether the raw atoms from `i` spell `word` (letters without regard to case).
bool SpellsAt(const Section& s, size_t i, std::string_view word) {
  // `i` must not exceed the section's size, or this unsigned subtraction wraps round. `word` has
  // to be in lower case, since only the mask's side is lowered.
  if (s.size() - i < word.size()) return false;
  for (size_t k = 0; k < word.size(); ++k)
    if (!s[i + k].raw || LowerAscii(s[i + k].c) != word[k]) return false;
  return true;
}

// How many raw atoms from `i` are the letter `lower` in either case.
size_t RunOf(const Section& s, size_t i, char lower) {
  size_t n = 0;
  while (i + n < s.size() && s[i + n].raw && LowerAscii(s[i + n].c) == lower) ++n;
  return n;
}

// Length of the AM/PM marker at `i`, 0 if none.
size_t AmPmAt(const Section& s, size_t i) {
  // The length returned also tells FormatDate which of the three spellings it met.
  if (SpellsAt(s, i, "am/pm")) return 5;
  if (SpellsAt(s, i, "ampm")) return 4;
  if (SpellsAt(s, i, "a/p")) return 3;
  return 0;
}

// Expects a raw atom. A `t` counts only in a run of five and an `a` only as the start of an AM/PM
// marker; otherwise they are ordinary letters.
bool IsDateTokenAt(const Section& s, size_t i) {
  char c = LowerAscii(s[i].c);
  if (std::string_view("dwmqyhnsc").find(c) != std::string_view::npos) return true;
  if (c == 't') return RunOf(s, i, 't') >= 5;
  if (c == 'a') return AmPmAt(s, i) != 0;
  return false;
}

Kind KindOf(const Section& s) {
  bool text = false, digit = false, date = false, caseMark = false;
  for (size_t i = 0; i < s.size(); ++i) {
    if (!s[i].raw) continue;
    char c = s[i].c;
    if (c == '@' || c == '&') text = true;
    else if (c == '0' || c == '#') digit = true;
    else if (c == '<' || c == '>' || c == '!') caseMark = true;
    else if (IsDateTokenAt(s, i)) date = true;
  }
  // The order settles mixed masks: a text placeholder wins over a digit, a digit over a date
  // letter. In `0 d` the `d` is therefore a literal, and a case mark makes a text section only
  // when nothing else does.
  if (text) return Kind::Text;
  if (digit) return Kind::Number;
  if (date) return Kind::Date;
  if (caseMark) return Kind::Text;
  return Kind::Plain;
}

// The section's own characters, placeholders and marks left out.
std::string PlainText(const Section& s) {
  std::string out;
  for (const Atom& a : s) {
    if (!a.raw) out += a.text;
    else if (std::string_view("0#@&<>!").find(a.c) == std::string_view::npos) out += a.c;
  }
  return out;
}

// ---- Reading the text --------------------------------------------------------

// Days from 1 January 1970 of a date in the proleptic Gregorian calendar.
int64_t DaysFromCivil(int64_t y, int m, int d) {
  // Years are counted from March, which puts the leap day at the end of the year. January and
  // February thus belong to the year before: 1 January 1970 becomes year 1969, day 306 from 1
  // March, and comes out as 0.
  y -= m <= 2;
  // An era is 400 years, or 146097 days. The 399 makes the division round down for negative years,
  // where C++ would round towards zero.
  int64_t era = (y >= 0 ? y : y - 399) / 400;
  int64_t yoe = y - era * 400;
  int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// The inverse of DaysFromCivil, by the same eras and March-based years; the two must change
// together.
void CivilFromDays(int64_t z, int& year, int& month, int& day) {
  z += 719468;
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  int64_t doe = z - era * 146097;
  // Takes out the leap days already passed in the era before dividing by 365, so that the last day
  // of a leap year does not spill into the next year.
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(yoe + era * 400 + (month <= 2));
}

// This is -25569; adding it to a day number gives days from 1970, and subtracting it goes the
// other way.
const int64_t kSerialEpoch = DaysFromCivil(1899, 12, 30);

// `m` must lie in 1 to 12, as it indexes the table; WholeTextDate tests the month before it calls
// this.
int DaysInMonth(int y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return m == 2 && leap ? 29 : kDays[m - 1];
}

// Reads digits of a length within [minLen, maxLen] at s[i...].
std::optional<int> DigitsAt(std::string_view s, size_t& i, size_t minLen, size_t maxLen) {
  size_t n = 0;
  while (i + n < s.size() && n < maxLen && s[i + n] >= '0' && s[i + n] <= '9') ++n;
  // On failure `i` has not moved. Digits beyond maxLen are left unread, so the caller has to
  // reject them if they do not belong.
  if (n < minLen) return std::nullopt;
  int v = 0;
  for (size_t k = 0; k < n; ++k) v = v * 10 + (s[i + k] - '0');
  i += n;
  return v;
}

// h:mm or h:mm:ss, the whole of `s`, as seconds of the day.
std::optional<int64_t> TimeOfDay(std::string_view s) {
  size_t i = 0;
  auto h = DigitsAt(s, i, 1, 2);
  if (!h || i >= s.size() || s[i++] != ':') return std::nullopt;
  auto m = DigitsAt(s, i, 2, 2);
  if (!m) return std::nullopt;
  int sec = 0;
  if (i < s.size()) {
    if (s[i++] != ':') return std::nullopt;
    auto sv = DigitsAt(s, i, 2, 2);
    if (!sv) return std::nullopt;
    sec = *sv;
  }
  // The text must be used up, so anything after the time makes it no time at all. `7:05` gives 7 *
  // 3600 + 5 * 60 = 25500.
  if (i != s.size() || *h > 23 || *m > 59 || sec > 59) return std::nullopt;
  return *h * 3600 + *m * 60 + sec;
}

// Takes a time alone, year-month-day with dashes, or day/month/year with slashes, the day first;
// the latter two may be followed by a time. The year needs four digits. A time alone becomes a
// fraction of day 0, so `6:00` is 0.25.
std::optional<double> WholeTextDate(std::string_view text) {
  std::string_view s = TrimmedBlanks(text);
  if (auto t = TimeOfDay(s)) return static_cast<double>(*t) / kSecondsPerDay;
  size_t i = 0;
  std::optional<int> y, m, d;
  bool iso = false;
  // The count of leading digits chooses the form: exactly four followed by a dash mean that the
  // year comes first.
  size_t lead = 0;
  while (lead < s.size() && s[lead] >= '0' && s[lead] <= '9') ++lead;
  if (lead == 4 && lead < s.size() && s[lead] == '-') {
    iso = true;
    y = DigitsAt(s, i, 4, 4);
    ++i;
    m = DigitsAt(s, i, 1, 2);
    if (!m || i >= s.size() || s[i++] != '-') return std::nullopt;
    d = DigitsAt(s, i, 1, 2);
  } else {
    d = DigitsAt(s, i, 1, 2);
    if (!d || i >= s.size() || s[i++] != '/') return std::nullopt;
    m = DigitsAt(s, i, 1, 2);
    if (!m || i >= s.size() || s[i++] != '/') return std::nullopt;
    y = DigitsAt(s, i, 4, 4);
  }
  if (!y || !m || !d) return std::nullopt;
  // DigitsAt stops at its longest length, so a digit left here means a longer number, as in
  // `1/2/20245`, and no date.
  if (i < s.size() && s[i] >= '0' && s[i] <= '9') return std::nullopt;
  // The month is tested before DaysInMonth is reached, which relies on it.
  if (*y < 100 || *m < 1 || *m > 12 || *d < 1 || *d > DaysInMonth(*y, *m)) return std::nullopt;
  int64_t seconds = 0;
  if (i < s.size()) {
    if (!(IsBlank(s[i]) || (iso && s[i] == 'T'))) return std::nullopt;
    ++i;
    while (i < s.size() && IsBlank(s[i])) ++i;
    auto t = TimeOfDay(s.substr(i));
    if (!t) return std::nullopt;
    seconds = *t;
  }
  int64_t day = DaysFromCivil(*y, *m, *d) - kSerialEpoch;
  // For 29 December 1899 at 6:00 the day is -1 and the fraction 0.25, which gives -1.25 and not
  // -0.75; PartsOf takes the two apart in the same way.
  double fraction = static_cast<double>(seconds) / kSecondsPerDay;
  // Before the epoch the fraction still counts forward into the day.
  return day < 0 ? static_cast<double>(day) - fraction : static_cast<double>(day) + fraction;
}

// ---- Numbers -----------------------------------------------------------------

// The significant digits of v >= 0 and the power of ten of the first one.
struct Digits {
  // Trailing zeros are left out and the point stands after the first digit: 1234.5 is "12345" with
  // `e` = 3. Zero is "0" with `e` = 0.
  std::string d;
  int e = 0;
};

Digits DecimalDigits(double v) {
  Digits out;
  if (v == 0) {
    out.d = "0";
    return out;
  }
  char buf[64];
  // "." as the point whatever locale the program runs in.
  const auto [end, error] = std::to_chars(buf, buf + sizeof buf - 1, v, std::chars_format::scientific,
                                          kSignificantDigits - 1);
  *(error == std::errc() ? end : buf) = '\0';
  const char* p = buf;
  for (; *p && *p != 'e'; ++p)
    if (*p >= '0' && *p <= '9') out.d += *p;
  if (*p == 'e') out.e = std::atoi(p + 1);
  while (out.d.size() > 1 && out.d.back() == '0') out.d.pop_back();
  return out;
}

// The first k >= 1 digits of `d` (zeros after its end), rounded half away from
// zero; one digit longer when the rounding carries.
std::string RoundedPrefix(const std::string& d, size_t k) {
  std::string r = d.substr(0, std::min(k, d.size()));
  r.resize(k, '0');
  // A run of nines carries through: "995" cut to two digits becomes "100", three digits long.
  // Callers either drop the extra digit and raise the exponent, or let it become another whole
  // digit.
  if (k < d.size() && d[k] >= '5') {
    for (size_t i = k; i > 0; --i) {
      if (r[i - 1] != '9') {
        ++r[i - 1];
        return r;
      }
      r[i - 1] = '0';
    }
    r.insert(r.begin(), '1');
  }
  return r;
}

// Zero becomes an empty string, which lets a `#` place show nothing; PadLeft then puts back the
// zeros that the mask demands.
std::string StripLeadingZeros(std::string s) {
  size_t n = 0;
  while (n < s.size() && s[n] == '0') ++n;
  return s.substr(n);
}

std::string PadLeft(std::string s, size_t width) {
  if (s.size() < width) s.insert(0, width - s.size(), '0');
  return s;
}

enum class It { Literal, Digit, Point, Percent, Exponent, Comma };

struct Item {
  It kind;
  char c = 0;  // digit placeholder, or exponent letter
  std::string text;  // literal text, or exponent sign
  int part = 0;  // 0 whole digits, 1 fraction, 2 exponent
};

// Appends the placeholder `k` of `count` for the digits `digits`; the first
// placeholder also takes the digits that have no place of their own.
void PutDigit(std::string& out, const std::string& digits, size_t count, size_t k, bool grouping) {
  int64_t length = static_cast<int64_t>(digits.size());
  // Digits are aligned to the right of their places. With "1234567" and four places the offset is
  // 3, so the first place writes "1,234," and the others 5, 6 and 7. A negative offset means fewer
  // digits than places, and the leading places stay blank.
  int64_t offset = length - static_cast<int64_t>(count);
  auto put = [&](int64_t idx) {
    out += digits[static_cast<size_t>(idx)];
    int64_t rest = length - 1 - idx;
    if (grouping && rest > 0 && rest % 3 == 0) out += ',';
  };
  if (k == 0)
    for (int64_t idx = 0; idx < offset; ++idx) put(idx);
  int64_t idx = static_cast<int64_t>(k) + offset;
  if (idx >= 0) put(idx);
}

// `v` must not be negative; its sign comes in `minus`. The mask is first turned into items, then
// its commas, percent sign and places are worked out, then the digits are rounded, and only then
// is the text written, because the rounding depends on the counts of places.
std::optional<std::string> FormatNumber(double v, const Section& s, bool minus) {
  std::vector<Item> items;
  bool point = false, exponent = false, anyDigit = false, percent = false;
  int part = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    const Atom& a = s[i];
    if (!a.raw) {
      items.push_back({It::Literal, 0, a.text, part});
      continue;
    }
    char c = a.c;
    if (c == '0' || c == '#') {
      items.push_back({It::Digit, c, {}, part});
      anyDigit = true;
    } else if (c == '.' && !point && !exponent) {
      point = true;
      items.push_back({It::Point, c, {}, part});
      part = 1;
    } else if (c == ',' && part == 0) {
      items.push_back({It::Comma, c, {}, part});
    } else if (c == '%') {
      percent = true;
      // Each `%` is shown, but the value is multiplied by 100 only once.
      items.push_back({It::Percent, c, {}, part});
    } else if ((c == 'E' || c == 'e') && !exponent && anyDigit && i + 1 < s.size() && s[i + 1].raw &&
               (s[i + 1].c == '+' || s[i + 1].c == '-')) {
      exponent = true;
      part = 2;
      // The sign atom is consumed here with the letter, so it is not read again as a literal.
      items.push_back({It::Exponent, c, std::string(1, s[++i].c), part});
    } else {
      items.push_back({It::Literal, 0, std::string(1, c), part});
    }
  }

  // Commas between whole-number places group by thousands; commas right after
  // the last of them divide by 1000 each; others are dropped.
  int64_t firstWhole = -1, lastWhole = -1;
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i].kind == It::Digit && items[i].part == 0) {
      if (firstWhole < 0) firstWhole = static_cast<int64_t>(i);
      lastWhole = static_cast<int64_t>(i);
    }
  }
  bool grouping = false;
  int scale = 0;
  bool adjacent = true;
  for (int64_t i = 0; i < static_cast<int64_t>(items.size()); ++i) {
    const Item& item = items[static_cast<size_t>(i)];
    // Any item other than a comma after the last whole place ends the scaling run. In `#,##0,` the
    // first comma groups and the last one scales, so 1234567 shows as 1,235.
    if (lastWhole >= 0 && i > lastWhole && item.kind != It::Comma) adjacent = false;
    if (item.kind != It::Comma || firstWhole < 0) continue;
    if (i > firstWhole && i < lastWhole) grouping = true;
    else if (i > lastWhole && adjacent) ++scale;
  }

  if (percent) v *= 100;
  for (int k = 0; k < scale; ++k) v /= 1000;
  // The multiplication by 100 can overflow even where the value given was finite.
  if (!std::isfinite(v)) return std::nullopt;

  // Whole and exponent digits show at least the places from their first "0"
  // on; the fraction at least up to its last "0".
  size_t wholeCount = 0, fractionCount = 0, exponentCount = 0;
  // These positions count from 1, so that 0 can mean that no `0` was seen.
  size_t firstWholeZero = 0, lastFractionZero = 0, firstExponentZero = 0;
  for (const Item& item : items) {
    if (item.kind != It::Digit) continue;
    bool zero = item.c == '0';
    if (item.part == 0) {
      ++wholeCount;
      if (zero && !firstWholeZero) firstWholeZero = wholeCount;
    } else if (item.part == 1) {
      ++fractionCount;
      if (zero) lastFractionZero = fractionCount;
    } else {
      ++exponentCount;
      if (zero && !firstExponentZero) firstExponentZero = exponentCount;
    }
  }
  // In `#00#` the first `0` is the second of four places, so at least three digits are shown.
  size_t minWhole = firstWholeZero ? wholeCount - firstWholeZero + 1 : 0;
  size_t minExponent = firstExponentZero ? exponentCount - firstExponentZero + 1 : 1;

  std::string whole, fraction;
  int64_t shownExponent = 0;
  if (exponent) {
    size_t keep = std::max<size_t>(wholeCount + fractionCount, 1);
    std::string mantissa(keep, '0');
    if (v != 0) {
      Digits dg = DecimalDigits(v);
      mantissa = RoundedPrefix(dg.d, keep);
      int64_t e = dg.e;
      // The carry made one digit too many: 9.99 under `0.0E+0` rounds to "100", which is cut to
      // "10" with the exponent raised, giving 1.0E+1.
      if (mantissa.size() > keep) {
        mantissa.pop_back();
        ++e;
      }
      // Each whole place beyond the first takes one from the exponent: 12345 under `##0.0E+0` has
      // mantissa 1235 and exponent 4 - 2, giving 123.5E+2. Without whole places the mantissa
      // starts after the point, hence one more.
      shownExponent = wholeCount >= 1 ? e - static_cast<int64_t>(wholeCount - 1) : e + 1;
    }
    whole = StripLeadingZeros(mantissa.substr(0, wholeCount));
    fraction = mantissa.substr(std::min(wholeCount, mantissa.size()), fractionCount);
    fraction.resize(fractionCount, '0');
  } else {
    Digits dg = DecimalDigits(v);
    // The count of significant digits down to the last fraction place. For 1234.567 with two
    // places it is 3 + 2 + 1 = 6, so "1234567" becomes "123457" and is split into 1234 and 57.
    int64_t keep = dg.e + static_cast<int64_t>(fractionCount) + 1;
    std::string units;
    // At 0 the first digit lies just past the last place and alone decides the rounding: 0.006
    // with two places gives 0.01. Below 0 the value is too small to round up.
    if (keep <= 0) units = keep == 0 && dg.d[0] >= '5' ? "1" : "0";
    else units = RoundedPrefix(dg.d, static_cast<size_t>(keep));
    // Leaves at least one digit before the fraction, so the lengths taken below cannot go under
    // zero.
    units = PadLeft(units, fractionCount + 1);
    whole = StripLeadingZeros(units.substr(0, units.size() - fractionCount));
    fraction = units.substr(units.size() - fractionCount);
  }
  whole = PadLeft(whole, minWhole);
  // Optional places at the end are dropped unless a digit other than 0 needs them: 1.5 under
  // `0.0##` has the fraction "500" and shows 1.5.
  size_t shownFraction = lastFractionZero;
  for (size_t k = fraction.size(); k > shownFraction; --k) {
    if (fraction[k - 1] != '0') {
      shownFraction = k;
      break;
    }
  }
  std::string exponentDigits = PadLeft(std::to_string(std::llabs(shownExponent)), minExponent);

  bool zeroShown = std::all_of(whole.begin(), whole.end(), [](char c) { return c == '0'; }) &&
                   std::all_of(fraction.begin(), fraction.begin() + static_cast<int64_t>(shownFraction),
                               [](char c) { return c == '0'; });
  std::string out;
  // The minus goes when nothing but zeros is left after rounding: -0.001 under `0.00` shows 0.00.
  if (minus && !zeroShown) out += '-';
  size_t wholeK = 0, fractionK = 0, exponentK = 0;
  for (const Item& item : items) {
    switch (item.kind) {
      case It::Literal: out += item.text; break;
      case It::Percent: out += '%'; break;
      case It::Comma: break;
      case It::Point:
        // A mask that starts at the point has no whole place, so the whole digits are written
        // here: 12.5 under `.00` gives 12.50.
        if (wholeCount == 0) PutDigit(out, whole, 1, 0, grouping);
        out += '.';
        break;
      case It::Exponent:
        out += item.c;
        if (shownExponent < 0) out += '-';
        else if (item.text == "+") out += '+';
        // With no places after the sign, the exponent digits would otherwise not be written at
        // all.
        if (exponentCount == 0) out += exponentDigits;
        break;
      case It::Digit:
        if (item.part == 0) PutDigit(out, whole, wholeCount, wholeK++, grouping);
        else if (item.part == 1) {
          if (fractionK < shownFraction) out += fraction[fractionK];
          // Counted even when the digit is not shown, to keep later places in step with their
          // digits.
          ++fractionK;
        } else {
          PutDigit(out, exponentDigits, exponentCount, exponentK++, false);
        }
        break;
    }
  }
  return out;
}

std::string GeneralNumber(double v) {
  std::string s = NumberToText(v);
  for (char& c : s)
    if (c == 'e') c = 'E';
  return s;
}

// ---- Dates -------------------------------------------------------------------

struct DateParts {
  int64_t day = 0;  // from 30 December 1899
  int year = 0, month = 0, dayOfMonth = 0;
  int hour = 0, minute = 0, second = 0;
  int weekday = 0;    // 0 Sunday
  int dayOfYear = 0;  // from 1
  int week = 0;       // from 1, weeks starting on Sunday
};

// 1 January 1970 was a Thursday, hence the 4; the added 7 keeps days before 1970 from giving a
// negative remainder.
int WeekdayOf(int64_t daysFrom1970) { return static_cast<int>(((daysFrom1970 % 7) + 7 + 4) % 7); }

std::optional<DateParts> PartsOf(double v) {
  // The limits are tested on the double, before the cast to an integer. They lie one day outside
  // the range because a fraction extends a day away from zero: 2958465.5 is still the last day.
  if (!std::isfinite(v) || v <= static_cast<double>(kFirstDay - 1) || v >= static_cast<double>(kLastDay + 1))
    return std::nullopt;
  DateParts p;
  double whole = std::trunc(v);
  p.day = static_cast<int64_t>(whole);
  int64_t seconds = std::llround(std::fabs(v - whole) * kSecondsPerDay);
  // Rounding to whole seconds can fill the day: 1.9999999 gives 86400 seconds and must become day
  // 2 at 0:00:00, or the hour would read 24.
  if (seconds >= kSecondsPerDay) {
    seconds -= kSecondsPerDay;
    p.day += v < 0 ? -1 : 1;
  }
  // Tested again because the carry above may have left the range.
  if (p.day < kFirstDay || p.day > kLastDay) return std::nullopt;
  int64_t civil = p.day + kSerialEpoch;
  CivilFromDays(civil, p.year, p.month, p.dayOfMonth);
  p.hour = static_cast<int>(seconds / 3600);
  p.minute = static_cast<int>(seconds / 60 % 60);
  p.second = static_cast<int>(seconds % 60);
  p.weekday = WeekdayOf(civil);
  int64_t newYear = DaysFromCivil(p.year, 1, 1);
  p.dayOfYear = static_cast<int>(civil - newYear + 1);
  // The weekday of 1 January shifts the count so that weeks change on Sundays: if the year starts
  // on a Saturday, 2 January is (1 + 6) / 7 + 1 = week 2.
  p.week = (p.dayOfYear - 1 + WeekdayOf(newYear)) / 7 + 1;
  return p;
}

std::string Padded(int64_t v, int width) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%0*lld", width, static_cast<long long>(v));
  return buf;
}

// The regional forms the mask's whole-date and whole-time tokens take, and
// the code page their letters are written in.
struct Regional {
  // Held by reference, so a Regional must not outlive the forms it was made with.
  const DateTimeForms& forms;
  int codePage;
  LocalDateTime Moment(const DateParts& p) const {
    return {p.year, p.month, p.dayOfMonth, p.hour, p.minute, p.second, p.weekday};
  }
  std::string ShortDate(const DateParts& p) const { return Utf8ToCodePage(forms.ShortDate(Moment(p)), codePage); }
  std::string LongDate(const DateParts& p) const { return Utf8ToCodePage(forms.LongDate(Moment(p)), codePage); }
  std::string LongTime(const DateParts& p) const { return Utf8ToCodePage(forms.LongTime(Moment(p)), codePage); }
};

std::optional<std::string> FormatDate(double v, const Section& s, const Regional& regional) {
  auto parts = PartsOf(v);
  if (!parts) return std::nullopt;
  const DateParts& p = *parts;
  bool twelveHour = false;
  // The whole section is searched beforehand, since the marker usually stands after the hour it
  // affects. Hours 0 and 12 then both show as 12.
  for (size_t i = 0; i < s.size(); ++i)
    if (s[i].raw && AmPmAt(s, i)) twelveHour = true;
  int hour = p.hour;
  if (twelveHour) hour = p.hour % 12 == 0 ? 12 : p.hour % 12;

  std::string out;
  int caseMode = 0;
  bool afterHour = false;
  for (size_t i = 0; i < s.size();) {
    const Atom& a = s[i];
    if (!a.raw) {
      out += a.text;
      ++i;
      continue;
    }
    char c = LowerAscii(a.c);
    size_t run = RunOf(s, i, c);
    std::string piece;
    size_t take = 1;
    bool token = true;
    bool hourToken = false;
    switch (c) {
      case 'd':
        // A longer run is cut and the loop goes on with the rest, so seven `d` give the long date
        // followed by the day of the month.
        take = std::min<size_t>(run, 6);
        if (take == 1) piece = std::to_string(p.dayOfMonth);
        else if (take == 2) piece = Padded(p.dayOfMonth, 2);
        else if (take == 3) piece = std::string(kEnglishDayNames[p.weekday]).substr(0, 3);
        else if (take == 4) piece = kEnglishDayNames[p.weekday];
        else if (take == 5) piece = regional.ShortDate(p);
        else piece = regional.LongDate(p);
        break;
      case 'w':
        take = std::min<size_t>(run, 2);
        piece = std::to_string(take == 1 ? p.weekday + 1 : p.week);
        break;
      case 'm':
        take = std::min<size_t>(run, 4);
        // One or two `m` mean minutes when the last token was an hour, as in `hh:mm`; in `hh:nn
        // mm` the `nn` comes between and `mm` is the month. Three or four are the month's name in
        // either case.
        if (take <= 2 && afterHour) piece = take == 1 ? std::to_string(p.minute) : Padded(p.minute, 2);
        else if (take == 1) piece = std::to_string(p.month);
        else if (take == 2) piece = Padded(p.month, 2);
        else if (take == 3) piece = std::string(kEnglishMonthNames[p.month - 1]).substr(0, 3);
        else piece = kEnglishMonthNames[p.month - 1];
        break;
      case 'q': piece = std::to_string((p.month - 1) / 3 + 1); break;
      case 'y':
        // Three `y` are read as two and one: the year in two digits, then the day of the year.
        take = run >= 4 ? 4 : run >= 2 ? 2 : 1;
        if (take == 4) piece = Padded(p.year, 4);
        else if (take == 2) piece = Padded(p.year % 100, 2);
        else piece = std::to_string(p.dayOfYear);
        break;
      case 'h':
        take = std::min<size_t>(run, 2);
        piece = take == 1 ? std::to_string(hour) : Padded(hour, 2);
        hourToken = true;
        break;
      case 'n':
        take = std::min<size_t>(run, 2);
        piece = take == 1 ? std::to_string(p.minute) : Padded(p.minute, 2);
        break;
      case 's':
        take = std::min<size_t>(run, 2);
        piece = take == 1 ? std::to_string(p.second) : Padded(p.second, 2);
        break;
      case 'c':
        // Day 0 stands for a time without a date, so only the time is shown; other days show the
        // time only when it is not midnight.
        if (p.day != 0) piece = regional.ShortDate(p);
        if (p.day == 0 || p.hour || p.minute || p.second)
          piece += (piece.empty() ? "" : " ") + regional.LongTime(p);
        break;
      case 't':
        if (run >= 5) {
          take = 5;
          piece = regional.LongTime(p);
        } else {
          token = false;
        }
        break;
      case 'a':
        take = AmPmAt(s, i);
        // Uses the letters as the mask has them, so `am/pm` gives small letters and `AM/PM`
        // capitals.
        if (take == 5) piece = p.hour < 12 ? std::string{s[i].c, s[i + 1].c} : std::string{s[i + 3].c, s[i + 4].c};
        else if (take == 4) piece = p.hour < 12 ? "AM" : "PM";
        else if (take == 3) piece = std::string(1, p.hour < 12 ? s[i].c : s[i + 2].c);
        else {
          take = 1;
          token = false;
        }
        break;
      case '<': caseMode = -1; token = false; take = 1; break;
      case '>': caseMode = 1; token = false; take = 1; break;
      default: token = false; break;
    }
    if (token) {
      if (caseMode > 0) piece = UpperInCodePage(std::move(piece), regional.codePage);
      else if (caseMode < 0) piece = LowerInCodePage(std::move(piece), regional.codePage);
      out += piece;
      // Literals and case marks do not come here, so the colon in `hh:mm` does not make the
      // minutes a month.
      afterHour = hourToken;
    } else if (a.c != '<' && a.c != '>') {
      out += a.c;
    }
    i += take;
  }
  return out;
}

// ---- Text --------------------------------------------------------------------

std::string FormatText(std::string_view text, const Section& s, int codePage) {
  // Counted in advance because filling from the right needs to know how many places there are.
  size_t count = 0;
  bool fromLeft = false;
  int caseMode = 0;
  for (const Atom& a : s) {
    if (!a.raw) continue;
    if (a.c == '@' || a.c == '&') ++count;
    else if (a.c == '!') fromLeft = true;
    else if (a.c == '<') caseMode = -1;
    else if (a.c == '>') caseMode = 1;
  }
  std::string t(text);
  // The case applies to the whole text, and the last mark in the section decides it; in FormatDate
  // a mark affects only the tokens after it.
  if (caseMode > 0) t = UpperInCodePage(std::move(t), codePage);
  else if (caseMode < 0) t = LowerInCodePage(std::move(t), codePage);

  std::string out;
  size_t k = 0;
  for (const Atom& a : s) {
    if (!a.raw) {
      out += a.text;
      continue;
    }
    if (a.c == '<' || a.c == '>' || a.c == '!') continue;
    if (a.c != '@' && a.c != '&') {
      out += a.c;
      continue;
    }
    std::optional<char> ch;
    if (fromLeft) {
      if (k < t.size()) ch = t[k];
    } else {
      // Surplus characters go before the first place: "12345" under `@@-@` gives 1234-5.
      if (k == 0 && t.size() > count) out += t.substr(0, t.size() - count);
      int64_t idx = static_cast<int64_t>(k) + static_cast<int64_t>(t.size()) - static_cast<int64_t>(count);
      if (idx >= 0) ch = t[static_cast<size_t>(idx)];
    }
    // A place without a character shows a blank for `@` and nothing for `&`: "ABC" under five `@`
    // is set to the right, and with `!` to the left.
    if (ch) out += *ch;
    else if (a.c == '@') out += ' ';
    if (fromLeft && k + 1 == count && t.size() > count) out += t.substr(count);
    ++k;
  }
  // Without places the text follows the section's own characters, so a mask of `>` alone gives the
  // whole text in capitals.
  if (count == 0) out += t;
  return out;
}

// ---- Named formats -------------------------------------------------------------

struct NamedFormat {
  std::string_view name;  // in capitals
  std::string_view mask;
};

// The yes/no kinds repeat their first word as the second section, because without it a negative
// value would take the first section and only zero may show the other word.
constexpr NamedFormat kNamedFormats[] = {
    {"CURRENCY", "$#,##0.00;($#,##0.00)"},
    {"FIXED", "0.00"},
    {"STANDARD", "#,##0.00"},
    {"PERCENT", "0.00%"},
    {"SCIENTIFIC", "0.00E+00"},
    {"YES/NO", "\"Yes\";\"Yes\";\"No\""},
    {"TRUE/FALSE", "\"True\";\"True\";\"False\""},
    {"ON/OFF", "\"On\";\"On\";\"Off\""},
    {"GENERAL DATE", "c"},
    {"LONG DATE", "dddddd"},
    {"MEDIUM DATE", "dd-mmm-yy"},
    {"SHORT DATE", "ddddd"},
    {"LONG TIME", "ttttt"},
    {"MEDIUM TIME", "hh:nn AMPM"},
    {"SHORT TIME", "hh:nn"},
};

std::optional<std::string> FormatValue(double v, std::string_view text, const std::vector<Section>& sections,
                                       const Regional& regional) {
  const Section* chosen = &sections[0];
  bool minus = false;
  if (v < 0) {
    // A section of its own must mark the negative itself, since FormatNumber gets the absolute
    // value and no minus: -5 as CURRENCY gives ($5.00). With that section missing or empty, the
    // first one is used with a minus in front.
    if (sections.size() >= 2 && !sections[1].empty()) chosen = &sections[1];
    else minus = true;
  } else if (v == 0 && sections.size() >= 3 && !sections[2].empty()) {
    chosen = &sections[2];
  }
  // Reached only when the first section is empty too, as in `;0`; the value keeps its sign here.
  if (chosen->empty()) return GeneralNumber(v);
  switch (KindOf(*chosen)) {
    case Kind::Number: return FormatNumber(std::fabs(v), *chosen, minus);
    // The signed value is passed on, as its absolute value would be another day.
    case Kind::Date: return FormatDate(v, *chosen, regional);
    case Kind::Text: return FormatText(text, *chosen, regional.codePage);
    case Kind::Plain: return PlainText(*chosen);
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> FormatWithMask(std::string_view text, std::string_view mask,
                                          const DateTimeForms& forms, int codePage) {
  if (mask.empty()) return std::string(text);
  const Regional regional{forms, codePage};
  // The number reading is tried first; only a text that is no plain number is tried as a date or
  // time.
  std::optional<double> value = PlainNumberFromText(text);
  if (!value) value = WholeTextDate(text);
  if (value && !std::isfinite(*value)) return std::nullopt;
  if (value && std::fabs(*value) >= std::numeric_limits<double>::max()) return std::nullopt;  // overflowed

  std::string name = Upper(std::string(mask));
  if (name == "GENERAL NUMBER") {
    if (!value) return std::string(text);
    return GeneralNumber(*value);
  }
  for (const NamedFormat& named : kNamedFormats) {
    if (name == named.name) {
      // A text that is neither number nor date comes back unchanged from a named format, blank
      // text included.
      if (!value) return std::string(text);
      return FormatValue(*value, text, SplitMask(named.mask), regional);
    }
  }

  std::vector<Section> sections = SplitMask(mask);
  Kind first = KindOf(sections[0]);
  bool empty = TrimmedBlanks(text).empty();
  // A text mask works on the text as given, even if it reads as a number, so its leading zeros are
  // kept.
  if (first == Kind::Text) {
    if (empty && sections.size() >= 2) return PlainText(sections[1]);
    return FormatText(text, sections[0], codePage);
  }
  // Stands before the use of the value, so blank text takes the fourth section however it was
  // read.
  if (empty && sections.size() >= 4) return PlainText(sections[3]);
  if (value) return FormatValue(*value, text, sections, regional);
  // A mask without placeholders puts its own characters before an unreadable text; under a number
  // or date mask such a text is returned unchanged.
  if (first == Kind::Plain) return FormatText(text, sections[0], codePage);
  return std::string(text);
}

}  // namespace kex
