#pragma once
// Moving between the pages of the loaded report: where each request goes,
// decided from the page shown and the page count. A count still being made
// ("+") is greater than any page; while it is, only pages whose start is
// already known can be shown.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace kex {

struct LanguageTable;

enum class PageTurn { First, Previous, Next, Last };

// Messages of the page view.
constexpr int kPageWord = 151;       // status: message 151, page, message 152, count
constexpr int kOfPagesWord = 152;
constexpr int kGoToPageTitle = 120;
constexpr int kGoToPagePrompt = 121;
constexpr int kBeyondLastPage = 167;

struct PageState {
  bool Loaded = false;
  int32_t CurrentPage = 0;
  int32_t PageCount = 0;  // kPageCountPending while counting
  int32_t MaxPages = 0;
  std::function<bool(int32_t)> PageReady;  // the page's start is known
};

// The page a turn shows, or nothing when it changes nothing on screen.
// First redraws page 1 also when it is shown.
std::optional<int32_t> PageTurnTarget(PageTurn turn, const PageState& state);

struct PageJump {
  std::optional<int32_t> Page;  // the page to draw; nothing: the request is ignored
  bool BeyondLast = false;      // tell the user the report has fewer pages first
};

// Going to page `page` (already asked for when the caller asked the user).
// Pages outside 1..MaxPages are ignored; a page beyond a known count goes to
// the last page after message 167.
PageJump PageJumpTarget(int32_t page, const PageState& state);

// The number typed into the go-to-page window: the whole number the text
// begins with, when it is greater than 0. "12 abc" gives 12; "", "0", "abc",
// "-3" and fractions such as "2.5" give nothing.
std::optional<int32_t> ReadPageEntry(const std::string& text);

// Message 151, the page, message 152 and the count ("+" while counting),
// separated by single blanks.
std::string PageStatusText(const LanguageTable& language, int32_t page, int32_t count);

}  // namespace kex
