/*
 * Builds the interpreter's messages from language entries and shows them. Unknown commands and bad
 * values end in the first ShowReportError, which asks the silence flag and sets it on a Yes; the
 * overloads taking a context only unpack it. Command warnings, and barcode faults on paper, go
 * straight to the message boxes, where that flag is not asked.
 */
#include "interp/ReportErrors.h"

#include "barcode/BarcodeRuns.h"
#include "common/LanguageTable.h"
#include "common/TextFile.h"
#include "platform/MessageBoxes.h"

namespace kex {

void ShowReportError(const ReportErrorBoxes& boxes, const std::string& text, int, const std::string&) {
  if (boxes.ShowInterpreterErrors != 'Y') return;
  std::string message = text + "\r\r" + boxes.Language(kTextSilenceErrors);
  BoxAnswer answer = boxes.Boxes.Show(message, kProgramTitle, BoxIcon::Critical, BoxButtons::YesNo);
  // Only a Yes changes the flag; after another answer the next error is shown again.
  if (answer == BoxAnswer::Yes) boxes.ShowInterpreterErrors = 'N';
}

void ShowReportError(InterpreterContext& ctx, const std::string& text) {
  ShowReportError(ctx.ErrorBoxes(), text);
}

void ReportUnknownCommand(const ReportErrorBoxes& boxes, std::string_view command) {
  ReportValueError(boxes, kTextUnknownCommand, kTextUnknownCommandEnd, command);
}

void ReportUnknownCommand(InterpreterContext& ctx, std::string_view command) {
  ReportUnknownCommand(ctx.ErrorBoxes(), command);
}

void ReportValueError(const ReportErrorBoxes& boxes, int before, int after, std::string_view command) {
  // ShowReportError asks the same flag, but asking here first saves putting together a message
  // nobody will see.
  if (boxes.ShowInterpreterErrors != 'Y') return;
  const LanguageTable& language = boxes.Language;
  ShowReportError(boxes, EntryWithName(language(before), Upper(std::string(command))) + "\r\r" + language(after));
}

void ReportValueError(InterpreterContext& ctx, int before, int after, std::string_view command) {
  ReportValueError(ctx.ErrorBoxes(), before, after, command);
}

std::string BarcodeRunFault(const LanguageTable& language, int16_t mode, std::string_view run) {
  const std::string named = std::string(BarcodeModeWord(mode)) + " \"" + std::string(run) + "\"";
  // The check digit is looked at only for a run the symbology can carry, so a run gives one
  // message at most. An empty result means there is nothing to say, and ReportBarcodeFault relies
  // on that.
  if (!BarcodeCarries(mode, run))
    return EntryWithName(language(kTextBarcodeRefused), named) + "\r\r" + language(kTextBarcodeTakes);
  if (const std::optional<char> right = BarcodeRightCheckDigit(mode, run))
    return EntryWithName(language(kTextCheckDigitWrong), named) + "\r\r" +
           EntryWithName(language(kTextCheckDigitRight), std::string(1, *right));
  return {};
}

void ReportBarcodeFault(InterpreterContext& ctx, std::string_view run) {
  const std::string fault = BarcodeRunFault(*ctx.Language, ctx.Layout.Barcode.BarcodeMode, run);
  if (fault.empty()) return;
  // Paper is printed unattended: what it leaves out is always said.
  if (ctx.Paper) ctx.Boxes->Show(fault, (*ctx.Language)(kTextBoxTitle), BoxIcon::Exclamation, BoxButtons::Ok);
  else ShowReportError(ctx, fault);
}

void ShowCommandWarning(InterpreterContext& ctx, std::string_view command) {
  const LanguageTable& language = *ctx.Language;
  ctx.Boxes->Show(SettingLeftOut(command, language), language(kTextBoxTitle), BoxIcon::Exclamation, BoxButtons::Ok);
}

std::string SettingLeftOut(std::string_view setting, const LanguageTable& language, int entry) {
  return std::string(setting) + ": " + language(entry);
}

}  // namespace kex
