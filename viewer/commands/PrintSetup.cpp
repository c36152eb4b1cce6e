/*
 * Builds the single argument the print program takes and runs that program in one of two ways.
 * ExpertModeArguments joins the fields; StartPrintProgram then launches without waiting, while
 * PrintIntoPdf runs the program to its end and returns the reason for a failure as text. Both hold
 * the report's work file while the program may read it, and each hold must be matched by one
 * release on whichever path is taken.
 */
#include "viewer/commands/PrintSetup.h"

#include <unistd.h>

#include <vector>

#include "common/LanguageTable.h"
#include "common/PagesBegun.h"
#include "common/ProgramOptions.h"
#include "document/WorkFileUse.h"
#include "platform/MessageBoxes.h"
#include "platform/Processes.h"
#include "platform/net/Downloader.h"
#include "viewer/commands/CommandTexts.h"
#include "viewer/commands/LaunchGate.h"
#include "viewer/commands/ViewerCommandTarget.h"

namespace kex {
namespace {
// Only exactly 1 means yes; 2 or -1 gives "0".
std::string Flag(int value) { return value == 1 ? "1" : "0"; }

std::string WithTrailingSlash(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}
}  // namespace

std::string AnnotatedCopyName(const std::string& reportFile) {
  return reportFile + kAnnotatedCopySuffix;
}

// Relies on the annotation writer adding the same suffix as AnnotatedCopyName. Callers must check
// for the empty result before building the print argument from it.
std::string FileWithShownMarks(ViewerCommandTarget& target, const std::string& reportFile) {
  if (!target.AnnotationsChanged()) return reportFile;
  return target.WriteAnnotatedReport(reportFile, "", false) ? AnnotatedCopyName(reportFile) : std::string();
}

std::optional<std::string> ExpertModeArguments(const std::string& reportFile,
                                               const PrintOptions& o,
                                               const std::string& baseFolder,
                                               std::string* badField) {
  std::vector<std::string> fields{
      kExpertModeMarker,
      reportFile,
      o.PrinterName,
      o.PageRange,
      std::to_string(o.Copies),
      Flag(o.Collate),
      Flag(o.EvenPages),
      Flag(o.OddPages),
      o.PrintSection,
      std::to_string(o.PrintZoom),
      baseFolder,
      Flag(o.PrintMarks),
      Flag(o.FitPage),
  };
  // Added only when set, so the field count itself tells the two kinds of job apart: thirteen for
  // a printer, fourteen for a PDF.
  if (!o.PrintToFile.empty()) fields.push_back(o.PrintToFile);
  std::string joined;
  for (size_t i = 0; i < fields.size(); ++i) {
    // A printer called "a|b" would put "b" where the page range belongs. The join stops at the
    // first such field.
    if (fields[i].find(kExpertModeSeparator) != std::string::npos) {
      if (badField) *badField = fields[i];
      return std::nullopt;
    }
    if (i > 0) joined += kExpertModeSeparator;
    joined += fields[i];
  }
  return joined;
}

namespace {
// The print program names the report as the user knows it, not its work copy.
std::vector<std::string> ReportNameEnvironment(const std::string& reportName) {
  if (reportName.empty()) return {};
  return {std::string(kPrintReportNameVariable) + "=" + RedactAddress(reportName)};
}
}  // namespace

bool StartPrintProgram(const std::string& arguments, const std::string& reportFile,
                       const std::string& programFolder, MessageBoxes& boxes,
                       const LanguageTable& language, const std::string& reportName) {
  // Held before the start, since a program that ends quickly may reach the release on its thread
  // before this function returns. The callback copies reportFile for the same reason: the caller's
  // string may be gone by then.
  HoldWorkFile(reportFile);
  if (StartProgramOrSay(WithTrailingSlash(programFolder) + kPrintProgramName, {arguments}, boxes, language,
                        [reportFile] { ReleaseWorkFile(reportFile); }, ReportNameEnvironment(reportName)))
    return true;
  // The callback does not run when the start failed, so the hold is given back here.
  ReleaseWorkFile(reportFile);
  return false;
}

std::string PrintIntoPdf(const std::string& arguments, const std::string& reportFile, const std::string& pdf,
                         const std::string& programFolder, const std::string& workFolder,
                         const LanguageTable& language, const std::function<void(int64_t pagesBegun)>& meanwhile,
                         const std::string& reportName) {
  const std::string program = WithTrailingSlash(programFolder) + kPrintProgramName;
  // Returns before the hold is taken, so there is nothing to release on this path.
  if (::access(program.c_str(), X_OK) != 0) return language(commandtext::kProgramMissing) + " " + program;
  HoldWorkFile(reportFile);
  std::string said, error;
  const int status = RunCountingPages(program, {arguments}, workFolder, meanwhile, 0, &said, &error,
                                      ReportNameEnvironment(reportName));
  ReleaseWorkFile(reportFile);
  // The print program's status tells; a file there before says nothing of this job.
  if (status == 0) return {};
  // The program's own words come first, then the error from running it. If both are empty, the
  // text is made up from the PDF, the program and the status, ending for instance in "exit status
  // 3".
  if (!said.empty()) return said;
  if (!error.empty()) return error;
  return pdf + ": " + program + ": exit status " + std::to_string(status);
}

}  // namespace kex
