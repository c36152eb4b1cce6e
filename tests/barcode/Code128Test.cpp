#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "barcode/BarcodeTestSupport.h"
#include "barcode/Code128.h"
#include "platform/RecordingSurface.h"

namespace kex {
namespace {

constexpr int A = kCode128StartA, B = kCode128StartB, C = kCode128StartC;
constexpr int toA = kCode128CodeA, toB = kCode128CodeB, toC = kCode128CodeC;
constexpr int F1 = kCode128Fnc1;
int V(char c) { return c - 32; }

// Reads a value list (start … check) back as a scanner would: the data with
// FNC1 as "^", or nullopt for a wrong check value, a value that is no
// character of its subset, or FNC 4 (which would change the next character).
std::optional<std::string> Decode(const std::vector<int>& v) {
  if (v.size() < 2) return std::nullopt;
  int64_t sum = v[0];
  for (size_t i = 1; i + 1 < v.size(); ++i) sum += static_cast<int64_t>(i) * v[i];
  if (sum % 103 != v.back()) return std::nullopt;
  char subset = v[0] == A ? 'A' : v[0] == B ? 'B' : v[0] == C ? 'C' : 0;
  if (!subset) return std::nullopt;
  std::string out;
  for (size_t i = 1; i + 1 < v.size(); ++i) {
    int x = v[i];
    if (x == F1) { out += '^'; continue; }
    if (subset == 'C') {
      if (x < 100) { out += static_cast<char>('0' + x / 10); out += static_cast<char>('0' + x % 10); }
      else if (x == 100) subset = 'B';
      else if (x == 101) subset = 'A';
      else return std::nullopt;
    } else {
      if (x == 99) subset = 'C';
      else if (subset == 'A' && x == 100) subset = 'B';
      else if (subset == 'B' && x == 101) subset = 'A';
      else if (subset == 'A' && x < 64) out += static_cast<char>(32 + x);
      else if (subset == 'B' && x < 96) out += static_cast<char>(32 + x);
      else return std::nullopt;  // controls, FNC 2/3/4, SHIFT, starts
    }
  }
  return out;
}

TEST(Code128, ValueAndPatternTables) {
  EXPECT_EQ(Code128Value(" "), 0);
  EXPECT_EQ(Code128Value("A"), 33);
  EXPECT_EQ(Code128Value("~"), 94);
  EXPECT_EQ(Code128Value("\x7f"), 95);
  EXPECT_EQ(Code128Value("DEL"), 95);
  EXPECT_EQ(Code128Value("FNC 3"), 96);
  EXPECT_EQ(Code128Value("CODE C"), 99);
  EXPECT_EQ(Code128Value("FNC 1"), 102);
  EXPECT_EQ(Code128Value("START C"), 105);
  EXPECT_EQ(Code128Value("STOP"), 106);
  EXPECT_EQ(Code128Value("start a"), kNoCode128Value);
  EXPECT_EQ(Code128Value("\t"), kNoCode128Value);
  EXPECT_EQ(Code128Value("\xE9"), kNoCode128Value);
  EXPECT_EQ(Code128Value(""), kNoCode128Value);

  EXPECT_EQ(Code128Pattern(0), "212222");
  EXPECT_EQ(Code128Pattern(103), "211412");
  EXPECT_EQ(Code128Pattern(104), "211214");
  EXPECT_EQ(Code128Pattern(105), "211232");
  EXPECT_EQ(Code128Pattern(106), "2331112");
  EXPECT_EQ(Code128Pattern(-1), "");
  EXPECT_EQ(Code128Pattern(107), "");
  // Every character: 11 modules, bars adding up to an even number, all distinct.
  std::set<std::string_view> seen;
  for (int v = 0; v <= 105; ++v) {
    auto p = Code128Pattern(v);
    ASSERT_EQ(p.size(), 6u);
    EXPECT_EQ((p[0] - '0') + (p[1] - '0') + (p[2] - '0') + (p[3] - '0') + (p[4] - '0') + (p[5] - '0'), 11) << v;
    EXPECT_EQ(((p[0] - '0') + (p[2] - '0') + (p[4] - '0')) % 2, 0) << v;
    EXPECT_TRUE(seen.insert(p).second) << v;
  }

  EXPECT_EQ(Code128BCheckValue(101), 102);
  EXPECT_EQ(Code128BCheckValue(0), 1);
  EXPECT_EQ(Code128BCheckValue(33), 34);
  for (auto [n, even] : std::vector<std::pair<int, bool>>{{0, true}, {2, true}, {-4, true}, {1, false}, {-3, false}})
    EXPECT_EQ(IsEven(n), even) << n;
}

std::string AsModules(const std::string& widths) {
  std::string m;
  for (size_t i = 0; i < widths.size(); ++i) m.append(static_cast<size_t>(widths[i] - '0'), i % 2 ? '0' : '1');
  return m;
}

TEST(Code128, SubsetBSymbols) {
  EXPECT_EQ(Code128BWidths("AB"), "211214111323131123411131" "2331112");
  EXPECT_EQ(Code128BWidths(""), "211214222122" "2331112");
  EXPECT_EQ(Code128BWidths("A"), "211214111323" + std::string(Code128Pattern(34)) + "2331112");
  // A character that subset B cannot carry gives no symbol rather than a blank.
  EXPECT_EQ(Code128BWidths("A\tB"), "");
  EXPECT_EQ(Code128BWidths("Caf\xE9"), "");

  if (!kextest::ToolInstalled("zint")) GTEST_FAIL() << "zint is missing: run scripts/install-deps.sh";
  std::string printable;
  for (char c = ' '; c <= '~'; ++c) printable += c;
  for (const std::string& text : {printable.substr(0, 48), printable.substr(48), std::string("Ab"),
                                  std::string("Hello, World! 0123")}) {
    auto theirs = kextest::ZintModules("CODE128B", text);
    ASSERT_TRUE(theirs) << text;
    EXPECT_EQ(AsModules(Code128BWidths(text)), *theirs) << text;
  }
}

TEST(Code128, AutomaticSubsets) {
  struct Case {
    std::string text;
    std::vector<int> symbols;  // start and data, check value apart
    int check;  // -1: not worked out by hand (the read-back test checks it)
  } cases[] = {
      {"12345678", {C, 12, 34, 56, 78}, 47},
      {"(01)12345678901231", {C, F1, 1, 12, 34, 56, 78, 90, 12, 31}, 74},
      {"(01)12345678901231(10)ABC",
       {C, F1, 1, 12, 34, 56, 78, 90, 12, 31, F1, 10, toA, V('A'), V('B'), V('C')}, 35},
      {"(10)123AB", {C, F1, 10, 12, toA, V('3'), V('A'), V('B')}, 65},
      {"12345AB", {C, 12, 34, toA, V('5'), V('A'), V('B')}, 14},
      {"Ab", {B, V('A'), V('b')}, 63},
      {"aB", {B, V('a'), toA, V('B')}, 61},
      {"AB CD", {A, V('A'), V('B'), V('C'), V('D')}, 41},
      {"ab-CD", {B, V('a'), V('b'), toA, V('C'), V('D')}, 100},
      {"(10)AB(21)CD",
       {C, F1, 10, toA, V('A'), V('B'), F1, toC, 21, toA, V('C'), V('D')}, 46},
      {"x(10)12", {B, V('x'), F1, toC, 10, 12}, 72},
      {"(01)1234(10)abc", {C, F1, 1, 12, 34, F1, 10, toB, V('a'), V('b'), V('c')}, 36},
      {"A1B", {A, V('A'), toC, toA, V('1'), V('B')}, 51},
      {"AB BC", {A, V('A'), V('B'), V('B'), V('C')}, 34},
      {"XY ABcd", {A, V('X'), V('Y'), V('A'), V('B'), toB, V('c'), V('d')}, 32},
      // A switch to the subset in force is left out (inside B it would be FNC 4).
      {"aBc", {B, V('a'), V('B'), V('c')}, -1},
      {"XYaBc", {B, V('X'), V('Y'), V('a'), V('B'), V('c')}, -1},
      // An odd digit left at the end goes into subset B.
      {"12345", {C, 12, 34, toB, V('5')}, -1},
      {"AB123", {A, V('A'), V('B'), toC, 12, toB, V('3')}, -1},
      // ")" only goes, so "(21)4" is the digits 214; they stay in subset B.
      {"(10)123(21)4", {C, F1, 10, 12, toB, V('3'), F1, V('2'), V('1'), V('4')}, -1},
      // FNC1 before the first letter or digit follows the start character.
      {"((12", {C, F1, F1, 12}, -1},
  };
  for (const auto& c : cases) {
    std::vector<int> values = Code128AutoValues(c.text);
    ASSERT_FALSE(values.empty()) << c.text;
    std::vector<int> symbols(values.begin(), values.end() - 1);
    EXPECT_EQ(symbols, c.symbols) << c.text;
    if (c.check >= 0) {
      EXPECT_EQ(values.back(), c.check) << c.text;
    }
  }
  EXPECT_EQ(Code128AutoValues("AB CD"), Code128AutoValues("ABCD"));
  EXPECT_TRUE(Code128AutoValues("").empty());
  EXPECT_TRUE(Code128AutoValues("(-)").empty());
  EXPECT_TRUE(Code128AutoValues("  ").empty());
}

// Whatever the text, the symbol reads back as its letters and digits, with
// FNC1 for every "(".
TEST(Code128, AutomaticSubsetsAlwaysReadBack) {
  std::mt19937 random(128);
  const std::string alphabet = "0123456789ABCXYZabcxyz  ()-.\xE9";
  for (int round = 0; round < 5000; ++round) {
    std::string text, expected;
    int length = static_cast<int>(random() % 24);
    for (int i = 0; i < length; ++i) {
      char c = alphabet[random() % alphabet.size()];
      text += c;
      if (c == '(') expected += '^';
      else if (std::isalnum(static_cast<unsigned char>(c)) && static_cast<unsigned char>(c) < 128) expected += c;
    }
    std::vector<int> values = Code128AutoValues(text);
    bool hasData = expected.find_first_not_of('^') != std::string::npos;
    if (!hasData) {
      EXPECT_TRUE(values.empty()) << text;
      continue;
    }
    EXPECT_EQ(Decode(values), expected) << "text: \"" << text << "\"";
  }
}

TEST(Code128, WidthPatternGeometry) {
  const std::string widths = Code128BWidths("AB");
  RecordingSurface s;
  // 57 modules of 15 twips plus one twip after each of the 31 elements.
  EXPECT_EQ(DrawWidthPattern(s, widths, 1000, 2000, 300, 15, 0), 1000 + 886);
  // Each bar covers its element whole, the twip after it included.
  auto bars = s.CallsOf(SurfaceCallKind::Bar);
  ASSERT_EQ(bars.size(), 16u);
  EXPECT_EQ(bars[0].x1, 1000);
  EXPECT_EQ(bars[0].x2, 1000 + 30 + 1);  // the start character's bar is two modules
  EXPECT_EQ(bars[0].y1, 2000);
  EXPECT_EQ(bars[0].y2, 2300);
  EXPECT_EQ(bars[1].x1, 1030 + 1 + 15 + 1);  // a one-module space between them
  EXPECT_EQ(bars.back().x2, 1000 + 886);

  s.Clear();
  EXPECT_EQ(DrawWidthPattern(s, widths, 1000, 2000, 300, 15, 90), 2000 - 886);
  bars = s.CallsOf(SurfaceCallKind::Bar);
  EXPECT_EQ(bars[0].x1, 1000);
  EXPECT_EQ(bars[0].x2, 1300);
  EXPECT_EQ(bars[0].y1, 2000);
  EXPECT_EQ(bars[0].y2, 2000 - 30 - 1);
  EXPECT_EQ(bars[1].y1, 2000 - 30 - 1 - 15 - 1);
  EXPECT_EQ(bars.back().y2, 2000 - 886);

  s.Clear();
  EXPECT_EQ(DrawWidthPattern(s, widths, 1000, 2000, 300, 15, 180), 2000 + 886);
  bars = s.CallsOf(SurfaceCallKind::Bar);
  EXPECT_EQ(bars[0].y2, 2031);
  EXPECT_EQ(bars[0].x2, 1300);

  s.Clear();
  EXPECT_EQ(DrawWidthPattern(s, widths, 1000, 2000, 300, 15, 45), 0);
  EXPECT_TRUE(s.calls.empty());

  // Characters other than 1 to 4 move nothing but still count as positions:
  // the "1" after the "x" is a bar.
  s.Clear();
  EXPECT_EQ(DrawWidthPattern(s, "2x1", 0, 0, 10, 10, 0), 20 + 1 + 10 + 1);
  ASSERT_EQ(s.CountOf(SurfaceCallKind::Bar), 2u);
}

TEST(Code128, SymbolHeightAndNothingForBadText) {
  RecordingSurface s;
  s.Font.size = 10;
  BarcodeFields fields;
  DrawCode128B(s, "AB", 0, 0, 15, fields, 1.0);
  ASSERT_FALSE(s.calls.empty());
  EXPECT_EQ(s.calls[0].y2, 250);  // the height of "A" in the font

  s.Clear();
  fields.BarHeight = 300;
  DrawCode128Auto(s, "(01)1234", 0, 0, 15, fields, 1.5);
  ASSERT_FALSE(s.calls.empty());
  EXPECT_EQ(s.calls[0].y2, 450);

  s.Clear();
  DrawCode128B(s, "tab\there", 0, 0, 15, fields, 1.0);
  DrawCode128Auto(s, "-- ()", 0, 0, 15, fields, 1.0);
  EXPECT_TRUE(s.calls.empty());
}

}  // namespace
}  // namespace kex
