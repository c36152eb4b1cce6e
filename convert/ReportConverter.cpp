/*
 * Passes the report loader's conversion calls on to the free functions in kex, with the shared
 * ConversionContext carrying state between calls. Settings are copied into that state before a
 * call, and results the loader needs are copied out after it. Picking from the template bar relies
 * on state already there: the listed template paths and the current data file.
 */
#include "convert/ReportConverter.h"

#include "common/ViewerSettings.h"
#include "convert/ConversionTable.h"
#include "convert/KdnMerge.h"
#include "convert/KtpMerge.h"
#include "convert/TextToReport.h"

namespace kex {

bool ReportConverter::MergeRecordsIntoTemplate(const std::string& data, const std::string& target,
                                               const MergeRequest& request, std::string& templateFile,
                                               std::string& error) {
  // An empty setting leaves the version already in the state alone.
  if (!settings_.KtpVersion.empty()) ctx_.State.DefaultKtpVersion = settings_.KtpVersion;
  bool written = kex::MergeRecordsIntoTemplate(data, target, "", request, ctx_, templateFile, error);
  // Copied back even when the merge fails, so the setting and the state agree afterwards.
  settings_.KtpVersion = ctx_.State.DefaultKtpVersion;
  return written;
}

bool ReportConverter::MergeVariablesIntoTemplate(const std::string& data, const std::string& target,
                                                 const MergeRequest& request, std::string& templateFile,
                                                 std::string& error) {
  // Copied on every call, even when empty, and not read back.
  ctx_.State.KdnPrinter = settings_.KdnPrinter;
  return kex::MergeVariablesIntoTemplate(data, target, request, ctx_, templateFile, error);
}

bool ReportConverter::ConvertTextToReport(const std::string& input, const std::string& target,
                                          const TextInputProfile& profile, TextFit& fit,
                                          std::string& error) {
  bool written = kex::ConvertTextToReport(input, target, profile, ctx_, error);
  // The fit travels through the state, so it can only be read after the conversion; it is filled
  // on failure too.
  fit = {ctx_.State.TextFitWidth, ctx_.State.TextFitExcess};
  return written;
}

bool ReportConverter::ApplyConversionTable(const std::string& report, const std::string& table,
                                           const std::string& written, std::string& error) {
  return kex::ApplyConversionTable(report, table, ctx_.ErrorBoxes(), error, nullptr, {}, written);
}

bool ReportConverter::MergeWithListedTemplate(int index, const std::string& target,
                                              const MergeRequest& request, std::string& templateFile,
                                              std::string& error) {
  const auto& paths = ctx_.State.TemplateBar.TemplatePaths;
  // Indexes count from 0: with three paths, 0 to 2 pass, while -1 and 3 set the error.
  if (index < 0 || index >= static_cast<int>(paths.size())) {
    error = "No template is listed at that place.";
    return false;
  }
  // A copy, because the merge may change the context and a reference into the list would not
  // survive a rebuild.
  const std::string chosen = paths[static_cast<size_t>(index)];
  if (!settings_.KtpVersion.empty()) ctx_.State.DefaultKtpVersion = settings_.KtpVersion;
  bool written = kex::MergeRecordsIntoTemplate(ctx_.State.CurrentDataFile, target, chosen, request, ctx_,
                                               templateFile, error);
  settings_.KtpVersion = ctx_.State.DefaultKtpVersion;
  return written;
}

}  // namespace kex
