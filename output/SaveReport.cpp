#include "output/SaveReport.h"

#include "common/TextFile.h"
#include "interp/ColumnExpression.h"
#include "output/AtomicOutputFile.h"
#include "output/PackReport.h"

namespace kex {

bool MaySave(OutputContext& ctx) {
  return ctx.ReportLoaded() && PermissionGranted(ctx, Permission::Save);
}

bool WritePlainCopy(InterpreterContext& ctx, const std::string& reportFile, const std::string& target,
                    std::string& error) {
  LineReader in(reportFile);
  if (!in.IsOpen()) {
    error = reportFile;
    return false;
  }
  AtomicOutputFile out(target);
  if (!out.IsOpen()) {
    error = out.Error();
    return false;
  }
  bool settingsBlock = true;
  std::string line;
  while (in.Next(line)) {
    if (SectionMarkerOf(line) != SectionMarker::None) settingsBlock = false;
    if (settingsBlock) {
      const std::string trimmed = TrimBlanks(line);
      if (trimmed.starts_with("$")) {
        const std::string name = trimmed.substr(0, trimmed.find('='));
        line = name + "=" + EvaluateColumnExpression(ctx, name);
      }
      if (Upper(TrimBlanks(line)).starts_with("DELETE_AFTER")) line = "#" + line;
    }
    out.WriteLine(line);
  }
  if (in.Failed()) {
    error = reportFile;
    return false;
  }
  if (!out.Commit()) {
    error = out.Error();
    return false;
  }
  return true;
}

OutputStatus SaveReportAs(OutputContext& ctx, const std::string& path, SaveKind kind) {
  if (!ctx.ReportLoaded()) return OutputStatus::NothingLoaded;
  if (!PermissionGranted(ctx, Permission::Save)) return OutputStatus::NotAllowed;
  if (path.empty() || path == kSaveDialogDefaultName) return OutputStatus::Declined;
  if (!ConfirmReplace(ctx, path, outtext::kBoxTitle)) return OutputStatus::Declined;

  ctx.Ui.SetBusy(true);
  const std::string keptStatus = ctx.Ui.StatusText();
  ctx.Ui.SetStatusText(ctx.Text(outtext::kSaving));
  struct Restore {
    OutputUi& ui;
    const std::string& status;
    ~Restore() {
      ui.SetStatusText(status);
      ui.SetBusy(false);
    }
  } restore{ctx.Ui, keptStatus};

  std::string error;
  switch (kind) {
    case SaveKind::Pack:
      // The pack path shows its own boxes.
      return PackShownReport(ctx, path);
    case SaveKind::PlainCopy:
      if (WritePlainCopy(ctx.Session.Interp, ctx.Loader.CurrentReportFile, path, error))
        return OutputStatus::Done;
      break;
    case SaveKind::Picture:
      if (ctx.Ui.SavePagePicture(path, error)) return OutputStatus::Done;
      break;
  }
  ShowOutputError(ctx, outtext::kSaveFailed, error);
  return OutputStatus::Failed;
}

}  // namespace kex
