#include "interp/LineSearch.h"

#include <algorithm>
#include <string>

#include "interp/CommandBlock.h"
#include "interp/MeasureReportLine.h"
#include "platform/CodePage.h"

namespace kex {

namespace {

// A block that chooses a character set: bytes begin..end of the line, and
// the set the text after it reads in.
struct CharsetBlock {
  size_t begin, end;
  int charset;
};

// The blocks of `line` that choose a character set, found as the passes
// find blocks (ScanReportLine): a block runs from an open to the next close,
// and a block carried from the line before goes on at the line's first open
// or ends at its first close.
std::vector<CharsetBlock> CharsetBlocksOf(std::string_view line, char open, char close, std::string_view carried) {
  std::vector<CharsetBlock> blocks;
  std::string block(carried);
  size_t begin = carried.empty() ? std::string_view::npos : 0;
  bool inBlock = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char ch = line[i];
    const bool isOpen = ch == open, isClose = ch == close;
    if (inBlock && !isOpen && !isClose) block += ch;
    if (isOpen) {
      if (block.empty()) begin = i;
      inBlock = true;
      block += ch;
    }
    if (isClose) {
      inBlock = false;
      block += ch;
      int chosen = -1;
      ForEachBlockCommand(block, open, close, [&](std::string_view command) {
        if (const std::optional<int> c = CharsetOfCommand(command)) chosen = *c;
      });
      if (chosen >= 0) blocks.push_back({begin == std::string_view::npos ? i : begin, i + 1, chosen});
      block.clear();
      begin = std::string_view::npos;
    }
  }
  return blocks;
}

// Every place of `needle` in `text`, a place counted once.
template <class Take>
void EachPlace(std::u32string_view text, std::u32string_view needle, Take&& take) {
  if (needle.empty() || needle.size() > text.size()) return;
  for (size_t at = text.find(needle); at != std::u32string_view::npos; at = text.find(needle, at + 1)) take(at);
}

}  // namespace

std::vector<TextSpan> SearchTextIn(const SearchState& search, std::string_view line, int charset, char open,
                                   char close, std::string_view carried) {
  std::vector<TextSpan> spans;
  if (search.SearchText.empty() || line.empty()) return spans;
  const std::vector<CharsetBlock> blocks = CharsetBlocksOf(line, open, close, carried);
  // One-byte text in one character set: its bytes are searched as they stand.
  if (blocks.empty()) {
    if (const FoldedSearch* bytes = search.SingleByteSearch(CodePageOfCharset(charset))) {
      const size_t n = bytes->Needle().size();
      for (size_t from = 0; n > 0 && from + n <= line.size();) {
        const size_t at = bytes->In(line.substr(from));
        if (at == std::string_view::npos) break;
        spans.push_back({from + at, from + at + n});
        from += at + 1;
      }
      return spans;
    }
    if (DrawnClasses(CodePageOfCharset(charset), false)) return spans;  // the code page draws none of it
  }
  // Else read as characters, each byte in the character set in force where
  // it stands; `at` holds where each character begins, and the line's end.
  const bool anyCase = search.MatchCase != 1;
  std::u32string text;
  text.reserve(line.size());
  std::vector<size_t> at;
  at.reserve(line.size() + 1);
  size_t k = 0;
  for (size_t i = 0; i < line.size();) {
    while (k < blocks.size() && blocks[k].end <= i) charset = blocks[k++].charset;
    // The bytes up to the next change of character set, in one code page.
    const size_t end = k < blocks.size() ? std::max(blocks[k].end, i + 1) : line.size();
    const int codePage = CodePageOfCharset(charset);
    if (SingleByteCharacters(codePage)) {
      for (size_t b = i; b < end; ++b) at.push_back(b);
      AppendCharacters(text, line.substr(i, end - i), codePage, anyCase);
      i = end;
      continue;
    }
    while (i < end) {
      at.push_back(i);
      const size_t length = std::max<size_t>(LineCharacterLength(line, i, codePage, open, close), 1);
      AppendCharacters(text, line.substr(i, length), codePage, anyCase);
      i += length;
    }
  }
  at.push_back(line.size());
  const std::u32string& needle = search.SearchCharacters();
  EachPlace(text, needle, [&](size_t p) { spans.push_back({at[p], at[p + needle.size()]}); });
  return spans;
}

void AppendCharacters(std::u32string& text, std::string_view bytes, int codePage, bool anyCase) {
  if (const std::array<char32_t, 256>* chars = SingleByteCharacters(codePage)) {
    for (const char b : bytes) {
      const char32_t c = (*chars)[static_cast<unsigned char>(b)];
      text += anyCase ? CapitalOf(c) : c;
    }
    return;
  }
  for (size_t i = 0; i < bytes.size();) {
    // ASCII reads as it stands in every two-byte code page.
    if (const auto b = static_cast<unsigned char>(bytes[i]); b < 0x80) {
      text += anyCase && b >= 'a' && b <= 'z' ? static_cast<char32_t>(b - 32) : static_cast<char32_t>(b);
      ++i;
      continue;
    }
    const size_t length = std::max<size_t>(CharacterLength(bytes, i, codePage), 1);
    const char32_t c = DecodeCharacter(bytes.substr(i, length), codePage);
    text += anyCase ? CapitalOf(c) : c;
    i += length;
  }
}

bool LineHoldsSearchText(const SearchState& search, std::string_view line, int charset, char open, char close,
                         std::string_view carried) {
  return !SearchTextIn(search, line, charset, open, close, carried).empty();
}

}  // namespace kex
