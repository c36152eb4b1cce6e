/*
 * Turns text into Code 128 symbols and draws them as bars. One path keeps the text in subset B and
 * goes straight to a width string; the other rewrites the text into fields marked with their
 * subset, turns these into a value list and then into widths. Both meet in the pattern drawer,
 * which walks the widths and leaves each bar to the bar function. An empty result from either
 * encoder means the text is refused, and the draw functions then leave the surface untouched.
 */
#include "barcode/Code128.h"

#include <array>

#include "barcode/BarcodeRuns.h"
#include "common/Numbers.h"
#include "platform/Surface.h"

namespace kex {

namespace {

// Element widths of the values 0 to 106, bar first.
constexpr std::array<std::string_view, 107> kCode128Patterns = {
    "212222", "222122", "222221", "121223", "121322", "131222", "122213", "122312",
    "132212", "221213", "221312", "231212", "112232", "122132", "122231", "113222",
    "123122", "123221", "223211", "221132", "221231", "213212", "223112", "312131",
    "311222", "321122", "321221", "312212", "322112", "322211", "212123", "212321",
    "232121", "111323", "131123", "131321", "112313", "132113", "132311", "211313",
    "231113", "231311", "112133", "112331", "132131", "113123", "113321", "133121",
    "313121", "211331", "231131", "213113", "213311", "213131", "311123", "311321",
    "331121", "312113", "312311", "332111", "314111", "221411", "431111", "111224",
    "111422", "121124", "121421", "141122", "141221", "112214", "112412", "122114",
    "122411", "142112", "142211", "241211", "221114", "413111", "241112", "134111",
    "111242", "121142", "121241", "114212", "124112", "124211", "411212", "421112",
    "421211", "212141", "214121", "412121", "111143", "111341", "131141", "114113",
    "114311", "411113", "411311", "113141", "114131", "311141", "411131", "211412",
    "211214", "211232", "2331112",
};

struct CodeName {
  std::string_view name;
  int value;
};

constexpr std::array<CodeName, 12> kCodeNames = {{
    {"DEL", 95}, {"FNC 3", 96}, {"FNC 2", 97}, {"SHIFT", 98}, {"CODE C", 99},
    {"FNC 4", 100}, {"CODE A", 101}, {"FNC 1", 102}, {"START A", 103}, {"START B", 104},
    {"START C", 105}, {"STOP", 106},
}};

bool StartsWith(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

// Keeps empty fields: two blanks in a row give an empty field between them, and an empty text
// gives one empty field. The automatic encoder relies on this, as an empty field keeps two runs
// from counting as neighbours.
std::vector<std::string> SplitAtBlanks(std::string_view text) {
  std::vector<std::string> fields(1);
  for (char c : text) {
    if (c == ' ') fields.emplace_back();
    else fields.back() += c;
  }
  return fields;
}

// Undoes the split with one blank between fields, so an emptied field in the middle leaves two
// blanks. With a single field it is a plain trim.
std::string JoinTrimmed(const std::vector<std::string>& fields) {
  std::string joined;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i) joined += ' ';
    joined += fields[i];
  }
  size_t first = joined.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  size_t last = joined.find_last_not_of(' ');
  return joined.substr(first, last - first + 1);
}

// The class is also the letter of the subset its run is first marked with; 0 makes the caller drop
// the character.
char ClassOf(char c) {
  if (c >= '0' && c <= '9') return 'C';
  if (c >= 'A' && c <= 'Z') return 'A';
  if (c >= 'a' && c <= 'z') return 'B';
  return 0;
}

// Builds the value list: the start counts once, every later symbol with its
// position after the start.
class SymbolBuilder {
 public:
  void Add(int value) {
    if (values_.empty()) {
      sum_ += value;
    } else {
      ++position_;
      sum_ += position_ * value;
    }
    values_.push_back(value);
  }
  // Starts or switches to a subset. A switch to the subset already in force
  // is left out: inside A and B its value would be FNC 4, which changes the
  // meaning of the next character.
  void SwitchTo(char subset) {
    if (subset_ == subset) return;
    // The first switch writes a start value and later ones a code value, so a subset must be
    // chosen before any data is added.
    if (values_.empty())
      Add(subset == 'A' ? kCode128StartA : subset == 'B' ? kCode128StartB : kCode128StartC);
    else
      Add(subset == 'A' ? kCode128CodeA : subset == 'B' ? kCode128CodeB : kCode128CodeC);
    subset_ = subset;
  }
  char subset() const { return subset_; }
  // For START B and "A" (104, 33) the sum is 104 + 1 x 33 = 137 and the check value 34. The list
  // is moved out, so a builder serves one symbol.
  std::vector<int> Finish() {
    values_.push_back(static_cast<int>(sum_ % 103));
    return std::move(values_);
  }

 private:
  std::vector<int> values_;
  int64_t sum_ = 0;
  int64_t position_ = 0;
  char subset_ = 0;
};

char SubsetOfField(std::string_view field) {
  if (StartsWith(field, "A:")) return 'A';
  if (StartsWith(field, "B:")) return 'B';
  if (StartsWith(field, "C:")) return 'C';
  return 0;
}

}  // namespace

