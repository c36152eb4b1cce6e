#pragma once
// One command of a block, carried out on the printer in one pass of the
// page. Commands that set state act in every pass, so every layer of a page
// sees the same fonts, colours, text state and positions; a command that
// draws draws only in the pass of its layer.
#include <string>
#include <string_view>

#include "printinterp/PrintContext.h"

namespace kex {

// The printer's own drawing X after \N and \P.
constexpr double kPrintLineStartX = 100;

// Carries out `command` exactly as the block split left it (not trimmed).
// A command without "=" is a bare word; any other is KEY=value, the key
// being the text before the first "=", upper-cased. An unknown key or word
// is reported through the report error box and changes nothing.
void ApplyPrintCommand(PrintContext& ctx, std::string_view command, int pass);
// The bare-word half: positions, directions, regions, line steps, barcode
// modes, page numbers, dates and times.
void ApplyPrintBareWord(PrintContext& ctx, std::string_view word, int pass);

// EXEC and EXECUTE: `value` is the text between the command's first and
// second "=": target, then ONCE (default) or ALWAYS, then PRINT (default),
// BOTH or another word. Only a page printed whole (pass 0) runs it.
void RunExecCommand(PrintContext& ctx, std::string_view value, int pass);

}  // namespace kex
