#pragma once
// The text a report line shows, as the draw pass places it: each text run
// as drawn (filtered, trimmed when trimming is on) and what the page, date
// and time words of its blocks print. Text stands joined to the text before
// it when it begins where that ended, on the same line: blocks that only
// style text (bold, colour, a font, a character set) leave it joined; a
// move of the position (by less than a pixel at 100 per cent aside), a
// run aligned right or centred, a barcode between, a word printed in a
// hidden region leave the two apart. Find looks for its text in what a
// line shows as well as in the line as written, and the draw pass
// highlights every run and printed word a place of it touches.
#include <string>
#include <vector>

#include "interp/InterpreterContext.h"
#include "interp/LineSearch.h"

namespace kex {

// Where the text after a move still counts as joined: less than a pixel at
// 100 per cent either way shows no gap.
constexpr double kJoinedWithinTwips = 15;

// What a place of the find text in a line's shown text touches: the runs,
// by their bytes in the line, and the page, date and time words, by their
// order among the printing words the line's blocks run (from 0).
struct ShownPlaces {
  std::vector<TextSpan> runs;
  std::vector<int> words;
  bool Empty() const { return runs.empty() && words.empty(); }
  bool TouchesRun(size_t from, size_t to) const;
  bool TouchesWord(int ordinal) const;
};

// The places of SearchText in what `line` shows (the line as the passes
// scan it, the blank they append included), read from character set
// `charset` with `look` the way runs are shown where the line begins, and
// the rest of the state from ctx.Layout (delimiters, a block carried in,
// the vertical position and spacing). `look` is left as the line leaves
// it. Nothing else changes: no box is shown, nothing is drawn.
ShownPlaces FindShownText(const InterpreterContext& ctx, const std::string& line, int charset, RunLook& look);

}  // namespace kex
