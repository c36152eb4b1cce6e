#pragma once
// The interpreter's error box: bad commands and column names are reported
// in a Yes/No box whose Yes silences further boxes until the next load.
#include <string>
#include <string_view>

#include "interp/InterpreterContext.h"

namespace kex {

constexpr const char* kProgramTitle = "Kex";

// Language entries of the interpreter's messages.
constexpr int kTextUnknownCommand = 205;      // before the command
constexpr int kTextUnknownCommandEnd = 206;   // after it
constexpr int kTextSilenceErrors = 208;       // the question closing every box
constexpr int kTextUnknownColumn = 209;       // before the column name

constexpr const char* kErrorSpecifyingColumn = "Error specifying column";

constexpr int kErrorBoxStyle = 16;

// Shows `text`, two carriage returns and the question whether to silence
// further boxes; a Yes silences them. Nothing is shown while silenced. The
// style and title are accepted for callers' sake; the box is always the same.
void ShowReportError(const ReportErrorBoxes& boxes, const std::string& text,
                     int style = kErrorBoxStyle, const std::string& title = {});
void ShowReportError(InterpreterContext& ctx, const std::string& text);

// The message for a command no handler knows: entry 205, the command
// upper-cased, two carriage returns, entry 206.
void ReportUnknownCommand(InterpreterContext& ctx, std::string_view command);

}  // namespace kex
