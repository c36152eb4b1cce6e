#pragma once
// The print pass: one report line printed on the printer page, in one pass
// of the page (the whole page, or one of its layers).
#include <string>

#include "interp/CommandBlock.h"
#include "printinterp/PrintContext.h"

namespace kex {

// The printer's cut of a block: trims `block` in place, removes a leading
// open and then a trailing close delimiter, and cuts the rest at every ";"
// into slots 1.. of `args`, trimming every command but the last, which keeps
// its blanks; empty commands are kept and `count` is at least 1. Returns
// false when the block holds more commands than the slots: the commands
// after the last slot are left out.
bool SplitPrintCommandBlock(std::string& block, char openDelimiter, char closeDelimiter,
                            CommandSlots& args, int& count);

// Prints Layout.CurrentLine at Layout.CurrentY in `pass`. Empty lines,
// section headings and the marker lines print nothing; any other line is cut
// into text runs and command blocks: each block's commands run as soon as the
// block closes, and each run is printed with the text state in force then
// (mask, case filter, field codes, trimming, alignment), or drawn as a
// barcode while a barcode mode is in force. Text is always horizontal.
// Positions advance alike in every pass; only the drawing is left to the
// pass of its layer.
void PrintReportLine(PrintContext& ctx, int pass);

}  // namespace kex
