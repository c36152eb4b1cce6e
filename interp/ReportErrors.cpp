#include "interp/ReportErrors.h"

#include "common/LanguageTable.h"
#include "common/TextFile.h"
#include "platform/MessageBoxes.h"

namespace kex {

void ShowReportError(const ReportErrorBoxes& boxes, const std::string& text, int, const std::string&) {
  if (boxes.ShowInterpreterErrors != 'Y') return;
  std::string message = text + "\r\r" + boxes.Language(kTextSilenceErrors);
  BoxAnswer answer = boxes.Boxes.Show(message, kProgramTitle, BoxIcon::Critical, BoxButtons::YesNo);
  if (answer == BoxAnswer::Yes) boxes.ShowInterpreterErrors = 'N';
}

void ShowReportError(InterpreterContext& ctx, const std::string& text) {
  ShowReportError(ctx.ErrorBoxes(), text);
}

void ReportUnknownCommand(InterpreterContext& ctx, std::string_view command) {
  if (ctx.ShowInterpreterErrors != 'Y') return;
  const LanguageTable& language = *ctx.Language;
  ShowReportError(ctx, language(kTextUnknownCommand) + Upper(std::string(command)) + "\r\r" +
                           language(kTextUnknownCommandEnd));
}

}  // namespace kex
