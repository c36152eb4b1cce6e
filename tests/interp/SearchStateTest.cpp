#include <gtest/gtest.h>

#include "interp/InterpreterContext.h"

using namespace kex;

// Reports may change the character set on every line: each code page keeps
// its own search, and every search follows a change of the text, of its
// character set or of MatchCase at once, whatever code pages came between.
TEST(SearchState, EachCodePageReadsTheTextAsTypedNow) {
  SearchState s;
  struct Step {
    const char* text;
    int typedIn, matchCase;
    const char* line;
    int charset;
    bool matches;
  };
  const Step steps[] = {
      {"\xE0\xE1\xE2", 204, 0, "\xC0\xC1\xC2", 204, true},  // Cyrillic in Cyrillic
      {"\xE0\xE1\xE2", 204, 0, "\xC0\xC1\xC2", 0, false},   // the same bytes read as Western
      {"\xE0\xE1\xE2", 204, 0, "\xC0\xC1\xC2", 204, true},  // back: kept
      {"\xE0\xE1\xE2", 204, 1, "\xC0\xC1\xC2", 204, false},  // case kept
      {"\xE0\xE1\xE2", 204, 1, "\xE0\xE1\xE2", 204, true},
      {"\xE0\xE1\xE2", 0, 0, "\xC0\xC1\xC2", 204, false},  // typed Western: Cyrillic cannot write it
      {"\xE0\xE1\xE2", 0, 0, "\xC0\xC1\xC2", 0, true},
      {"line", 0, 0, "LINE", 162, true},
      {"line", 0, 0, "L\xFDNE", 162, true},  // a Turkish dotless i
      {"line", 0, 0, "L\xFDNE", 0, false},
      {"lime", 0, 0, "L\xFDNE", 162, false},  // another text, the same code page
      {"\x83{", 128, 0, "x\x83{", 128, true},  // two-byte text
      {"\x83{", 128, 0, "\x83\x83{", 128, false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(std::string(step.text) + " in " + std::to_string(step.charset) + ": " + step.line);
    s.SearchText = step.text;
    s.TextCharset = step.typedIn;
    s.MatchCase = static_cast<int16_t>(step.matchCase);
    EXPECT_EQ(s.Matches(step.line, step.charset), step.matches);
  }
}
