/*
 * Decides which page a navigation request leads to, without drawing anything or changing the state
 * it is given. Turns and jumps test the page against the count, or skip that test while the count
 * is pending, and then ask whether the page's start is known. The remaining functions read a typed
 * page number and build the status text.
 */
#include "viewer/PageNavigation.h"

#include <climits>
#include <cmath>

#include "common/LanguageTable.h"
#include "common/Numbers.h"
#include "viewer/ReportEngine.h"

namespace kex {
namespace {
bool Pending(const PageState& s) { return s.PageCount == kPageCountPending; }

// Without a PageReady function every page counts as ready.
bool Ready(const PageState& s, int32_t page) { return !s.PageReady || s.PageReady(page); }
}  // namespace

std::optional<int32_t> PageTurnTarget(PageTurn turn, const PageState& s) {
  switch (turn) {
    case PageTurn::First:
      if (!Pending(s) && s.PageCount < 1) return std::nullopt;
      if (!Ready(s, 1)) return std::nullopt;
      return 1;
    case PageTurn::Previous: {
      if (s.CurrentPage <= 1) return std::nullopt;
      int32_t page = s.CurrentPage - 1;
      // The page shown may lie past a count that has since become known: from page 9 of 5, the
      // candidate 8 becomes 5.
      if (!Pending(s) && page > s.PageCount) page = s.PageCount;
      if (page < 1 || !Ready(s, page)) return std::nullopt;
      return page;
    }
    case PageTurn::Next: {
      // The largest page number is refused because adding 1 to it would overflow.
      if (!s.Loaded || s.CurrentPage == INT32_MAX) return std::nullopt;
      int32_t page = s.CurrentPage + 1;
      if (!Pending(s) && page > s.PageCount) return std::nullopt;
      if (!Ready(s, page)) return std::nullopt;
      return page;
    }
    case PageTurn::Last:
      // While counting there is no last page to go to yet.
      if (Pending(s) || s.PageCount < 1 || s.CurrentPage == s.PageCount) return std::nullopt;
      if (!Ready(s, s.PageCount)) return std::nullopt;
      return s.PageCount;
  }
  return std::nullopt;
}

PageJump PageJumpTarget(int32_t page, const PageState& s) {
  PageJump jump;
  if (!s.Loaded || page < 1 || page > s.MaxPages) return jump;
  // With 8 pages and MaxPages 100, a request for 12 gives page 8 with BeyondLast set.
  if (!Pending(s) && s.PageCount < page) {
    if (s.PageCount < 1) return jump;
    jump.BeyondLast = true;
    jump.Page = s.PageCount;
    return jump;
  }
  if (!Ready(s, page)) return jump;
  jump.Page = page;
  return jump;
}

std::optional<int32_t> ReadPageEntry(const std::string& text) {
  double value = NumberFromText(text);
  // Written as a negation so that a NaN is refused too; the upper limit keeps the cast within
  // range.
  if (!(value > 0) || value != std::floor(value) || value > INT32_MAX) return std::nullopt;
  return static_cast<int32_t>(value);
}

std::string PageStatusText(const LanguageTable& language, int32_t page, int32_t count) {
  std::string countText = count == kPageCountPending ? "+" : std::to_string(count);
  return language(kPageWord) + " " + std::to_string(page) + " " + language(kOfPagesWord) + " " +
         countText;
}

}  // namespace kex
