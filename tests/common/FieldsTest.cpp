/*
 * Checks the helpers that cut text into fields, count fields and file lines, change letter case
 * and read hexadecimal numbers. Fields are numbered from 1 throughout. The splitting functions
 * fill a fixed set of slots that the caller can use again, whereas NthField and LastField return a
 * single piece.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "common/Fields.h"
#include "support/TestSupport.h"

using namespace kex;

TEST(SplitIntoFields, EmptyFieldsAreKept) {
  SplitSlots s;
  SplitIntoFields("a,,b", ",", s);
  EXPECT_EQ(s.count, 3);
  EXPECT_EQ(s[1], "a");
  EXPECT_EQ(s[2], "");
  EXPECT_EQ(s[3], "b");
  SplitIntoFields("a,", ",", s);
  EXPECT_EQ(s.count, 2);
  EXPECT_EQ(s[2], "");
  SplitIntoFields("", ",", s);
  EXPECT_EQ(s.count, 1);
  SplitIntoFields("a,b", ",,", s);  // a delimiter of two characters never matches
  EXPECT_EQ(s.count, 1);
  EXPECT_EQ(s[1], "a,b");
}

// The second split is shorter, so slots 3 and 4 must be emptied or they would still hold "3" and
// "4".
TEST(SplitIntoFields, SecondSplitLeavesNoStaleSlots) {
  SplitSlots s;
  SplitIntoFields("1|2|3|4", "|", s);
  SplitIntoFields("x|y", "|", s);
  EXPECT_EQ(s.count, 2);
  EXPECT_EQ(s[3], "");
  EXPECT_EQ(s[4], "");
}

// 199 commas make 200 fields, which just fit. One more throws, but only after the first 200 slots
// are filled and the count has reached 201.
TEST(SplitIntoFields, TwoHundredFieldsFitAndMoreFail) {
  SplitSlots s;
  std::string text(199, ',');
  SplitIntoFields(text, ",", s);
  EXPECT_EQ(s.count, 200);
  std::string over = "f";
  for (int i = 2; i <= 201; ++i) over += "," + std::to_string(i);
  EXPECT_THROW(SplitIntoFields(over, ",", s), std::out_of_range);
  EXPECT_EQ(s[200], "200");
  EXPECT_EQ(s.count, 201);  // field 201 was the last one
  WideSplitSlots w;
  std::string wide(2999, ';');
  SplitIntoWideFields(wide, ";", w);
  EXPECT_EQ(w.count, 3000);
  EXPECT_THROW(SplitIntoWideFields(wide + ";;", ";", w), std::out_of_range);
}

// A delimiter of several characters works here, unlike in SplitIntoFields. A field past the end is
// empty, but field 0 throws.
TEST(NthField, Table) {
  EXPECT_EQ(NthField("a||b||c", 2, "||"), "b");
  EXPECT_EQ(NthField("a|b", 2, "||"), "");
  EXPECT_EQ(NthField("abc", 1, ","), "abc");
  EXPECT_EQ(NthField("abc", 2, ","), "");
  EXPECT_EQ(NthField("", 1, ","), "");
  EXPECT_EQ(NthField("abc", 1, ""), "abc");
  EXPECT_EQ(NthField("a,b,", 3, ","), "");
  EXPECT_THROW(NthField("a", 0, ","), std::out_of_range);
}

TEST(LastFieldAndCountFields, Table) {
  EXPECT_EQ(LastField("C:\\Reports\\a.kex", "\\"), "a.kex");
  EXPECT_EQ(LastField("C:\\Reports\\", "\\"), "");
  EXPECT_EQ(LastField("plain", "/"), "plain");
  EXPECT_EQ(CountFields("   ", "."), 0);
  EXPECT_EQ(CountFields("www.example.com", "."), 3);
  EXPECT_EQ(CountFields(" a b ", ""), 2);
}

TEST(ProperCase, OnlyBlankAndDotStartWords) {
  EXPECT_EQ(ProperCase("a.b c-d"), "A.B C-d");
  EXPECT_EQ(ProperCase("HELLO WORLD"), "Hello World");
  EXPECT_EQ(ProperCase(""), "");
}

// An empty file gives -1, just like a missing one or a folder. A last line without a line end
// still counts.
TEST(CountFileLines, Table) {
  kextest::TempDir dir;
  struct Case {
    const char* content;
    int64_t lines;
  } cases[] = {{"\r\n", 1}, {"", -1}, {"a\r\nb", 2}, {"a\nb\n", 2}, {"a\rb\rc\r", 3}};
  for (const auto& c : cases) {
    kextest::WriteFile(dir / "f.txt", c.content);
    EXPECT_EQ(CountFileLines(dir / "f.txt"), c.lines) << c.content;
  }
  EXPECT_EQ(CountFileLines(dir / "missing"), -1);
  EXPECT_EQ(CountFileLines(dir.path()), -1);
}

// The argument is trimmed and upper-cased in place, so the calls need variables. Of the ten digits
// in "1FFFFFFFFF" the leading 1 is dropped, leaving nine F digits, which is 68719476735.
TEST(HexToNumber, TrimsUppercasesAndReadsTheLastNineDigits) {
  for (const char* t : {"ff", "FF", " 0ff "}) {
    std::string s = t;
    EXPECT_EQ(HexToNumber(s), 255) << t;
  }
  std::string s = " ab ";
  HexToNumber(s);
  EXPECT_EQ(s, "AB");
  std::string eighty = "80", empty, big = "1FFFFFFFFF";
  EXPECT_EQ(HexToNumber(eighty), 128);
  EXPECT_EQ(HexToNumber(empty), 0);
  EXPECT_EQ(HexToNumber(big), 68719476735);
}
