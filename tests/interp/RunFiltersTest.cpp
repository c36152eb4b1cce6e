#include "interp/RunFilters.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/CyrillicFormsClock.h"
#include "platform/CodePage.h"
#include "platform/Clock.h"

using namespace kex;

namespace {

// A clock one second further on at every reading.
class TickingClock : public FixedClock {
 public:
  using FixedClock::FixedClock;
  LocalDateTime Now() override {
    LocalDateTime t = now;
    now.second = (now.second + 1) % 60;
    ++readings;
    return t;
  }
  int readings = 0;
};

struct Filters {
  LayoutState layout;
  PageNumbering pages;
  FixedClock clock{LocalDateTime{2024, 3, 5, 9, 5, 3, 2}};
  std::string Apply(const std::string& run) { return ApplyRunFilters(run, layout, pages, clock, 0); }
};

TEST(ApplyRunFilters, FieldCodes) {
  struct Case {
    std::string run;
    std::string result;
  };
  const std::vector<Case> cases = {
      {"@@pag @@ofpag", "3 12"},
      {"Page @@PAG of @@Ofpag", "Page 3 of 12"},
      {"@@Pag", "3"},
      {"@@pagaux", "13"},
      {"@@pagaux_r", "-1"},
      {"@@PAGAUX_R/@@pagaux/@@page/@@pag", "-1/13/vii/3"},
      {"@@pag@@pag", "33"},
      {"@@date", "05/03/2024"},
      {"@@time", "09:05:03"},
      {"@@day.@@month.@@year", "5.3.2024"},
      {"@@hour:@@minute:@@second", "09:05:03"},
      // Codes that are none of the codes, and "@" that is no code.
      {"@@x mail@@host @@", "@@x mail@@host @@"},
      {"a@b", "a@b"},
      // A code across a replaced value is not formed again.
      {"@@@@pagpag", "@@3pag"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.run);
    Filters f;
    f.pages.CurrentPage = 3;
    f.pages.PageCount = 12;
    f.pages.PageOffset = 10;
    f.pages.RangePageOffset = -4;
    f.pages.PageLabels = {"", "", "", "vii"};
    EXPECT_EQ(f.Apply(c.run), c.result);
  }
}

TEST(ApplyRunFilters, PageCountWhilePaginatingAndMissingLabels) {
  Filters f;
  f.pages.CurrentPage = 7;  // beyond the labels there are
  EXPECT_EQ(f.Apply("@@pag of @@ofpag [@@page]"), "7 of + []");
  // A label holding a code: the later codes see the text the earlier ones made.
  f.pages.CurrentPage = 1;
  f.pages.PageLabels = {"", "@@date (@@pag)"};
  EXPECT_EQ(f.Apply("@@page"), "05/03/2024 (1)");
}

TEST(ApplyRunFilters, TheClockIsReadOncePerCode) {
  LayoutState layout;
  PageNumbering pages;
  TickingClock clock{LocalDateTime{2024, 3, 5, 9, 5, 3, 2}};
  EXPECT_EQ(ApplyRunFilters("@@second @@second", layout, pages, clock, 0), "03 03");
  EXPECT_EQ(clock.readings, 1);
  EXPECT_EQ(ApplyRunFilters("plain text", layout, pages, clock, 0), "plain text");
  EXPECT_EQ(clock.readings, 1);
}

TEST(ApplyRunFilters, CaseFilters) {
  struct Case {
    std::string upper, lower, firstUp;
    std::string run, result;
  };
  const std::vector<Case> cases = {
      {"Y", "", "", "a\xF1o \xE9t\xE9", "A\xD1O \xC9T\xC9"},
      {"", "Y", "", "A\xD1O \x8A\x8C", "a\xF1o \x9A\x9C"},
      {"", "", "Y", "hELLO wORLD.eXAMPLE \xE9T\xC9", "Hello World.Example \xC9t\xE9"},
      {"N", "N", "N", "MiXeD", "MiXeD"},
      {"Y", "", "", "   ", "   "},
      // A field code's value is not case-filtered: codes come last.
      {"", "Y", "", "Page @@PAG", "page 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.run);
    Filters f;
    f.pages.CurrentPage = 3;
    f.layout.UpperFlag = c.upper;
    f.layout.LowerFlag = c.lower;
    f.layout.FirstUpFlag = c.firstUp;
    EXPECT_EQ(f.Apply(c.run), c.result);
  }
}

TEST(ApplyRunFilters, FormatMaskWhenItAppliesAndRunUnchangedWhenNot) {
  Filters f;
  f.layout.FormatMask = "0.00";
  EXPECT_EQ(f.Apply("3.5"), "3.50");
  EXPECT_EQ(f.Apply("abc"), "abc");
  EXPECT_EQ(f.Apply(""), "");
  f.layout.UpperFlag = "Y";
  EXPECT_EQ(f.Apply("abc"), "ABC");
}

// A run is cased, searched for codes and given dates in the code page of
// the character set it is drawn with.
TEST(ApplyRunFilters, InTheCodePageOfTheFont) {
  struct Case {
    int charset;
    std::string flags;  // upper, lower, first capital
    std::string run, result;
  };
  const std::vector<Case> cases = {
      {204, "Y--", "\xE0\xF7\xFF", "\xC0\xD7\xDF"},  // Cyrillic a, che, ya
      {0, "Y--", "\xE0\xF7\xFF", "\xC0\xF7\x9F"},    // a grave, division sign, y diaeresis
      {161, "--Y", "\xE1\xF2 \xC1\xC2", "\xC1\xF2 \xC1\xE2"},
      // The second byte of a Japanese character is no letter and no "@".
      {128, "-Y-", "\x83\x41" "B", "\x83\x41" "b"},
      {128, "---", "\x81\x40@date", "\x81\x40@date"},
      {0, "---", "\x81\x40@date", "\x81" "5.3.2024"},
      // Regional forms in the run's code page.
      {204, "---", "@@date @@time", "5.3.2024 9 \xF7 05:03"},
      {0, "---", "@@time", "9 ? 05:03"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.run);
    LayoutState layout;
    layout.UpperFlag = c.flags[0] == 'Y' ? "Y" : "";
    layout.LowerFlag = c.flags[1] == 'Y' ? "Y" : "";
    layout.FirstUpFlag = c.flags[2] == 'Y' ? "Y" : "";
    PageNumbering pages;
    kextest::CyrillicFormsClock clock;
    EXPECT_EQ(ApplyRunFilters(c.run, layout, pages, clock, c.charset), c.result);
  }
}

TEST(DisplayCase, LettersOutsideAsciiAndSignsThatAreNoLetters) {
  EXPECT_EQ(UpperInCodePage("\xF7\xFF\xDF", 1252), "\xF7\x9F\xDF");  // division sign, y diaeresis, sharp s
  EXPECT_EQ(LowerInCodePage("\xD7\x9F", 1252), "\xD7\xFF");          // multiplication sign
}

}  // namespace
