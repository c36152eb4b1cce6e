#include "output/SaveReport.h"

#include "common/TextFile.h"
#include "interp/InterpreterContext.h"
#include "output/AtomicOutputFile.h"
#include "output/PackReport.h"
#include "platform/net/SafeFiles.h"

namespace kex {

namespace {

const ReportVariable* FindReportVariable(const ReportVariables& variables, const std::string& name) {
  const std::string upper = Upper(name);
  for (int i = 1; i <= kMaxReportVariables; ++i) {
    const ReportVariable& slot = variables.Slots[static_cast<size_t>(i)];
    if (!slot.Name.empty() && slot.Name == upper) return &slot;
  }
  return nullptr;
}

}  // namespace

std::string ProposedSaveName(const std::string& address, const std::string& extension) {
  std::string_view name = address;
  // A web address's query and fragment are no part of its file's name.
  if (name.find("://") != std::string_view::npos) name = name.substr(0, name.find_first_of("?#"));
  const size_t cut = name.find_last_of("/\\");
  if (cut != std::string_view::npos) name = name.substr(cut + 1);
  const size_t dot = name.rfind('.');
  if (dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
  const std::string safe = SafeFileNameComponent(name);
  if (safe.empty()) return {};
  return safe + "." + extension;
}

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
        // A variable the table does not hold keeps its line: never a value lost.
        const std::string name = trimmed.substr(0, trimmed.find('='));
        if (const ReportVariable* v = FindReportVariable(ctx.Variables, name)) line = name + "=" + v->Value;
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
