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
  FindFixture() {
    Open(Report());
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
