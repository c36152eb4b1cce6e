#pragma once
// What a report line is before either pass looks into its blocks. Both passes
// classify a line the same way, so they move down a page alike.
#include <string>
#include <string_view>

namespace kex {

enum class ReportLineKind {
  Blank,           // empty or only blanks: nothing happens
  EndOfSection,    // ":ENDOFSECTION" in any case, nothing around it
  SectionHeading,  // begins with ":": a named section starts here
  SectionMarker,   // [HEADER], [DATA], [FOOTER], END_OF_FILE, blanks around allowed
  Bracketed,       // any other line in square brackets: an empty line, one line down
  Ordinary,
};

ReportLineKind ClassifyReportLine(std::string_view line);

// What a Bracketed line is read as, on screen and on paper alike: an empty
// line that moves one line down, a block holding only the new-line command.
inline std::string BracketedLineRead(char openDelimiter, char closeDelimiter) {
  return {openDelimiter, '\\', 'n', closeDelimiter};
}

inline char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

// `text` begins with `upper`, ASCII letters of `text` taken in capitals.
inline bool StartsWithUpper(std::string_view text, std::string_view upper) {
  if (text.size() < upper.size()) return false;
  for (size_t i = 0; i < upper.size(); ++i)
    if (UpperAscii(text[i]) != upper[i]) return false;
  return true;
}
// `text` equals `upper` when ASCII letters of `text` are taken in capitals.
inline bool EqualsUpper(std::string_view text, std::string_view upper) {
  return text.size() == upper.size() && StartsWithUpper(text, upper);
}
// `text` without blanks at either end.
std::string_view TrimmedBlanksView(std::string_view text);
// Asked of every line of a report, most with no blank at either end.
inline std::string_view TrimmedView(std::string_view text) {
  if (text.empty() || (text.front() != ' ' && text.back() != ' ')) return text;
  return TrimmedBlanksView(text);
}

}  // namespace kex
