#pragma once
// The interpreter's error box: bad commands and column names are reported
// in a Yes/No box whose Yes silences further boxes until the next load.
#include <string>
#include <string_view>

#include "interp/InterpreterContext.h"

namespace kex {

constexpr const char* kProgramTitle = "Kex";

// Language entries of the interpreter's messages.
constexpr int kTextBoxTitle = 0;
constexpr int kTextWrongValue = 197;          // before an A or TRIM command
constexpr int kTextAlignmentValues = 198;     // after an A command
constexpr int kTextBoldValue = 199;
constexpr int kTextBoldValues = 200;
constexpr int kTextUnderlineValue = 201;
constexpr int kTextUnderlineValues = 202;
constexpr int kTextItalicValue = 203;
constexpr int kTextItalicValues = 204;
constexpr int kTextUnknownCommand = 205;      // before the command (also ST)
constexpr int kTextUnknownCommandEnd = 206;   // after it
constexpr int kTextCommandRefused = 207;      // after a command the page refused
constexpr int kTextTrimValues = 274;          // after a TRIM command
constexpr int kTextSilenceErrors = 208;       // the question closing every box
constexpr int kTextUnknownColumn = 209;       // before the column name
constexpr int kTextBarcodeRefused = 424;      // before the barcode word and the run
constexpr int kTextBarcodeTakes = 425;        // after them: what each barcode takes
constexpr int kTextCheckDigitWrong = 426;     // before the barcode word and the run
constexpr int kTextCheckDigitRight = 427;     // before the check digit the run ought to end with
constexpr int kTextPageSideAlone = 456;       // after a page side given without the other

constexpr const char* kErrorSpecifyingColumn = "Error specifying column";

constexpr int kErrorBoxStyle = 16;

// Shows `text`, two carriage returns and the question whether to silence
// further boxes; a Yes silences them. Nothing is shown while silenced. The
// style and title are accepted for callers' sake; the box is always the same.
void ShowReportError(const ReportErrorBoxes& boxes, const std::string& text,
                     int style = kErrorBoxStyle, const std::string& title = {});
void ShowReportError(InterpreterContext& ctx, const std::string& text);

// The message for a command no handler knows: entry 205, ": ", the command
// upper-cased, two carriage returns, entry 206.
void ReportUnknownCommand(const ReportErrorBoxes& boxes, std::string_view command);
void ReportUnknownCommand(InterpreterContext& ctx, std::string_view command);

// A value a command does not take: entry `before`, ": ", the command
// upper-cased, two carriage returns, entry `after`.
void ReportValueError(const ReportErrorBoxes& boxes, int before, int after, std::string_view command);
void ReportValueError(InterpreterContext& ctx, int before, int after, std::string_view command);

// What is said of a barcode run before it is drawn, "" when nothing. One
// its symbology cannot carry (BarcodeCarries), drawn as no symbol: entry
// 424, ": ", the barcode word of `mode` and the run in quotes, two carriage
// returns, entry 425. One drawn with a wrong check digit
// (BarcodeRightCheckDigit): entry 426, the word and the run alike, two
// carriage returns, entry 427, ": " and the right digit.
std::string BarcodeRunFault(const LanguageTable& language, int16_t mode, std::string_view run);
// In the interpreter's error box, when there is anything to say; on paper
// in a box of its own, which an unattended print makes a note.
void ReportBarcodeFault(InterpreterContext& ctx, std::string_view run);

// The warning for a command whose value the page cannot take: the command as
// written, ": " and entry 207. Shown even while error boxes are silenced,
// since the report is then drawn otherwise than written.
void ShowCommandWarning(InterpreterContext& ctx, std::string_view command);

// What is said of a setting the page cannot take, a report's own or one of
// the user's settings for listings: "KEY=value: " and entry 207 (or
// `entry`, which says why). Only a value the user wrote is named, never one
// made of it.
std::string SettingLeftOut(std::string_view setting, const LanguageTable& language, int entry = kTextCommandRefused);

}  // namespace kex
