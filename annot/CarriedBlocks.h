#pragma once
// Marks among blocks a report carries from one line into the next, read as
// the passes read them: what a saved copy keeps of such lines.
#include <cstddef>
#include <string>
#include <string_view>

namespace kex::carried {

// Exactly what the measure pass reads back as a mark.
bool IsMarkCommand(std::string_view command);
// Where `open` or `close` first stands in `line` from `from`; npos when none.
size_t FirstDelimiter(std::string_view line, char open, char close, size_t from = 0);
// Where a block carried into `line` from the lines before ends; npos while open.
size_t CarriedBlockEnd(std::string_view line, char open, char close);
// Where the block left open at the end of `line` begins: npos when none.
size_t OpenBlockStart(std::string_view line, char open, char close);
// Whether a block is open at the end of `line`, `carried` telling whether one
// was open where it began.
bool BlockOpenAfter(std::string_view line, char open, char close, bool carried);
// The commands of one line's part of a block split over lines that are no marks.
std::string OtherCommandsOfSplitBlock(std::string_view inner, bool closing, char open, char close);
// A block a carried block takes in whole, without the marks read there.
std::string WithoutMarksTakenIn(std::string_view taken);
// As WithoutMarksTakenIn, its first command gone too when a mark.
std::string WithoutAnyMarkTakenIn(std::string_view taken);
// Whether a mark command's word stands anywhere in `line`, in any case.
bool HoldsMarkWord(std::string_view line);
// `line` without its empty blocks.
std::string WithoutEmptyBlocks(std::string_view line, char open, char close);
// `line` as the copy holds it, its saved marks cleared exactly where the
// passes read them (see the definition for `inBlock`, `dropped`, `footer`).
std::string WithoutReadMarks(std::string_view line, char open, char close, bool endsPage, bool& inBlock,
                             bool& dropped, bool footer = false);

}  // namespace kex::carried
