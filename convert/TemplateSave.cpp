/*
 * Saves the current report's template under a new path, with its leading `$` settings brought up
 * to the report's present values. SaveTemplateAs checks the target, asks before overwriting and
 * has RegenerateTemplate build all lines in memory; only then is a writer opened on the target.
 * Each way out goes through one of two local helpers that reset the busy pointer.
 */
#include "convert/TemplateSave.h"

#include "common/Fields.h"
#include "common/LanguageTable.h"
#include "common/Paths.h"
#include "common/TextFile.h"
#include "convert/WorkFiles.h"
#include "interp/ColumnExpression.h"
#include "platform/Desktop.h"
#include "platform/FileLookup.h"
#include "platform/MessageBoxes.h"

namespace kex {

bool RegenerateTemplate(const std::string& templateFile, const ReportVariables& variables,
                        const ReportErrorBoxes& errors, std::vector<std::string>& lines) {
  lines.clear();
  LineReader reader(templateFile);
  if (!reader.IsOpen()) return false;
  bool settingsBlock = true;
  std::string line;
  while (reader.Next(line)) {
    std::string trimmed = TrimBlanks(line);
    // Settings are rewritten only above this heading, matched in any case; later `$` lines are
    // copied as they stand.
    if (Upper(trimmed) == "[HEADER]") settingsBlock = false;
    if (settingsBlock && !trimmed.empty() && trimmed[0] == '$') {
      std::string name = NthField(trimmed, 1, "=");
      std::string value = EvaluateColumnExpression(TrimBlanks(name), variables, errors);
      // With `$Rate` now 7, the line `$Rate=5` becomes `$Rate=7`. An empty result falls through
      // and keeps the original line.
      if (!value.empty()) {
        lines.push_back(name + "=" + value);
        continue;
      }
    }
    lines.push_back(line);
  }
  // A read error part way also gives false, so `lines` may then hold part of the template and must
  // not be used.
  return !reader.Failed() && !lines.empty();
}

TemplateSaveOutcome SaveTemplateAs(const std::string& currentTemplateFile, const std::string& chosenPath,
                                   const ReportVariables& variables, const ReportErrorBoxes& errors,
                                   BusyPointer& busy, const SourceFiles& keep) {
  const LanguageTable& l = errors.Language;
  SetBusyPointer(1, busy);
  auto done = [&](TemplateSaveOutcome outcome) {
    SetBusyPointer(0, busy);
    return outcome;
  };
  // Resets the pointer before the box opens, since the box waits for the user.
  auto fail = [&](const std::string& detail) {
    SetBusyPointer(0, busy);
    std::string text = l(kTextTemplateNotSaved);
    if (!detail.empty()) text += "\r\r" + detail;
    errors.Boxes.Show(text, l(0), BoxIcon::Critical, BoxButtons::Ok);
    return TemplateSaveOutcome::Failed;
  };
  const std::string target = FindFileAnyCase(chosenPath);
  // Refused before the overwrite question, so the user isn't asked about a file that can't be
  // written.
  if (const std::string same = keep.Refusal(target); !same.empty()) return fail(same);
  if (FileExists(chosenPath) == 1) {
    BoxAnswer answer = errors.Boxes.Show(chosenPath + " " + l(kTextOverwriteQuestion), l(kTextOverwriteTitle),
                                         BoxIcon::Question, BoxButtons::YesNo);
    // Asked ahead of the template checks: answering No gives Declined even when the report has no
    // template.
    if (answer != BoxAnswer::Yes) return done(TemplateSaveOutcome::Declined);
  }
  std::string templateFile = currentTemplateFile;
  if (templateFile.empty()) return fail("The report was not made from a template.");
  if (ClassifyNameInReport(templateFile) != kLocalAddress) return fail(templateFile + ": a template on the web.");
  std::vector<std::string> lines;
  // Runs before the writer exists, so an unreadable template leaves the target untouched.
  if (!RegenerateTemplate(ToLocalSeparators(templateFile), variables, errors, lines))
    return fail(templateFile + ": the template cannot be read or is empty.");
  AtomicLineWriter out(target, &keep);
  for (const auto& line : lines) out.Line(line);
  std::string error;
  if (!out.Commit(error)) return fail(error);
  return done(TemplateSaveOutcome::Saved);
}

}  // namespace kex