// A one-character argument is read as data, a longer one as a code name. The cast makes bytes
// above 127 compare as 128 to 255, which the range test refuses.
int Code128Value(std::string_view characterOrName) {
  if (characterOrName.size() == 1) {
    auto c = static_cast<unsigned char>(characterOrName[0]);
    if (c >= 32 && c <= 127) return c - 32;
    return kNoCode128Value;
  }
  for (const auto& n : kCodeNames)
    if (n.name == characterOrName) return n.value;
  return kNoCode128Value;
}

std::string_view Code128Pattern(int value) {
  if (value < 0 || value > kCode128Stop) return {};
  return kCode128Patterns[static_cast<size_t>(value)];
}

// The start value joins here because the caller sums the data alone. A C++ remainder takes the
// sign of its dividend, hence the step back into 0 to 102 for a negative sum.
int Code128BCheckValue(int64_t weightedSum) {
  int64_t n = weightedSum + kCode128StartB;
  int64_t r = n % 103;
  if (r < 0) r += 103;
  return static_cast<int>(r);
}

bool IsEven(int64_t n) { return n % 2 == 0; }

// Weights start at 1 with the first character. An empty text is not refused: it gives START B,
// check value 1 and STOP.
std::string Code128BWidths(std::string_view text) {
  std::string data;
  int64_t sum = 0;
  int64_t position = 0;
  for (char c : text) {
    int v = Code128Value(std::string_view(&c, 1));
    if (v == kNoCode128Value) return {};
    ++position;
    sum += position * v;
    data += Code128Pattern(v);
  }
  std::string widths(Code128Pattern(kCode128StartB));
  widths += data;
  widths += Code128Pattern(Code128BCheckValue(sum));
  widths += Code128Pattern(kCode128Stop);
  return widths;
}

// Works in passes over a marked text, each relying on the spacing the last one left. "(01)12AB"
// becomes "(  C:0112 A:AB", then "C: ( 0112 A:AB", and ends as 105, 102, 1, 12, 101, 33, 34 with
// check value 91.
std::vector<int> Code128AutoValues(std::string_view text) {
  // Parentheses around application identifiers: "(" is FNC1, ")" goes.
  std::string prepared;
  for (char c : text) {
    if (c == ')') continue;
    if (c == '(') prepared += " ( ";
    else prepared += c;
  }
  prepared = JoinTrimmed({prepared});

  // Mark every run of one character class with its subset.
  std::string marked;
  // The marker outlives blanks and "(", so a run of the same class after them gets no prefix and
  // stays in the subset in force: "12(34" becomes "C:12 ( 34".
  char marker = 0;
  for (char c : prepared) {
    if (c == ' ' || c == '(') {
      marked += c;
      continue;
    }
    char cls = ClassOf(c);
    // A dropped character does not end its run: "12-34" is marked as "C:1234".
    if (!cls) continue;
    if (cls != marker) {
      marker = cls;
      marked += ' ';
      marked += cls;
      marked += ':';
    }
    marked += c;
  }
  std::vector<std::string> fields = SplitAtBlanks(JoinTrimmed({marked}));

  // An odd digit run before letters gives its last digit to the letters.
  for (size_t k = 0; k + 1 < fields.size(); ++k) {
    std::string& f = fields[k];
    std::string& next = fields[k + 1];
    // The prefix is two characters long, so an odd field length means an odd number of digits:
    // "C:123 A:AB" becomes "C:12 A:3AB".
    if (!f.empty() && f[0] == 'C' && f.size() % 2 == 1 &&
        (StartsWith(next, "A:") || StartsWith(next, "B:"))) {
      next.insert(2, 1, f.back());
      f.pop_back();
    }
  }
  fields = SplitAtBlanks(JoinTrimmed(fields));

  // Capitals followed by small letters go into subset B together.
  for (size_t k = 0; k + 1 < fields.size(); ++k) {
    if (StartsWith(fields[k], "A:") && StartsWith(fields[k + 1], "B:")) {
      // The merged field must be marked B, as subset A has no small letters. The emptied neighbour
      // turns into a double blank in the join below, which is squeezed out later.
      fields[k] = "B:" + fields[k].substr(2) + fields[k + 1].substr(2);
      fields[k + 1].clear();
    }
  }

  // A leading FNC1 goes after the start character.
  std::string joined = JoinTrimmed(fields);
  for (std::string_view subset : {"C", "A", "B"}) {
    // Two blanks stand here, one put after "(" and one put before the marker, so blanks may be
    // squeezed only after this match.
    std::string from = "(  " + std::string(subset) + ":";
    if (StartsWith(joined, from)) joined.replace(0, 5, std::string(subset) + ": ( ");
  }
  std::string squeezed;
  for (char c : joined)
    if (!(c == ' ' && !squeezed.empty() && squeezed.back() == ' ')) squeezed += c;
  fields = SplitAtBlanks(squeezed);

  // The start character comes from the first subset field, also when FNC1s
  // stand before it.
  char firstSubset = 0;
  for (const auto& f : fields) {
    if ((firstSubset = SubsetOfField(f))) break;
  }
  if (!firstSubset) return {};

  SymbolBuilder symbol;
  // Done before the loop so that a leading "(" finds a start value in front of it.
  symbol.SwitchTo(firstSubset);
  for (size_t i = 0; i < fields.size(); ++i) {
    std::string_view field = fields[i];
    if (field == "(") {
      symbol.Add(kCode128Fnc1);
      continue;
    }
    if (char subset = SubsetOfField(field)) {
      symbol.SwitchTo(subset);
      field.remove_prefix(2);
    }
    if (symbol.subset() == 'C') {
      size_t k = 0;
      // Each pair of digits is one value: "0112" gives 1 and 12.
      for (; k + 1 < field.size(); k += 2)
        symbol.Add((field[k] - '0') * 10 + (field[k + 1] - '0'));
      // Still possible after the pass above when a blank kept the runs apart: "123 AB" gives 105,
      // 12, 101, 19, 33, 34 before the check value.
      if (k < field.size()) {
        // A digit left over: into the subset of the letters that follow, else B.
        bool nextIsA = i + 1 < fields.size() && StartsWith(fields[i + 1], "A:");
        symbol.SwitchTo(nextIsA ? 'A' : 'B');
        symbol.Add(Code128Value(field.substr(k, 1)));
      }
    } else {
      // Capitals and digits have the same values in subsets A and B, so the subset-B lookup serves
      // both.
      for (char c : field) symbol.Add(Code128Value(std::string_view(&c, 1)));
    }
  }
  return symbol.Finish();
}

