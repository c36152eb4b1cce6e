#include <gtest/gtest.h>

#include "barcode/BarcodeDrawer.h"
#include "barcode/BarcodeRuns.h"

using namespace kex;

// Which runs a barcode kind carries: what its symbology can encode, and
// what it reads by its own rule (small letters in Code 39, an odd number of
// digits in Code 128 C, what the automatic Code 128 leaves out); never a
// text whose symbol would carry other data, nor one a scanner stops in
// (the start/stop character inside a Code 39 symbol).
TEST(BarcodeRuns, EachKindCarriesWhatItCanEncode) {
  struct Case {
    int16_t mode;
    const char* text;
    bool carries;
  } cases[] = {
      {kBarcodeCode39, "ABC-12 $/+%.", true},   {kBarcodeCode39, "lower", true},
      {kBarcodeCode39, "AB*CD", false},         {kBarcodeCode39, "A#B", false},
      {kBarcodeCode39, "#", false},             {kBarcodeCode39, "AT@HOME", false},
      {kBarcodeCode39, "caf\xE9", false},       {kBarcodeCode39, "tab\tx", false},
      {kBarcodeCode128B, " ~\x7F", true},       {kBarcodeCode128B, "caf\xE9 x", false},
      {kBarcodeCode128B, "tab\tx", false},      {kBarcodeCode128B, "\x1F", false},
      {kBarcodeEan128, "(01)12-34 ab", true},   {kBarcodeEan128, "--..", false},
      {kBarcodeEan128N, "((", false},           {kBarcodeEan128N, "x", true},
      {kBarcodeCode128C, "123", true},          {kBarcodeCode128C, "12a", false},
      {kBarcodeEan13, "400638133393", true},    {kBarcodeEan13, "4006381333932", true},
      {kBarcodeEan13, "40063813339", false},    {kBarcodeEan13, "40063813339A", false},
      {kBarcodeEan8, "96385074", true},         {kBarcodeEan8, "9638507", false},
      {kBarcodeCode32, "012345676", true},      {kBarcodeCode32, "1234567", false},
      {kBarcode25Interleaved, "1234", true},    {kBarcode25Interleaved, "123", false},
      {kBarcode25Barre, "123", true},           {kBarcode25Industrial, "12 3", false},
      {kBarcodeNone, "anything", true},         {kBarcodeCode128B, "", true},
  };
  for (const Case& c : cases) EXPECT_EQ(BarcodeCarries(c.mode, c.text), c.carries) << c.mode << " " << c.text;
}

// A check digit the symbology takes as written is checked: a wrong one is
// drawn, and the right one named; a symbology that computes its own, or a
// run it cannot carry, has none to name.
TEST(BarcodeRuns, AWrongCheckDigitIsToldWithTheRightOne) {
  struct Case {
    int16_t mode;
    const char* text;
    char right;  // 0: nothing to tell
  } cases[] = {
      {kBarcodeEan13, "4006381333931", 0},   {kBarcodeEan13, "4006381333932", '1'},
      {kBarcodeEan13, "0000000000000", 0},   {kBarcodeEan13, "9780306406157", 0},
      {kBarcodeEan13, "9780306406150", '7'}, {kBarcodeEan13, "400638133393", 0},
      {kBarcodeEan13, "40063813339X1", 0},   {kBarcodeEan8, "96385074", 0},
      {kBarcodeEan8, "96385070", '4'},       {kBarcodeEan8, "9638507", 0},
      {kBarcodeCode32, "012345676", 0},      {kBarcodeCode32, "012345670", '6'},
      {kBarcodeCode32, "123456788", 0},      {kBarcodeCode128C, "1234", 0},
      {kBarcode25Interleaved, "1234", 0},    {kBarcodeCode39, "4006381333932", 0},
      {kBarcodeEan13, "", 0},
  };
  for (const Case& c : cases) {
    const std::optional<char> right = BarcodeRightCheckDigit(c.mode, c.text);
    EXPECT_EQ(right.value_or(0), c.right) << c.mode << " " << c.text;
  }
}
