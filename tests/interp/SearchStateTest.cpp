#include <gtest/gtest.h>

#include "interp/InterpreterContext.h"

using namespace kex;

// The find text is kept as typed (UTF-8) and written in the code page of
// each text it is looked for in, letter case by that code page's rule.
// Reports may change the character set on every line: each code page keeps
// its own search, and every search follows a change of the text or of
// MatchCase at once, whatever code pages came between.
TEST(SearchState, EachCodePageReadsTheTextAsTypedNow) {
  SearchState s;
  struct Step {
    const char* text;  // UTF-8
    int matchCase;
    const char* line;  // in the code page of `charset`
    int charset;
    bool matches;
  };
  const Step steps[] = {
      {"абв", 0, "\xC0\xC1\xC2", 204, true},  // Cyrillic capitals
      {"абв", 0, "\xC0\xC1\xC2", 0, false},   // the same bytes read as Western
      {"абв", 0, "\xC0\xC1\xC2", 204, true},  // back: kept
      {"абв", 1, "\xC0\xC1\xC2", 204, false},  // case kept
      {"абв", 1, "\xE0\xE1\xE2", 204, true},
      {"àáâ", 0, "\xC0\xC1\xC2", 204, false},
      {"àáâ", 0, "\xC0\xC1\xC2", 0, true},
      {"σοφια", 0, "\xD3\xCF\xD6\xC9\xC1 \xEC\xE5\xE3\xDC\xEB\xE7", 161, true},
      {"μεγάλη", 0, "\xD3\xCF\xD6\xC9\xC1 \xEC\xE5\xE3\xDC\xEB\xE7", 161, true},
      {"ΜΕΓΆΛΗ", 1, "\xD3\xCF\xD6\xC9\xC1 \xEC\xE5\xE3\xDC\xEB\xE7", 161, false},
      {"σοφια", 0, "\xD3\xCF\xD6\xC9\xC1", 0, false},
      {"line", 0, "LINE", 162, true},
      {"line", 0, "L\xFDNE", 162, true},  // a Turkish dotless i
      {"line", 0, "L\xFDNE", 0, false},
      {"lime", 0, "L\xFDNE", 162, false},  // another text, the same code page
      // A capital the code page lacks is looked for as its small letter.
      {"İstanbul", 0, "ISTANBUL", 0, true},
      {"İstanbul", 1, "istanbul", 0, false},
      {"İstanbul", 0, "\xDDstanbul", 162, true},
      {"ボ{", 0, "x\x83{{", 128, true},  // two-byte text
      {"ボ{", 0, "\x83\x83{{", 128, false},
      {"\xE9t\xE9", 0, "\xC9T\xC9", 0, false},  // bytes that are no UTF-8 are no letters
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(std::string(step.text) + " in " + std::to_string(step.charset) + ": " + step.line);
    s.SearchText = step.text;
    s.MatchCase = static_cast<int16_t>(step.matchCase);
    EXPECT_EQ(s.Matches(step.line, step.charset), step.matches);
  }
}
