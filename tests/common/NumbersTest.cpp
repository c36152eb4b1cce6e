/*
 * Checks the reading of numbers from text, their writing, rounding and the packing of colours.
 * NumberFromText is lenient: it takes the number that leads the text and gives 0 where there is
 * none. The whole and plain readers answer std::nullopt unless the entire text is a number.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "common/Numbers.h"

using namespace kex;

TEST(NumberFromText, ReadsTheLeadingNumber) {
  // Blanks, tabs and line ends are skipped even between digits, so "1 2" is 12. "d" marks an
  // exponent as "e" does (2d2 is 200), and an exponent without digits is ignored.
  struct Case {
    const char* text;
    double value;
  } cases[] = {
      {"", 0},          {"abc", 0},        {"42", 42},         {"  42abc", 42},
      {"-3.5", -3.5},   {"+7", 7},         {"1 2", 12},        {"\t1\n5", 15},
      {"1.5.6", 1.5},   {"2E3", 2000},     {"2d2", 200},       {"1e", 1},
      {"&HFF", 255},    {"&h1f", 31},      {"&O17", 15},       {"&HZZ", 0},
      {"12,5", 12},     {".5", 0.5},       {"-", 0},           {"1e-2x", 0.01},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(NumberFromText(c.text), c.value) << c.text;
}

TEST(NumberFromText, SurvivesHugeInput) {
  std::string digits(5000, '9');
  EXPECT_GT(NumberFromText(digits), 1e300);
  EXPECT_GT(NumberFromText("1e99999"), 1e300);
}

TEST(NumberFromText, BeyondWhatANumberHoldsIsTheLargestOrZero) {
  EXPECT_GT(NumberFromText("1" + std::string(400, '0') + "e-5"), 1e300);
  EXPECT_EQ(NumberFromText("0." + std::string(400, '0') + "1"), 0);
  // The digits alone mean 1e-401, too small for a double, but with e300 the result is 1e-101. The
  // exponent must therefore be applied before anything is rounded to zero.
  EXPECT_DOUBLE_EQ(NumberFromText("0." + std::string(400, '0') + "1e300"), 1e-101);
  EXPECT_EQ(NumberFromText("1e-99999"), 0);
  EXPECT_LT(NumberFromText("-1e99999"), -1e300);
}

// A desktop session runs the programs in the user's locale, which may write
// "," for the decimal point; report numbers keep theirs.
TEST(Numbers, ReadAndWrittenTheSameInEveryLocale) {
  // The locale belongs to the whole process. The destructor restores it even when the ASSERT below
  // returns early, so later tests are not run with a decimal comma.
  struct LocaleGuard {
    ~LocaleGuard() { std::setlocale(LC_ALL, "C"); }
  } guard;
  ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "install-deps installs locales-all";
  EXPECT_DOUBLE_EQ(NumberFromText("1.5"), 1.5);
  EXPECT_DOUBLE_EQ(NumberFromText("-2.25e1x"), -22.5);
  EXPECT_EQ(NumberToText(1.5), "1.5");
  EXPECT_EQ(NumberToText(0.1), "0.1");
  EXPECT_EQ(NumberWithDigits(1.0 / 3, 7), "0.3333333");
  EXPECT_EQ(NumberWithDigits(1e20, 7), "1e+20");
}

TEST(RoundHalfEven, HalvesGoToTheEvenNeighbour) {
  EXPECT_EQ(RoundHalfEven(2.5), 2);
  EXPECT_EQ(RoundHalfEven(3.5), 4);
  EXPECT_EQ(RoundHalfEven(-2.5), -2);
  EXPECT_EQ(RoundHalfEven(2.6), 3);
  // A value beyond int64_t is held at 9.2e18, because converting it directly would be undefined
  // behaviour.
  EXPECT_EQ(RoundHalfEven(1e300), static_cast<int64_t>(9.2e18));
}

TEST(WholeNumberFromText, AcceptsOnlyAWholeNumberText) {
  EXPECT_EQ(WholeNumberFromText(" 12 "), 12);
  // The text must be a number throughout, but the number need not be whole: "2.5" gives 2 while
  // "12abc" is refused.
  EXPECT_EQ(WholeNumberFromText("2.5"), 2);
  EXPECT_EQ(WholeNumberFromText("&H10"), 16);
  EXPECT_EQ(WholeNumberFromText("12abc"), std::nullopt);
  EXPECT_EQ(WholeNumberFromText(""), std::nullopt);
  EXPECT_EQ(Whole32FromText("99999999999"), 2147483647);
}

TEST(PlainNumberFromText, AcceptsOnlyAPlainDecimalNumber) {
  EXPECT_EQ(PlainNumberFromText(" \t-1.5e2 "), -150);
  EXPECT_EQ(PlainNumberFromText(".5"), 0.5);
  EXPECT_EQ(PlainNumberFromText("7."), 7);
  EXPECT_EQ(PlainNumberFromText("1e999"), NumberFromText("1e999"));
  for (const char* no : {"", " ", "+", ".", "1e", "1e+", "&H10", "1,5", "12abc", "1 2", "1.2.3"})
    EXPECT_EQ(PlainNumberFromText(no), std::nullopt) << no;
}

TEST(RGB, ComponentsAbove255CountAs255) {
  // Red is the lowest byte and blue the third, so 145 blue is 145 * 65536 = 9502720.
  EXPECT_EQ(RGB(0, 0, 145), 145 * 65536);
  EXPECT_EQ(RGB(255, 255, 255), 16777215);
  EXPECT_EQ(RGB(300, 1, 0), 255 + 256);
}
