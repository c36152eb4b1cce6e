// Marks made with the window's tools and saved as the window saves at exit,
// under delimiters and spacings where their plain form would be misread:
// every mark comes back where it was drawn, letter for letter, and one the
// report's delimiters leave no way to write is named while the others are
// saved.
#include <gtest/gtest.h>

#include "annot/MarksRoundTrip.h"

using kextest::NewMark;

namespace {

// Two pages of text lines under `open` and `close` (as the settings write
// them) and `spacing`.
std::string Report(const std::string& open, const std::string& close, int spacing = 240) {
  const char o = open[0], c = close[0];
  std::string r = "OPEN=" + open + "\r\nCLOSE=" + close + "\r\nPAGELENGTH=4000\r\nPAGEWIDTH=9000\r\nMAXY=2600\r\n" +
                  "SPACING=" + std::to_string(spacing) + "\r\n[HEADER]\r\nHead" + o + "\\N" + c + "\r\n[DATA]\r\n";
  for (int i = 1; i <= 16; ++i) r += "Line " + std::string(1, static_cast<char>('a' + i)) + o + "\\N" + c + "\r\n";
  return r;
}

NewMark Made(NewMark::Kind kind, int32_t page, double x, double y, std::u32string typed = U"") {
  NewMark m;
  m.kind = kind;
  m.page = page;
  m.x = x;
  m.y = y;
  m.length = 1200;
  m.typed = std::move(typed);
  return m;
}

// Marks of every kind on both pages, notes holding every sign.
std::vector<NewMark> EveryKind() {
  const std::u32string signs = U"price;tax {a} [b] <c> :d: 50% %3B %% \"e\" 'f' = , ( ) # ~ ^ _ | \\ / @ ! ? & * + -";
  return {Made(NewMark::Check, 1, 2000, 900),
          Made(NewMark::MarkerStroke, 1, 1500, 1515),
          Made(NewMark::YellowNote, 1, 3000, 1200, signs + U"\r\nabcXYZ019 second line"),
          Made(NewMark::TextNote, 1, 600, 2000, U"abcXYZ019 " + signs),
          Made(NewMark::Check, 2, 4005, 601),
          Made(NewMark::MarkerStroke, 2, 1501, 1516),
          Made(NewMark::TextNote, 2, 1000, 1000, U"B%42b 0x3B")};
}

struct Case {
  const char* name;
  std::string report;
  std::vector<NewMark> marks;
  size_t leftOut = 0;  // marks the save names as not kept
};

// Each case's marks made and saved at exit: the save goes through, and the
// report opened again shows what the window showed but the marks named.
void ExpectSaved(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string refusal;
    std::vector<std::string> leftOut;
    EXPECT_EQ(kextest::MarksRoundTrip(c.report, {}, c.marks, &refusal, &leftOut), "");
    EXPECT_EQ(refusal, "");
    EXPECT_EQ(leftOut.size(), c.leftOut);
  }
}

}  // namespace

// Where a line of its own would be read as a bracketed line or a section
// heading, where "%" or a hexadecimal digit closes a block, where a
// marker's band top falls on a half twip: every mark is kept, none refused.
TEST(MarksUnderEveryDelimiter, EveryMarkComesBackWhereItWasMade) {
  std::vector<Case> cases = {
      {"square brackets", Report("[", "]"), EveryKind()},
      {"doubled square brackets", Report("[[", "]]"), EveryKind()},
      {"a colon opening blocks", Report(":", "}"), EveryKind()},
      {"a colon and a letter", Report(":", "e"), EveryKind()},
      {"a hexadecimal letter closing blocks", Report("<", "B"), EveryKind()},
      {"a lower-case hexadecimal letter", Report("{", "b"), EveryKind()},
      {"% closing blocks", Report("<", "%"), EveryKind()},
      {"% opening blocks", Report("%", ">"), EveryKind()},
      {"a digit closing blocks", Report("{", "5"), EveryKind()},
      {"a sign closing blocks", Report("{", "+"), EveryKind()},
      {"the bytes of converted listings", Report("\x01", "\x02"), EveryKind()},
      {"a letter of the code page", Report("\xAB", "\xBB"), EveryKind()},
  };
  // A marker stroked at an odd twip under an odd spacing: its band top is
  // a half twip, and it comes back where it was drawn.
  for (int spacing : {201, 241, 361, 959, 1479})
    cases.push_back({"an odd spacing", Report("{", "}", spacing),
                     {Made(NewMark::MarkerStroke, 1, 1500, 1515), Made(NewMark::MarkerStroke, 1, 1501, 2017),
                      Made(NewMark::MarkerStroke, 2, 15 * 100, 15 * 101)}});
  ExpectSaved(cases);
}

// A mark the delimiters leave no way to write is named, and the save keeps
// every other: a check mark at the page's top edge stands above it, where
// only a minus sign, here the close delimiter, writes its place; every
// mark where the close delimiter parts the fields of every command.
TEST(MarksUnderEveryDelimiter, AMarkThatCannotBeWrittenIsNamedAndTheOthersAreSaved) {
  ExpectSaved({
      {"a minus sign", Report("{", "-"),
       {Made(NewMark::Check, 1, 2000, 0), Made(NewMark::Check, 1, 2000, 900),
        Made(NewMark::TextNote, 2, 10, 20, U"kept")},
       1},
      {"a comma", Report("{", ","), {Made(NewMark::Check, 1, 2000, 900), Made(NewMark::TextNote, 1, 10, 20, U"x")}, 2},
  });
}
