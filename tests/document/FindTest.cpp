#include <gtest/gtest.h>

#include "document/Find.h"
#include "document/SessionFixture.h"
#include "platform/Desktop.h"

using namespace kex;
using kextest::SessionFixture;

namespace {
// Three pages of ten lines; "Needle" on page 2 only, "HEAD" in the header.
std::string Report() {
  std::string s = "[HEADER]\r\nHEAD{\\N}\r\n[DATA]\r\n";
  for (int i = 1; i <= 30; ++i) s += (i == 15 ? "Needle here{\\N}" : "L" + std::to_string(i) + "{\\N}") + "\r\n";
  return s;
}

struct FindFixture : SessionFixture {
  RecordingBusyPointer busy;
  explicit FindFixture(const std::string& report = Report()) {
    Open(report);
    PaginateReport(session);
    language.entries[280] = "<280>";
  }
  bool Find(const std::string& text, FindMode mode, int32_t shown, bool fromStart = false, int matchCase = 0) {
    session.Interp.Search.SearchText = text;
    session.Interp.Search.MatchCase = static_cast<int16_t>(matchCase);
    session.Interp.Pages.CurrentPage = mode == FindMode::Normal ? (fromStart ? 0 : shown - 1) : shown;
    return FindInReport(session, mode, shown, busy);
  }
};
}  // namespace

TEST(Find, FindsTheFirstPageHoldingTheText) {
  FindFixture f;
  ASSERT_EQ(f.session.PageCount(), 3);
  EXPECT_TRUE(f.Find("needle", FindMode::Normal, 1));
  EXPECT_EQ(f.session.CurrentPage(), 2);
  EXPECT_FALSE(f.surface.PrintsOf("Needle here").empty());  // drawn, highlighted
  EXPECT_FALSE(f.busy.busy);
}

TEST(Find, NotFoundReturnsToThePageShown) {
  FindFixture f;
  EXPECT_FALSE(f.Find("absent", FindMode::Normal, 2));
  EXPECT_EQ(f.session.CurrentPage(), 2);
  ASSERT_FALSE(f.boxes.shown.empty());
  EXPECT_EQ(f.boxes.shown.back().text, "<280>");
  EXPECT_FALSE(f.surface.PrintsOf("L11").empty());  // the page shown is drawn again
}

TEST(Find, FindAgainWalksOnAndTheLastPageAgain) {
  FindFixture f;
  EXPECT_FALSE(f.Find("needle", FindMode::FindAgain, 2));  // pages 3, then 3 again
  EXPECT_EQ(f.session.CurrentPage(), 2);
  EXPECT_TRUE(f.Find("HEAD", FindMode::FindAgain, 3));  // the last page holds it in its header
  EXPECT_EQ(f.session.CurrentPage(), 3);
}

TEST(Find, MatchCaseAndFromStart) {
  FindFixture f;
  EXPECT_FALSE(f.Find("needle", FindMode::Normal, 3, false, 1));
  EXPECT_TRUE(f.Find("Needle", FindMode::Normal, 3, true, 1));
  EXPECT_EQ(f.session.CurrentPage(), 2);
}

// The find text is written in the active character set and compared with
// each run in the code page of its font: the same bytes are Western
// capitals on page 1 and Cyrillic ones on page 2.
TEST(Find, ComparesInTheCodePageOfEachRun) {
  std::string report = "[HEADER]\r\n[DATA]\r\n";
  for (int i = 1; i <= 20; ++i)
    report += std::string(i == 5 ? "\xC0\xC1\xC2{\\N}" : i == 15 ? "{CS=204}\xC0\xC1\xC2{CS=0;\\N}" : "x{\\N}") + "\r\n";
  struct Case {
    int activeCharset;
    int pageFound;
  };
  for (const Case& c : {Case{0, 1}, Case{204, 2}}) {
    SCOPED_TRACE(c.activeCharset);
    FindFixture f(report);
    f.language.ActiveCharset = c.activeCharset;
    // "àáâ" typed in a Western box, "абв" in a Cyrillic one.
    EXPECT_TRUE(f.Find("\xE0\xE1\xE2", FindMode::Normal, 1, true));
    EXPECT_EQ(f.session.CurrentPage(), c.pageFound);
    EXPECT_EQ(f.session.Interp.Search.SearchHits > 0, true);
  }
}
