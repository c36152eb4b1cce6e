/*
 * Checks the page navigation functions as pure calculations: each test builds a PageState by hand
 * and compares the returned target page, with no report engine running. Turns and jumps are tried
 * against both a known page count and one still pending, where a readiness callback decides which
 * pages may be shown. Typed page entries and the status text are checked separately, without a
 * PageState.
 */
#include "viewer/PageNavigation.h"

#include <gtest/gtest.h>

#include "common/LanguageTable.h"
#include "viewer/ReportEngine.h"

using namespace kex;

namespace {
// With recorded left at 0, PageReady stays an empty std::function, so these cases rest on
// PageCount alone.
PageState State(int32_t current, int32_t count, int32_t recorded = 0) {
  PageState s;
  s.Loaded = true;
  s.CurrentPage = current;
  s.PageCount = count;
  s.MaxPages = 20000;
  // Captures recorded by value because the callback outlives this call.
  if (recorded > 0) s.PageReady = [recorded](int32_t p) { return p >= 1 && p <= recorded; };
  return s;
}
}  // namespace

TEST(PageTurns, WhereEachTurnGoes) {
  struct Case {
    PageTurn turn;
    int32_t current, count;
    std::optional<int32_t> target;
  };
  const Case cases[] = {
      {PageTurn::First, 5, 12, 1},
      {PageTurn::First, 1, 12, 1},  // page 1 is drawn again
      {PageTurn::First, 0, 0, std::nullopt},
      {PageTurn::Previous, 5, 12, 4},
      {PageTurn::Previous, 1, 12, std::nullopt},
      {PageTurn::Next, 5, 12, 6},
      {PageTurn::Next, 12, 12, std::nullopt},
      {PageTurn::Last, 5, 12, 12},
      {PageTurn::Last, 12, 12, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.turn) << " from " << c.current);
    EXPECT_EQ(PageTurnTarget(c.turn, State(c.current, c.count)), c.target);
  }
}

TEST(PageTurns, WhileCountingOnlyRecordedPagesAreShown) {
  // Pages 1 to 3 laid out so far.
  EXPECT_EQ(PageTurnTarget(PageTurn::Next, State(2, kPageCountPending, 3)), 3);
  EXPECT_EQ(PageTurnTarget(PageTurn::Next, State(3, kPageCountPending, 3)), std::nullopt);
  // Page 3 is ready, yet it can't be taken as the last page while the count is pending.
  EXPECT_EQ(PageTurnTarget(PageTurn::Last, State(2, kPageCountPending, 3)), std::nullopt);
  EXPECT_EQ(PageTurnTarget(PageTurn::First, State(3, kPageCountPending, 3)), 1);
}

TEST(PageTurns, NothingLoadedMovesNothing) {
  PageState s = State(0, 0);
  s.Loaded = false;
  EXPECT_EQ(PageTurnTarget(PageTurn::Next, s), std::nullopt);
  EXPECT_FALSE(PageJumpTarget(3, s).Page);
}

TEST(PageJumps, RangeAndCount) {
  // Page 40 of 12 is within MaxPages, so it is clamped to 12 and flagged.
  PageJump beyond = PageJumpTarget(40, State(3, 12));
  EXPECT_TRUE(beyond.BeyondLast);
  EXPECT_EQ(beyond.Page, 12);

  PageJump inside = PageJumpTarget(7, State(3, 12));
  EXPECT_FALSE(inside.BeyondLast);
  EXPECT_EQ(inside.Page, 7);

  // 20001 is one above MaxPages, so it yields no page at all instead of being clamped to 12.
  for (int32_t ignored : {0, -5, 20001}) EXPECT_FALSE(PageJumpTarget(ignored, State(3, 12)).Page) << ignored;

  // While counting: no message, but only a page already laid out.
  EXPECT_EQ(PageJumpTarget(2, State(1, kPageCountPending, 3)).Page, 2);
  EXPECT_FALSE(PageJumpTarget(9, State(1, kPageCountPending, 3)).Page);
  EXPECT_FALSE(PageJumpTarget(9, State(1, kPageCountPending, 3)).BeyondLast);
}

TEST(PageEntry, OnlyPositiveWholeNumbers) {
  // Trailing text is tolerated after a whole number, but a decimal is refused, not cut to 2. The
  // last entry doesn't fit in int32_t.
  const std::pair<const char*, std::optional<int32_t>> cases[] = {
      {"12", 12},   {"  7", 7},          {"12abc", 12},        {"3 ", 3},
      {"", std::nullopt},  {"0", std::nullopt},    {"abc", std::nullopt},
      {"-3", std::nullopt}, {"2.5", std::nullopt}, {"99999999999", std::nullopt},
  };
  for (auto [text, page] : cases) EXPECT_EQ(ReadPageEntry(text), page) << '"' << text << '"';
}

TEST(PageStatus, PageAndCount) {
  LanguageTable language;
  language.entries[151] = "Page";
  language.entries[152] = "of";
  EXPECT_EQ(PageStatusText(language, 3, 12), "Page 3 of 12");
  EXPECT_EQ(PageStatusText(language, 1, kPageCountPending), "Page 1 of +");
}
