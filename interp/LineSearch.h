#pragma once
// The find text in a report line as the line reads: its text with its
// command blocks, each byte in the character set in force where it stands,
// as the page draws it.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "interp/InterpreterContext.h"

namespace kex {

// Bytes begin..end of a line.
struct TextSpan {
  size_t begin = 0, end = 0;
};

// The places of SearchText in `line` (trimmed, as the passes read it) as it
// is written, its blocks included (a command is line text), read from
// character set `charset` on under the delimiters `open` and `close`,
// `carried` the block a line before left open. A block's character set
// holds from its close on. Each place is given as the bytes of `line` it
// covers; none with no search. Where the line shows the text, across its
// blocks, FindShownText tells.
std::vector<TextSpan> SearchTextIn(const SearchState& search, std::string_view line, int charset, char open,
                                   char close, std::string_view carried);

// `bytes` read as characters of `codePage` appended to `text`, each in
// capitals (CapitalOf) with `anyCase`: as text is compared with
// SearchState::SearchCharacters.
void AppendCharacters(std::u32string& text, std::string_view bytes, int codePage, bool anyCase);

// Whether SearchTextIn finds a place.
bool LineHoldsSearchText(const SearchState& search, std::string_view line, int charset, char open, char close,
                         std::string_view carried);

}  // namespace kex
