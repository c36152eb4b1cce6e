/*
 * Gives the output paths their common steps: checking the report's permissions, showing failures,
 * wording the status bar and asking before a file is replaced. The functions reach message boxes,
 * language texts and the window through the OutputContext they are passed. Two scope classes cover
 * a pass over the report: one saves and restores the interpreter's state, the other runs the
 * progress bar, and both clean up on early returns too.
 */
#include "output/OutputContext.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/Paths.h"
#include "common/TextFile.h"
#include "platform/ProcessFiles.h"
#include "platform/Surface.h"
#include "platform/net/SafeFiles.h"

namespace kex {

bool PermissionGranted(OutputContext& ctx, Permission permission) {
  const ReportSettings& r = ctx.Report();
  // The starting values are those of Export, so its case only has to break. Blanks and letter case
  // are ignored: " y " permits, while an empty setting refuses.
  const std::string* value = &r.ExportAllowed;
  int refusal = outtext::kExportForbidden;
  switch (permission) {
    case Permission::Save:
      value = &r.SaveAllowed;
      refusal = outtext::kSaveForbidden;
      break;
    case Permission::Send:
      value = &r.SendAllowed;
      refusal = outtext::kSendForbidden;
      break;
    case Permission::Print:
      value = &r.PrintAllowed;
      refusal = outtext::kPrintForbidden;
      break;
    case Permission::Export:
      break;
  }
  if (Upper(TrimBlanks(*value)) == "Y") return true;
  ctx.Boxes().Show(ctx.Text(refusal), ctx.Text(outtext::kBoxTitle), BoxIcon::Information,
                   BoxButtons::Ok);
  return false;
}

void ShowOutputError(OutputContext& ctx, int entry, const std::string& detail, int titleEntry) {
  std::string text = ctx.Text(entry);
  if (!detail.empty()) text += (text.empty() ? "" : " ") + detail;
  ctx.Boxes().Show(text, ctx.Text(titleEntry), BoxIcon::Critical, BoxButtons::Ok);
}

std::string PagesText(const LanguageTable& language, int64_t pages, int one, int many) {
  // Only exactly 1 takes the singular; 0 takes the `many` entry.
  return std::to_string(pages) + " " + language(pages == 1 ? one : many);
}

std::string WrittenText(const LanguageTable& language, const std::string& path) {
  return language(outtext::kWritten) + " " + path;
}

std::string NotWrittenText(const LanguageTable& language, const std::string& path) {
  return language(outtext::kCannotCreate) + " " + path;
}

void ShowExportOutcome(OutputContext& ctx, OutputStatus status, const std::string& path) {
  if (status == OutputStatus::Done) ctx.Ui.SetStatusText(WrittenText(ctx.Language(), path));
  else if (status == OutputStatus::Failed) ctx.Ui.SetStatusText(NotWrittenText(ctx.Language(), path));
}

bool ConfirmReplace(OutputContext& ctx, const std::string& path, int titleEntry) {
  if (FileExists(path) != 1) return true;
  return ctx.Boxes().Show(path + " " + ctx.Text(outtext::kReplaceQuestion), ctx.Text(titleEntry),
                          BoxIcon::Question, BoxButtons::YesNo) == BoxAnswer::Yes;
}

bool CanWriteFile(const std::string& path, std::string& error, const SourceFiles* sources) {
  // The refusal text is itself the result: empty means the file can be written. `error` is
  // overwritten either way.
  error = ReplaceRefusal(path, sources);
  return error.empty();
}

ExportLayoutGuard::ExportLayoutGuard(InterpreterContext& ctx)
    : ctx_(ctx), saved_(ctx.Layout), foreColor_(ctx.Page->ForeColor), currentPage_(ctx.Pages.CurrentPage) {
  // The members above have already copied the old state, so it can be changed from here on. `ctx`
  // must outlive the guard.
  ctx_.Layout.CommandBlockText.clear();
  ctx_.Pages.CurrentPage = 1;
}

ExportLayoutGuard::~ExportLayoutGuard() {
  ctx_.Layout = saved_;
  ctx_.Page->ForeColor = foreColor_;
  ctx_.Pages.CurrentPage = currentPage_;
}

ProgressScope::ProgressScope(OutputUi& ui, const std::string& caption, int64_t maximum)
    : sink_(ui.Progress()) {
  // The sink is null for a window without a progress bar; the other methods test for that as well.
  if (sink_) sink_->Start(caption, maximum);
}

ProgressScope::~ProgressScope() { Finish(); }

void ProgressScope::Step() {
  if (sink_) sink_->Advance(++value_);
}

void ProgressScope::AdvanceTo(int64_t value) {
  // Later steps count on from here: after AdvanceTo(40), Step reports 41.
  value_ = value;
  if (sink_) sink_->Advance(value_);
}

void ProgressScope::Finish() {
  if (sink_) sink_->Finish();
  // Clearing the pointer makes a second call harmless, so the destructor does nothing after an
  // explicit Finish.
  sink_ = nullptr;
}

}  // namespace kex
