/*
 * Runs FormatWithMask over texts and masks and compares its optional output with fixed results.
 * Rows of text, mask and expected output go through one parameterized body, which calls the
 * two-argument overload; the plain tests below it cover what a row can't hold. Those are regional
 * forms with a clock and code page, the process locale, inputs that give no result, very long
 * outputs and random masks. Text that can't be read as a number or date still counts as a result,
 * so an empty optional is kept for values out of range.
 */
#include "interp/FormatMask.h"

#include <gtest/gtest.h>

#include <clocale>
#include <random>
#include <string>
#include <vector>

#include "support/CyrillicFormsClock.h"

namespace kex {
namespace {

// Holds plain pointers, so rows must be built from string literals, which outlive the copies gtest
// keeps.
struct MaskCase {
  const char* text;
  const char* mask;
  const char* expected;
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of MaskCase;
// without it a failing row would be printed as raw bytes. The expected text is left out because
// EXPECT_EQ prints it.
void PrintTo(const MaskCase& c, std::ostream* os) { *os << '"' << c.text << "\" with \"" << c.mask << '"'; }

class FormatMaskTable : public ::testing::TestWithParam<MaskCase> {};

TEST_P(FormatMaskTable, Formats) {
  const MaskCase& c = GetParam();
  auto result = FormatWithMask(c.text, c.mask);
  // Ends the row here when there is no result, as the next line dereferences the optional.
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(*result, c.expected);
}

// Digits fill the places from the right, and literals stay even when their places are empty:
// 5551234 in "(###) ###-####" leaves "()" in front. A comma right after the last whole-number
// place divides by 1000, so 1234567 with "#,##0," is 1234.567 and shows as 1,235. Commas after the
// decimals are plain text, as in "0.0,,".
INSTANTIATE_TEST_SUITE_P(Numbers, FormatMaskTable, ::testing::Values(
    MaskCase{"1234.567", "0.00", "1234.57"},
    MaskCase{"1234.567", "#,##0.00", "1,234.57"},
    MaskCase{"1234567", "#,##0", "1,234,567"},
    MaskCase{"5", "0,000", "0,005"},
    MaskCase{"12.3", "000.000", "012.300"},
    MaskCase{"0.5", "#.##", ".5"},
    MaskCase{"5", "#.##", "5."},
    MaskCase{"0", "##", ""},
    MaskCase{"0", "#,##0", "0"},
    MaskCase{" 42 ", "000", "042"},
    MaskCase{"+7", "0.0", "7.0"},
    MaskCase{".5", "0.00", "0.50"},
    MaskCase{"1e3", "#,##0", "1,000"},
    MaskCase{"123456789", "000-00-0000", "123-45-6789"},
    MaskCase{"5551234", "(###) ###-####", "() 555-1234"},
    MaskCase{"0.256", "0%", "26%"},
    MaskCase{"0.256", "0.0%", "25.6%"},
    MaskCase{"1234567", "#,##0,", "1,235"},
    MaskCase{"1234567890", "0,,.0", "1234.6"},
    MaskCase{"1234567890", "0.0,,", "1234567890.0,,"},
    MaskCase{"1234567", "0,\\K", "1235K"},
    MaskCase{"12", "0 \"units\"", "12 units"},
    MaskCase{"12", "0 days", "12 days"},
    MaskCase{"1.5", "0.####################", "1.5"}));

// Halves round away from zero on the decimal digits as written: 1.005 gives 1.01 although the
// nearest double lies just below it. Rounding happens once: 0.045 to one place is 0.0, while going
// through 0.05 would give 0.1.
INSTANTIATE_TEST_SUITE_P(Rounding, FormatMaskTable, ::testing::Values(
    MaskCase{"2.5", "0", "3"},
    MaskCase{"3.5", "0", "4"},
    MaskCase{"-2.5", "0", "-3"},
    MaskCase{"0.125", "0.00", "0.13"},
    MaskCase{"1.005", "0.00", "1.01"},
    MaskCase{"0.045", "0.0", "0.0"},
    MaskCase{"0.05", "0.0", "0.1"},
    MaskCase{"999.995", "0.00", "1000.00"},
    MaskCase{"0.4", "#", ""},
    MaskCase{"0.00001", "0.00", "0.00"}));

// Sections run positive, negative, zero, blank text, and a fifth is ignored. A filled negative
// section supplies its own sign, so -5 with "0;(0)" is (5); an empty one falls back to the first
// section with a minus. The minus goes before leading literals, and it is dropped when the rounded
// value is zero, as with -0.004 in "0.00".
INSTANTIATE_TEST_SUITE_P(NegativesAndSections, FormatMaskTable, ::testing::Values(
    MaskCase{"-1234.5", "#,##0.00", "-1,234.50"},
    MaskCase{"-5", "$0", "-$5"},
    MaskCase{"-0.004", "0.00", "0.00"},
    MaskCase{"-0", "0.0", "0.0"},
    MaskCase{"5", "0;(0)", "5"},
    MaskCase{"-5", "0;(0)", "(5)"},
    MaskCase{"0", "0;(0);\"zero\"", "zero"},
    MaskCase{"-5", "0;;\"zero\"", "-5"},
    MaskCase{"0", "0.00;(0.00);", "0.00"},
    MaskCase{"0", "0;0;\\-", "-"},
    MaskCase{"", "0;0;0;\"n/a\"", "n/a"},
    MaskCase{"   ", "0;0;0;-", "-"},
    MaskCase{"7", "0;0;0;-;more", "7"}));

// The whole-number places set the size of the mantissa: "00.0E+0" turns 12345 into 12.3E+3. When
// rounding carries, the exponent moves too: 99999 would be 10.00E+04 and becomes 1.00E+05. "E-"
// writes a sign for negative exponents only, and an E with no digit place before it is a literal.
INSTANTIATE_TEST_SUITE_P(Scientific, FormatMaskTable, ::testing::Values(
    MaskCase{"12345", "0.00E+00", "1.23E+04"},
    MaskCase{"0.00012345", "0.00E+00", "1.23E-04"},
    MaskCase{"12345", "0.00e-00", "1.23e04"},
    MaskCase{"0.00012345", "0.0E-0", "1.2E-4"},
    MaskCase{"0", "0.00E+00", "0.00E+00"},
    MaskCase{"99999", "0.00E+00", "1.00E+05"},
    MaskCase{"12345", "00.0E+0", "12.3E+3"},
    MaskCase{"-12345", "0.0E+00", "-1.2E+04"},
    MaskCase{"12345", "E+0", "E+12345"}));

// Text that reads as neither number nor date comes back unchanged, spaces included. That covers
// grouped digits such as 1,234, impossible dates such as 31/02/2024 and dates with a two-digit
// year.
INSTANTIATE_TEST_SUITE_P(NotNumbers, FormatMaskTable, ::testing::Values(
    MaskCase{"", "0.00", ""},
    MaskCase{"  ", "0.00", "  "},
    MaskCase{"abc", "0.00", "abc"},
    MaskCase{"1,234", "0.00", "1,234"},
    MaskCase{"12abc", "0", "12abc"},
    MaskCase{"1 2", "0", "1 2"},
    MaskCase{"1e", "0", "1e"},
    MaskCase{"abc", "", "abc"},
    MaskCase{"abc", "dd/mm/yyyy", "abc"},
    MaskCase{"31/02/2024", "dd/mm/yyyy", "31/02/2024"},
    MaskCase{"2024-13-01", "yyyy", "2024-13-01"},
    MaskCase{"25:00", "hh", "25:00"},
    MaskCase{"5/1/24", "yyyy", "5/1/24"}));

// Names match in either case. The two-word forms such as Yes/No test for zero, so -2 is Yes, and
// Percent multiplies by 100, so 0.125 becomes 12.50%.
INSTANTIATE_TEST_SUITE_P(NamedFormats, FormatMaskTable, ::testing::Values(
    MaskCase{"1234.5", "Currency", "$1,234.50"},
    MaskCase{"-1234.5", "Currency", "($1,234.50)"},
    MaskCase{"3", "Fixed", "3.00"},
    MaskCase{"-0.5", "fixed", "-0.50"},
    MaskCase{"1234.5", "Standard", "1,234.50"},
    MaskCase{"0.125", "Percent", "12.50%"},
    MaskCase{"12345", "Scientific", "1.23E+04"},
    MaskCase{"0", "Yes/No", "No"},
    MaskCase{"-2", "yes/no", "Yes"},
    MaskCase{"1", "True/False", "True"},
    MaskCase{"0", "On/Off", "Off"},
    MaskCase{"1234.5", "General Number", "1234.5"},
    MaskCase{"1e20", "General Number", "1E+20"},
    MaskCase{"abc", "Fixed", "abc"},
    MaskCase{"2024-01-05 17:30", "General Date", "05/01/2024 17:30:00"},
    MaskCase{"2024-01-05", "Long Date", "Friday, 5 January 2024"},
    MaskCase{"2024-01-05 17:30", "Medium Date", "05-Jan-24"},
    MaskCase{"2024-01-05", "Short Date", "05/01/2024"},
    MaskCase{"2024-01-05 17:30", "Long Time", "17:30:00"},
    MaskCase{"2024-01-05 17:30", "Medium Time", "05:30 PM"},
    MaskCase{"2024-01-05 17:30", "Short Time", "17:30"}));

// Dates and numbers convert both ways through a day count in which 0 is 30/12/1899. The fraction
// is the time of day whatever the sign: -1.25 is one day back, 29/12/1899, plus a quarter day,
// 06:00. Slashed dates are read day first.
INSTANTIATE_TEST_SUITE_P(Dates, FormatMaskTable, ::testing::Values(
    MaskCase{"05/01/2024", "yyyy-mm-dd", "2024-01-05"},
    MaskCase{" 5/1/2024 ", "dd/mm/yyyy", "05/01/2024"},
    MaskCase{"2024-01-05", "d/m/yy", "5/1/24"},
    MaskCase{"2024-01-05", "ddd dddd", "Fri Friday"},
    MaskCase{"2024-01-05", "mmm mmmm", "Jan January"},
    MaskCase{"2024-01-05", "DD/MM/YYYY", "05/01/2024"},
    MaskCase{"2024-01-05", "ddddd", "05/01/2024"},
    MaskCase{"2024-01-05", "dddddd", "Friday, 5 January 2024"},
    MaskCase{"2024-08-15", "q", "3"},
    MaskCase{"2024-01-05", ">mmm", "JAN"},
    MaskCase{"2024-01-05", "\"Day\" d", "Day 5"},
    MaskCase{"2024-01-05", "\\d d", "d 5"},
    MaskCase{"45296", "dd/mm/yyyy", "05/01/2024"},
    MaskCase{"45296.5", "dd/mm/yyyy hh:nn", "05/01/2024 12:00"},
    MaskCase{"0", "dd/mm/yyyy", "30/12/1899"},
    MaskCase{"-1.25", "dd/mm/yyyy hh:nn", "29/12/1899 06:00"},
    MaskCase{"29/12/1899 06:00", "0.00", "-1.25"},
    MaskCase{"05/01/2024", "0", "45296"},
    MaskCase{"05/01/2024 12:00", "0.0", "45296.5"},
    MaskCase{"01/01/0100", "yyyy-mm-dd", "0100-01-01"},
    MaskCase{"31/12/9999 23:59:59", "yyyy-mm-dd hh:nn:ss", "9999-12-31 23:59:59"}));

// Weeks start on Sunday and week 1 holds 1 January.
INSTANTIATE_TEST_SUITE_P(Weeks, FormatMaskTable, ::testing::Values(
    MaskCase{"2024-01-05", "w ww", "6 1"},
    MaskCase{"2024-01-06", "ww", "1"},
    MaskCase{"2024-01-07", "w ww", "1 2"},
    MaskCase{"2023-01-01", "w ww", "1 1"},
    MaskCase{"2022-12-31", "ww", "53"},
    MaskCase{"2024-12-31", "ww y", "53 366"},
    MaskCase{"2000-02-29", "y w", "60 3"},
    MaskCase{"01/01/1800", "dddd ww", "Wednesday 1"}));

// "mm" means minutes after an hour and the month elsewhere, so "mm hh:mm" gives 03 10:20 for 10:20
// on 5 March. "c" shows only the parts the text has. 0.99999999 is under a millisecond short of
// midnight, so rounding to seconds must carry into the next day.
INSTANTIATE_TEST_SUITE_P(Times, FormatMaskTable, ::testing::Values(
    MaskCase{"2024-01-05 14:05:09", "hh:mm:ss", "14:05:09"},
    MaskCase{"2024-01-05 14:05:09", "h:n:s AM/PM", "2:5:9 PM"},
    MaskCase{"09:30", "hh:nn am/pm", "09:30 am"},
    MaskCase{"00:15", "h:nn a/p", "12:15 a"},
    MaskCase{"12:00", "h AMPM", "12 PM"},
    MaskCase{"2024-01-05 14:05:09", "ttttt", "14:05:09"},
    MaskCase{"2024-01-05T14:05", "c", "05/01/2024 14:05:00"},
    MaskCase{"2024-01-05", "c", "05/01/2024"},
    MaskCase{"14:05", "c", "14:05:00"},
    MaskCase{"2024-03-05 10:20", "mm hh:mm", "03 10:20"},
    MaskCase{"0.99999999", "dd/mm/yyyy hh:nn:ss", "31/12/1899 00:00:00"}));

// "@" pads with a space and "&" with nothing. Places fill from the right unless the mask has "!".
// Surplus text is kept: with "!@@@-" the rest of abcdef follows the last place, ahead of the dash.
INSTANTIATE_TEST_SUITE_P(Texts, FormatMaskTable, ::testing::Values(
    MaskCase{"abc", "@@@@@", "  abc"},
    MaskCase{"abc", "!@@@@@", "abc  "},
    MaskCase{"abc", "&&&&&", "abc"},
    MaskCase{"abcdef", "@@@", "abcdef"},
    MaskCase{"abcdef", "!@@@-", "abcdef-"},
    MaskCase{"5551234", "@@@-@@@@", "555-1234"},
    MaskCase{"42", "@@@@", "  42"},
    MaskCase{"  ab", "@@@@@", "   ab"},
    MaskCase{"Hello", ">", "HELLO"},
    MaskCase{"Hello", "<@@@@@@", " hello"},
    MaskCase{"", "@;\"none\"", "none"},
    MaskCase{"  ", "@;\"none\"", "none"},
    MaskCase{"abc", "\"x: \"", "x: abc"}));

// The whole-date and whole-time forms are the user's, written in the run's
// code page; the other date texts stay as they were.
TEST(FormatMask, RegionalFormsInTheCodePageOfTheRun) {
  const kextest::CyrillicFormsClock forms;
  struct Case {
    const char* text;
    const char* mask;
    int codePage;
    std::string expected;
  };
  // Code page 1252 lacks the four Cyrillic letters of the long date, so each becomes "?". In these
  // literals the space after a hex escape also ends it; a digit or a letter from A to F there
  // would be read as part of the escape.
  const std::vector<Case> cases = {
      {"2024-01-05", "Short Date", 1251, "5.1.2024"},
      {"2024-01-05", "Long Date", 1251, "\xC4\xE0\xF2\xE0 5.1.2024"},
      {"2024-01-05", "Long Date", 1252, "???? 5.1.2024"},
      {"17:30:05", "Long Time", 1251, "17 \xF7 30:05"},
      {"2024-01-05 17:30", "General Date", 1251, "5.1.2024 17 \xF7 30:00"},
      {"2024-01-05", "ddddd", 1251, "5.1.2024"},
      {"2024-01-05", ">dddddd", 1251, "\xC4\xC0\xD2\xC0 5.1.2024"},
      {"2024-01-05", "dddd ttttt", 1251, "Friday 0 \xF7 00:00"},
      {"2024-01-05", "Medium Date", 1251, "05-Jan-24"},
      {"\xE0\xF7\xFF", ">", 1251, "\xC0\xD7\xDF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " with " + c.mask);
    // An empty optional compares unequal to any string, so a missing result fails here without a
    // separate check.
    EXPECT_EQ(FormatWithMask(c.text, c.mask, forms, c.codePage), c.expected);
  }
}

// A desktop session may write "," for the point; masks keep their ".".
TEST(FormatMask, TheSameInEveryLocale) {
  // The locale is process-wide. The destructor restores "C" even when the assertion below leaves
  // the test early; otherwise later tests would run under German rules.
  struct LocaleGuard {
    ~LocaleGuard() { std::setlocale(LC_ALL, "C"); }
  } guard;
  ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "install-deps installs locales-all";
  EXPECT_EQ(FormatWithMask("1234.5", "0.00E+00"), "1.23E+03");
  EXPECT_EQ(FormatWithMask("1234.5678", "#,##0.00"), "1,234.57");
  EXPECT_EQ(FormatWithMask("0.5", "0%"), "50%");
}

TEST(FormatMask, FailsWhereNoDateOrNumberCanBeShown) {
  // The last day that can be shown is 2958465, 31/12/9999.
  EXPECT_FALSE(FormatWithMask("10000000", "dd/mm/yyyy"));
  // The first day is -657434, 1 January 100.
  EXPECT_FALSE(FormatWithMask("-700000", "yyyy"));
  // Within the last day as a number, but rounding to whole seconds carries it past 31/12/9999.
  EXPECT_FALSE(FormatWithMask("2958465.99999999", "yyyy"));
  EXPECT_FALSE(FormatWithMask("1e400", "0"));
  // 1e308 fits a double, but the percent sign multiplies it by 100, beyond the limit of about
  // 1.8e308.
  EXPECT_FALSE(FormatWithMask("1e308", "0%"));
}

TEST(FormatMask, LongOutputsStayWhole) {
  auto big = FormatWithMask("1e308", "0");
  ASSERT_TRUE(big);
  // A 1 followed by 308 digits.
  EXPECT_EQ(big->size(), 309u);
  EXPECT_EQ(big->substr(0, 3), "100");

  std::string mask = "0." + std::string(2000, '0');
  auto wide = FormatWithMask("1.5", mask);
  ASSERT_TRUE(wide);
  // "0." and 2000 decimals, the length of the mask itself.
  EXPECT_EQ(wide->size(), 2002u);
  EXPECT_EQ(wide->substr(0, 4), "1.50");
}

// Any mask on any text ends, without reading or writing out of bounds and
// without an output out of proportion to its inputs.
TEST(FormatMask, RandomMasksNeverFailLoudly) {
  // Mixes number, date, text and section characters with quotes and backslashes, so unclosed
  // quotes and a backslash at the end of a mask turn up as well.
  const std::string alphabet = "0#.,%Ee+-;@&<>!dwmqyhnsctaAPp/:\\\" x";
  const char* texts[] = {"", "   ", "0", "-1", "1234.5678", "-0.0001", "1e300", "abc", "05/01/2024",
                         "2024-02-29 23:59:59", "12:30", "45296.75", "-657434", "2958465"};
  const std::string textAlphabet = "0123456789.-+eE:/ Tx";
  // The standard fixes the output of mt19937 for a given seed, and plain remainders are used
  // below, so a failing mask comes back on each run. Adding or reordering draws changes all the
  // masks that follow.
  std::mt19937 random(12345);
  auto check = [](const std::string& text, const std::string& mask) {
    auto result = FormatWithMask(text, mask);
    if (result) {
      // An empty result is accepted; only the length of a real one is bounded. The constant 400
      // leaves room for long numbers under a short mask: 1e300 with "0" needs 301 characters, and
      // the limit there is 40 * 2 + 5 + 400 = 485.
      EXPECT_LT(result->size(), 40 * (mask.size() + 1) + text.size() + 400) << mask << " / " << text;
    }
  };
  // Masks have 0 to 23 characters and random texts 0 to 19, so empty ones occur too. Each mask
  // meets the 14 fixed samples and one random text.
  for (int round = 0; round < 5000; ++round) {
    std::string mask, text;
    size_t length = random() % 24;
    for (size_t i = 0; i < length; ++i) mask += alphabet[random() % alphabet.size()];
    length = random() % 20;
    for (size_t i = 0; i < length; ++i) text += textAlphabet[random() % textAlphabet.size()];
    for (const char* sample : texts) check(sample, mask);
    check(text, mask);
  }
}

}  // namespace
}  // namespace kex
