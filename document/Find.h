#pragma once
// Finding a text in the loaded report: the pages are walked from the page on
// screen, each measured unless a scan of its text shows it can neither hold
// the text nor change how the pages after it read, and the first page
// holding the text is drawn with its hits highlighted.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kex {

class ReportSession;
class BusyPointer;

enum class FindMode { Normal, FindAgain };

// Walks from the page after CurrentPage (in FindAgain mode; the same page
// again when it is the last) until a page holds Interp.Search.SearchText. A
// normal find's caller sets CurrentPage one below the first page to walk and
// gives the page shown as `returnPage`. Found: the page is drawn and true.
// Not found: message 280, `returnPage` is current and drawn again (so its
// links answer clicks), and false.
bool FindInReport(ReportSession& s, FindMode mode, int32_t returnPage, BusyPointer& busy);

// Whether a find walk may pass over a line of the text (its end aside)
// without measuring it, the find text aside: no marker (a line longer
// than a record passes: the walk reads its records joined; a section
// heading passes: it moves nothing the walk measures), no block left
// open, no mask or case filter (they
// change what the runs after them show; a spacing passes: every page is
// measured from the spacing recorded for it); `open` and `close` are the
// delimiters in force. A character set chosen in a block
// with nothing but blanks before it in the line passes (after text, the
// text on both sides reads as one): the walk takes the lines so noted only
// while every character set the report meets finds the text alike.
bool FindMayPassLine(std::string_view line, char open, char close);
// The text up to an "=" does not end in a command changing the character
// set or what runs show (a mask, a case filter).
bool FindCommandPasses(std::string_view before);
// Whether the "=" at `at` of `text` may end a command changing the
// character set or what runs show: most "=" follow no two bytes that could.
inline bool MayEndFindStop(std::string_view text, size_t at) {
  const char c1 = static_cast<char>(at >= 2 ? text[at - 1] | 0x20 : 0), c2 = static_cast<char>(at >= 2 ? text[at - 2] | 0x20 : 0);
  // CS, CHARSET; FORMAT, MASK, UPPER and LOWER, UCASE and LCASE, FUP and FIRSTUP.
  return (c1 == 's' && c2 == 'c') || (c1 == 't' && c2 == 'e') || (c1 == 't' && c2 == 'a') || (c1 == 'k' && c2 == 's') ||
         (c1 == 'r' && c2 == 'e') || (c1 == 'e' && c2 == 's') || (c1 == 'p' && c2 == 'u');
}
// FindMayPassLine's look at the "=" at `at` of a text beginning with the
// line that holds it.
bool FindMayPassEqualsHere(std::string_view text, size_t at, char open, char close);
inline bool FindMayPassEquals(std::string_view text, size_t at, char open, char close) {
  return !MayEndFindStop(text, at) || FindMayPassEqualsHere(text, at, open, close);
}

}  // namespace kex
