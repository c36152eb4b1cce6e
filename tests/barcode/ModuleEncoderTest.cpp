/*
 * Checks barcode encoding as text, along with the helpers for check digits, numeric text, system
 * separators and text replacement. EncodeBarcodeModules takes a symbology name and a text and
 * answers with one string, which holds either the symbol or an error marker, so the tests compare
 * whole strings, lengths or slices at fixed offsets. Expected values come from fixed tables, from
 * a second spelling of the same data, or from the zint program run as a child process.
 * AddEan13CheckDigit and IsNumericText edit their argument, so their loops pass a copy. The tests
 * share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <string>

#include "barcode/BarcodeTestSupport.h"
#include "barcode/Code39.h"
#include "barcode/ModuleEncoder.h"
#include "platform/Clock.h"

namespace kex {
namespace {

// ZintModules strips the light modules at the end along with the dump's padding, so a symbol of
// ours that ends in a space must lose them too before the two can be equal.
std::string WithoutTrailingLight(std::string s) {
  while (!s.empty() && s.back() == '0') s.pop_back();
  return s;
}

TEST(ModuleEncoder, PublishedExamples) {
  struct Case {
    const char* name;
    const char* text;
    // Most symbols are "1" for dark and "0" for light, but 128B gives element widths: digits for
    // bars, letters for spaces with A as 1, so start B 211214 reads 2A1B1D. Failures come back in
    // the same string: P with the offending byte in three decimal digits ("*" is 042), N for a
    // non-digit, L for a wrong length, D for an odd digit count. An unknown name gives an empty
    // string.
    const char* modules;
  } cases[] = {
      {"2/5BARRE", "1", "111011101011101010101110111010111"},
      {"2/5IND", "1", "10101110101010111011101"},
      {"2/5INT", "12", "1010111010001010111000111010"},
      {"2/5INT", "", "1010111010"},
      {"EAN8", "96385074",
       "1010001011010111101111010110111010101001110111001010001001011100101"},
      {"128B", "Ab", "2A1B1D1A1C2C1B1D2A1A1B2D2C3A1A2"},
      // Start B, check value 1, stop.
      {"128B", "", "2A1B1D2B2A2B2C3A1A2"},
      {"39", "a*", "/ERRORE=P:042/"},
      {"128B", "\t", "/ERRORE=P:009/"},
      {"39", "\xE9", "/ERRORE=P:233/"},
      {"2/5INT", "123", "/ERRORE=D/"},
      {"EAN13", "40063813339a", "/ERRORE=N/"},
      {"EAN13", "40063813339", "/ERRORE=L/"},
      {"EAN8", "9638507", "/ERRORE=L/"},
      {"32", "1234567", "/ERRORE=L/"},
      {"UPC/A", "036000291452", "/ERRORE=L/"},
      {"128C", "12a", "/ERRORE=N/"},
      {"EAN13", "-400638133393", "/ERRORE=N/"},
      {"2/5BARRE", "1.5", "/ERRORE=N/"},
      {"QR", "123", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(EncodeBarcodeModules(c.name, c.text), c.modules) << c.name << " " << c.text;
}

TEST(ModuleEncoder, LengthsAndCheckDigits) {
  // Module counts of every symbology: start, per character and stop.
  EXPECT_EQ(EncodeBarcodeModules("2/5BARRE", "1234").size(), 19u + 14 * 4);
  // A digit has two wide bars of three modules, three narrow bars and five one-module spaces: 6 +
  // 3 + 5 = 14.
  EXPECT_EQ(EncodeBarcodeModules("2/5IND", "1234").size(), 9u + 14 * 4);
  // Digits go in pairs, one in the bars and one in the spaces, each 2 * 3 + 3 = 9 modules wide,
  // hence 18 a pair.
  EXPECT_EQ(EncodeBarcodeModules("2/5INT", "123456").size(), 10u + 18 * 3);
  EXPECT_EQ(EncodeBarcodeModules("39", "AB-1").size(), 31u + 16 * 4);
  // The number 12345676 has the base-32 digits 0, 11, 24, 24, 10, 12, written 0CSSBD: six Code 39
  // characters, so 31 + 16 * 6 = 127.
  EXPECT_EQ(EncodeBarcodeModules("32", "012345676").size(), 127u);
  EXPECT_EQ(EncodeBarcodeModules("EAN13", "4006381333931").size(), 95u);
  // Start, 12, 34 and the check character take 11 modules each; the stop takes 13.
  EXPECT_EQ(EncodeBarcodeModules("128C", "1234").size(), 11u * 4 + 13);

  // Twelve digits get their check digit; thirteen are drawn as given.
  EXPECT_EQ(EncodeBarcodeModules("EAN13", "400638133393"),
            EncodeBarcodeModules("EAN13", "4006381333931"));
  EXPECT_NE(EncodeBarcodeModules("EAN13", "4006381333932"),
            EncodeBarcodeModules("EAN13", "4006381333931"));
  // The symbology name is matched without regard to case.
  EXPECT_EQ(EncodeBarcodeModules("ean13", "400638133393"),
            EncodeBarcodeModules("EAN13", "400638133393"));
  EXPECT_EQ(EncodeBarcodeModules("Ean13", "400638133393"),
            EncodeBarcodeModules("EAN13", "400638133393"));

  // The computed check digit is appended as text after the 95 modules, so the result cannot be
  // drawn as it stands. Here 3 * (0+6+0+2+1+5) + (3+0+0+9+4) = 58, which needs 2 to reach 60.
  std::string upc = EncodeBarcodeModules("UPC/A", "03600029145");
  ASSERT_EQ(upc.size(), 95u + 6);
  EXPECT_EQ(upc.substr(95), "/CD=2/");

  // "123" is padded to 0123: pairs 01 and 23, check (105 + 1 + 46) mod 103 = 49.
  EXPECT_EQ(EncodeBarcodeModules("128C", "123"), EncodeBarcodeModules("128C", "0123"));
  std::string c = EncodeBarcodeModules("128C", "123");
  EXPECT_EQ(c.substr(0, 11), "11010011100");   // START C
  // Offset 33 skips the start character and the pairs 01 and 23, 11 modules each.
  EXPECT_EQ(c.substr(33, 11), "11010001110");  // 49
  EXPECT_EQ(c.substr(44), "1100011101011");     // STOP
  EXPECT_EQ(EncodeBarcodeModules("128C", std::string(63, '7')),
            EncodeBarcodeModules("128C", "0" + std::string(63, '7')));

  // Code 32 is the Code 39 symbol of the number in base 32.
  EXPECT_EQ(EncodeBarcodeModules("32", "012345676"), EncodeBarcodeModules("39", "0CSSBD"));
  // Code39WidthSymbols has nothing for a small letter, so the encoder cannot rely on that lookup
  // to fold case.
  EXPECT_EQ(EncodeBarcodeModules("39", "ab"), EncodeBarcodeModules("39", "AB"));
}

// Weights alternate 1 and 3 from the left: 400638133393 sums to 20 + 3 * 23 = 89, so the digit is
// 1. With "x" as the last character the sum is 20 + 3 * 20 = 80, and the digit is 0.
TEST(ModuleEncoder, Ean13CheckDigit) {
  struct Case {
    std::string in;
    std::optional<std::string> out;
  } cases[] = {
      {"400638133393", "4006381333931"},
      {"590123412345", "5901234123457"},
      {"000000000000", "0000000000000"},
      {"4006381333932", "4006381333932"},  // thirteen: not verified
      {"12345", std::nullopt},
      {"40063813339x", "40063813339x0"},  // a non-digit counts 0
  };
  for (auto& c : cases) {
    std::string digits = c.in;
    EXPECT_EQ(AddEan13CheckDigit(digits), c.out) << c.in;
    // The argument itself receives the digit on success and stays untouched when the answer is
    // nullopt.
    EXPECT_EQ(digits, c.out.value_or(c.in));
  }
}

TEST(ModuleEncoder, Code39TablesAgree) {
  // The drawer's table and the encoder's width symbols are one table.
  const std::string data = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%";
  for (char c : data) {
    std::string_view draw = Code39DrawPattern(static_cast<unsigned char>(c));
    std::string widths = Code39WidthSymbols(static_cast<unsigned char>(c));
    ASSERT_EQ(draw.size(), 9u) << c;
    ASSERT_EQ(widths.size(), 9u) << c;
    int wide = 0;
    for (size_t i = 0; i < 9; ++i) {
      // In the drawer's table bars are 3 or 4 and spaces 1 or 2, the larger being wide; the
      // encoder writes bars as 1 or 3 and spaces as A or C.
      bool isWide = draw[i] == '4' || draw[i] == '2';
      wide += isWide;
      EXPECT_EQ(widths[i], i % 2 == 0 ? (isWide ? '3' : '1') : (isWide ? 'C' : 'A')) << c;
    }
    EXPECT_EQ(wide, 3) << c;
  }
  EXPECT_EQ(Code39DrawPattern('A'), "413132314");
  EXPECT_EQ(Code39DrawPattern('a'), "413132314");
  // This is the start/stop pattern of "*" with a narrow space added, hence ten elements instead of
  // nine.
  EXPECT_EQ(Code39DrawPattern('#'), "3231414131");
  EXPECT_EQ(Code39DrawPattern('*'), "323141413");
  EXPECT_EQ(Code39DrawPattern('@'), "");
  // Without width symbols for "*", the encoder refuses it as data, while the drawer's table does
  // hold its pattern.
  EXPECT_EQ(Code39WidthSymbols('*'), "");
  EXPECT_EQ(Code39WidthSymbols('a'), "");
}

// zint encodes the same symbologies; its modules must equal ours (for Code
// 39 and Code 32, whose wide bars zint draws two modules wide, the sequence
// of narrow and wide elements).
TEST(ModuleEncoder, AgreesWithZint) {
  if (!kextest::ToolInstalled("zint")) GTEST_FAIL() << "zint is missing: run scripts/install-deps.sh";
  // Every pair value once (zint takes at most 160 characters).
  std::string low128C, high128C;
  // The tens and units are written apart to keep the leading zero, as in 07; from 50 on, to_string
  // already gives two digits.
  for (int i = 0; i < 50; ++i) low128C += std::to_string(i / 10) + std::to_string(i % 10);
  for (int i = 50; i < 100; ++i) high128C += std::to_string(i);
  struct Case {
    const char* ours;
    std::string text;
    const char* zintType;
    // EAN and Code 32 data goes to zint without its check digit, so zint's own computation
    // confirms ours. EANX serves both EAN sizes, told apart by the number of digits.
    std::string zintData;
    bool ratioFree;
  } cases[] = {
      {"EAN13", "400638133393", "EANX", "400638133393", false},
      {"EAN13", "5901234123457", "EANX", "590123412345", false},
      {"EAN13", "0012345678905", "EANX", "001234567890", false},
      {"EAN8", "96385074", "EANX", "9638507", false},
      {"EAN8", "40170725", "EANX", "4017072", false},
      {"UPC/A", "03600029145", "UPCA", "03600029145", false},
      {"2/5BARRE", "0123456789", "C25IND", "0123456789", false},
      {"2/5IND", "0123456789", "C25IATA", "0123456789", false},
      {"2/5INT", "0123456789", "C25INTER", "0123456789", false},
      {"2/5INT", "9876543210", "C25INTER", "9876543210", false},
      {"128C", low128C, "CODE128", low128C, false},
      {"128C", high128C, "CODE128", high128C, false},
      {"128C", "12345", "CODE128", "012345", false},
      {"39", "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%", "CODE39",
       "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%", true},
      {"32", "012345676", "CODE32", "01234567", true},
      {"32", "999999992", "CODE32", "99999999", true},
  };
  for (const auto& c : cases) {
    std::string ours = EncodeBarcodeModules(c.ours, c.text);
    // Drops the "/CD=" text, which is no part of the symbol.
    if (std::string(c.ours) == "UPC/A") ours = ours.substr(0, 95);
    auto theirs = kextest::ZintModules(c.zintType, c.zintData);
    ASSERT_TRUE(theirs) << c.zintType << " " << c.zintData;
    if (c.ratioFree)
      EXPECT_EQ(kextest::NarrowWide(ours), kextest::NarrowWide(*theirs)) << c.ours << " " << c.text;
    else
      EXPECT_EQ(WithoutTrailingLight(ours), *theirs) << c.ours << " " << c.text;
  }
}

TEST(NumericText, SignSeparatorAndDecimals) {
  struct Case {
    std::string text;
    // Here sign 1 admits a leading minus, decimals limits the digits after the separator (1,25
    // fails with 1), and options 1 keeps a dot from being turned into the separator.
    int sign, decimals, options;
    char separator;
    // A 0 does not mean the text was left alone: "1." is refused but has already become "1,".
    int result;
    std::string after;
  } cases[] = {
      {"-5", 1, 0, 0, '.', 1, "-5"},
      {"5-", 1, 0, 0, '.', 0, "5-"},
      {"-5", 0, 0, 0, '.', 0, "-5"},
      {"-", 1, 0, 0, '.', 1, "-"},
      {"", 0, 0, 0, '.', 1, ""},
      {"1.5", 0, 1, 0, ',', 1, "1,5"},
      {"1.", 0, 1, 0, ',', 0, "1,"},
      {"1,5,0", 0, 1, 0, ',', 0, "1,5,0"},
      {"1,25", 0, 1, 0, ',', 0, "1,25"},
      {"1.5", 0, 1, 1, ',', 0, "1.5"},
      {"1,5", 0, 1, 1, ',', 1, "1,5"},
      {"1.5", 0, 0, 0, '.', 0, "1.5"},
      {"12a", 0, 0, 0, '.', 0, "12a"},
      {"007", 0, 0, 0, '.', 1, "007"},
  };
  for (auto& c : cases) {
    std::string t = c.text;
    EXPECT_EQ(IsNumericText(t, c.sign, c.decimals, c.options, c.separator), c.result) << c.text;
    EXPECT_EQ(t, c.after) << c.text;
  }
}

TEST(NumericText, SeparatorsOfTheSystem) {
  FixedClock clock({2024, 3, 5, 9, 7, 30, 2});
  EXPECT_EQ(LocaleSeparator("DATA", &clock), "/");
  EXPECT_EQ(LocaleSeparator("ORA", &clock), ":");
  EXPECT_EQ(LocaleSeparator("INT_DEC"), ".");  // tests run in the C locale
  // Unlike symbology names, these keys are case-sensitive, and an unknown one gives an empty
  // string.
  EXPECT_EQ(LocaleSeparator("int_dec"), "");
  EXPECT_EQ(LocaleSeparator("OTHER", &clock), "");
}

// In the last argument, 0 replaces the first match and 1 all of them, both ignoring case; with 2,
// "a" no longer matches "A".
TEST(ReplaceTextTest, CaseAndCount) {
  EXPECT_EQ(ReplaceText("a0b0", "0", "A", 1), "aAbA");
  EXPECT_EQ(ReplaceText("a0b0", "0", "A", 0), "aAb0");
  EXPECT_EQ(ReplaceText("xAx", "a", "-", 0), "x-x");
  EXPECT_EQ(ReplaceText("xAx", "a", "-", 2), "xAx");
  EXPECT_EQ(ReplaceText("aaa", "a", "aa", 1), "aaaaaa");  // a replacement is not searched again
  // An empty search text leaves the input unchanged.
  EXPECT_EQ(ReplaceText("abc", "", "x", 1), "abc");
  EXPECT_EQ(ReplaceText("abab", "AB", "", 1), "");
}

}  // namespace
}  // namespace kex
