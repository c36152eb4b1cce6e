#pragma once
// How a find walk passes over long stretches of one-byte report text
// without measuring them: the first line in which the find text is
// written, or may show (FindShownText) — across blocks that leave the text
// on both sides joined, in a page, date or time the line prints, in a run
// a mask or a case filter changes. "May" errs on the side of looking: a
// line it names is measured, and measuring tells; a line it passes cannot
// hold the text in any state the page may be in.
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

  // No code page writes the text: no line can hold or show it.
  bool Empty() const { return written_.Empty(); }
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
  size_t FilterCommandIn(std::string_view text, char open, char close) const;
  bool LineMayShow(std::string_view line, char open, char close) const;
  bool LooseLineShows(std::string_view line, char open, char close) const;
  bool ChainKeepsJoined(std::string_view chain, char open, char close) const;

  AnyOfSearches written_;
  std::vector<Written> pages_;
  std::vector<bool> pairs_;  // 256 x 256: two folded bytes that stand side by side in the needle
  bool joins_ = false;       // the needle is two bytes or more: a join may make it
  bool valuesShow_ = false;  // in any code page
  bool everything_ = false;  // the needle is blanks only: any line may show it
  bool matchCase_ = false;
};

}  // namespace kex
