#pragma once
// The draw pass: one report line drawn on the page surface.
#include <string_view>

#include "interp/InterpreterContext.h"

namespace kex {

// Highlight of runs that hold the find text: white text on this dark blue.
constexpr int32_t kSearchHighlightColour = 145 << 16;  // RGB(0, 0, 145)
constexpr int32_t kSearchHighlightText = 0xFFFFFF;

// The dark box behind a text `width` wide about to be drawn at the page's
// position, which stays where it was; the fore colour becomes the highlight
// text's, and the colour it had is given back for after the text.
int32_t HighlightBehind(Surface& page, SearchState& search, std::string_view text, double width);

// Draws Layout.CurrentLine at Layout.CurrentY: text outside the command blocks
// is cut into runs, each filtered, aligned at CurrentX and drawn (or handed to
// the barcode drawer in force), highlighted when it holds the find text, and
// made a link area when a link is pending (a line's last run with nothing
// to draw leaves the link to the next line's text); the commands of each block are
// carried out where the block stands. Section headings are registered
// instead of drawn; marker lines draw nothing; a line in square brackets is
// an empty line that only moves down.
void DrawReportLine(InterpreterContext& ctx);

}  // namespace kex
