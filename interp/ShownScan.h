#pragma once
// How a find walk passes over long stretches of one-byte report text
// without measuring them: the first line in which the find text is
// written, or may show (FindShownText) — across blocks that leave the text
// on both sides joined, in a page, date or time the line prints. "May"
// errs on the side of looking: a line it names is measured, and measuring
// tells; a line it passes cannot hold the text in any state the page may
// be in, masks and case filters aside (their lines are measured: the walk
// passes none, FindMayPassLine).
#include <array>
#include <bitset>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "interp/InterpreterContext.h"
#include "platform/CodePage.h"

namespace kex {

class ShownTextScan {
 public:
  ShownTextScan() = default;
  // The find text of `search` looked for in each one-byte code page of
  // `codePages`; `pages` and `clock` tell what page numbers, labels, dates
  // and times a report prints.
  ShownTextScan(const SearchState& search, const std::vector<int>& codePages, const PageNumbering& pages,
                Clock& clock);

  ShownTextScan(ShownTextScan&&) = default;
  ShownTextScan& operator=(ShownTextScan&&) = default;
  ShownTextScan(const ShownTextScan&) = delete;
  ShownTextScan& operator=(const ShownTextScan&) = delete;

  // No code page writes the text: no line can hold or show it.
  bool Empty() const { return written_.Empty() && !everything_; }
  // Where in `text` (whole lines) the text is first written, or a line that
  // may show it begins, under the delimiters `open` and `close`; npos for
  // neither.
  size_t In(std::string_view text, char open, char close) const;

 private:
  // The text as one code page writes it, blanks left out, and what bytes
  // its page and date words may print.
  struct Written {
    std::array<unsigned char, 256> fold{};
    std::string needle;
    std::bitset<256> values;  // folded
    bool valuesShow = false;  // the needle holds a byte a value may print
  };
  size_t FirstMayShow(std::string_view text, char open, char close) const;
  bool JoinMayShow(std::string_view text, size_t at, char open, char close) const;
  bool WordMayPrint(std::string_view text, size_t at, char open, char close) const;
  bool LooseLineShows(std::string_view line, char open, char close) const;
  bool ChainKeepsJoined(std::string_view chain, char open, char close) const;

  std::vector<FoldedSearch> writtenIn_;  // never moved: written_ holds them
  AnyOfSearches written_;
  std::vector<Written> pages_;
  std::vector<bool> pairs_;  // 256 x 256: two bytes that stand side by side in the needle
  std::array<bool, 256> before_{};    // the first of such two
  std::array<bool, 256> wordEnds_{};  // the last letters of page and date words
  bool joins_ = false;       // the needle is two bytes or more: a join may make it
  bool valuesShow_ = false;  // in any code page
  bool everything_ = false;  // the needle is blanks only: any line may show it
};

}  // namespace kex