std::string Code128WidthsOf(const std::vector<int>& values) {
  std::string widths;
  for (int v : values) widths += Code128Pattern(v);
  widths += Code128Pattern(kCode128Stop);
  return widths;
}

// The returned coordinate leaves out the extra twip, which the caller adds. At 90 the bar's width
// grows towards smaller y.
int64_t DrawBar(Surface& surface, int64_t x, int64_t y, int64_t barHeight, int64_t width,
                int angle) {
  auto d = [](int64_t v) { return static_cast<double>(v); };
  // The bar takes the twip of advance after it too: it covers its element
  // whole, and the space after it begins where it ends.
  switch (angle) {
    case 0:
      surface.Bar(d(x), d(y), d(x + width + 1), d(y + barHeight));
      return x + width;
    case 90:
      surface.Bar(d(x), d(y), d(x + barHeight), d(y - width - 1));
      return y - width;
    case 180:
      surface.Bar(d(x), d(y), d(x + barHeight), d(y + width + 1));
      return y + width;
    default:
      return 0;
  }
}

// Bar or space is told by the position in the string, so a skipped character takes no room but
// still counts as a position. With modules of 15 from x = 100, "21" draws a bar up to 131, then
// passes a space of 15 and its twip, and the next bar starts at 147.
int64_t DrawWidthPattern(Surface& surface, std::string_view widths, int64_t x, int64_t y,
                         int64_t barHeight, int64_t moduleWidth, int angle) {
  if (!BarcodeDrawnAt(angle)) return 0;
  const int64_t direction = angle == 90 ? -1 : 1;
  // The position runs along x when upright and along y when turned; the other coordinate stays
  // fixed.
  int64_t p = angle == 0 ? x : y;
  for (size_t i = 1; i <= widths.size(); ++i) {
    char c = widths[i - 1];
    if (c < '1' || c > '4') continue;
    int64_t e = (c - '0') * moduleWidth;
    if (IsEven(static_cast<int64_t>(i)))
      p += direction * e;
    else
      p = angle == 0 ? DrawBar(surface, p, y, barHeight, e, angle)
                     : DrawBar(surface, x, p, barHeight, e, angle);
    p += direction;
  }
  return p;
}

// The text height is taken as the surface measures it; zoom applies to the given height alone.
int64_t Code128BarHeight(Surface& surface, double barHeight, double zoom) {
  return RoundHalfEven(barHeight == 0 ? surface.TextHeight("A") : barHeight * zoom);
}

// The whole text is encoded before the first bar, so a refused character late in it leaves no half
// symbol.
void DrawCode128B(Surface& surface, std::string_view text, int32_t x, int32_t y,
                  int32_t moduleWidth, const BarcodeFields& fields, double zoom) {
  std::string widths = Code128BWidths(text);
  if (widths.empty()) return;
  DrawWidthPattern(surface, widths, x, y, Code128BarHeight(surface, fields.BarHeight, zoom),
                   moduleWidth, fields.TextAngle);
}

void DrawCode128Auto(Surface& surface, std::string_view text, int32_t x, int32_t y,
                     int32_t moduleWidth, const BarcodeFields& fields, double zoom) {
  std::vector<int> values = Code128AutoValues(text);
  if (values.empty()) return;
  DrawWidthPattern(surface, Code128WidthsOf(values), x, y,
                   Code128BarHeight(surface, fields.BarHeight, zoom), moduleWidth,
                   fields.TextAngle);
}

}  // namespace kex
