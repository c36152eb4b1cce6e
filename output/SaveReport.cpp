#include "output/SaveReport.h"

#include <unistd.h>

#include <climits>

#include "common/Paths.h"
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
  return extension.empty() ? safe : safe + "." + extension;
}

SaveOffer OfferToSave(const std::string& address, const std::string& extension, const std::string& otherFolder) {
  SaveOffer offer;
  offer.FileName = ProposedSaveName(address, extension);
  if (offer.FileName.empty()) offer.FileName = ProposedSaveName("report", extension);
  std::string given = address;
  if (ClassifyAddress(given) == kLocalAddress) {
    const std::string local = LocalPathOfAddress(address);
    offer.Folder = FolderPart(local);
    if (offer.Folder.empty()) {
      // A name without a folder is in the current one.
      char cwd[PATH_MAX];
      if (::getcwd(cwd, sizeof cwd)) offer.Folder = cwd;
    }
  }
  // A folder that takes no new file would only refuse the name offered there.
  if (offer.Folder.empty() || ::access(offer.Folder.c_str(), W_OK | X_OK) != 0) offer.Folder = otherFolder;
  if (offer.Folder.size() > 1 && offer.Folder.back() == '/') offer.Folder.pop_back();
  return offer;
}

bool MaySave(OutputContext& ctx) {
  return ctx.ReportLoaded() && PermissionGranted(ctx, Permission::Save);
}

bool WritePlainCopy(InterpreterContext& ctx, const std::string& reportFile, const std::string& target,
                    const SourceFiles& sources, std::string& error) {
  LineReader in(reportFile);
  if (!in.IsOpen()) {
    error = reportFile;
    return false;
  }
  SourceFiles read = sources;
  read.Add(reportFile);
  AtomicOutputFile out(target, read);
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
  const SourceFiles sources = ctx.Sources();
  std::string error;
  // Asking whether to replace a file that cannot be replaced would be idle.
  if (!CanWriteFile(path, error, &sources)) {
    // Where an earlier save said it was written, this one says it was not.
    ctx.Ui.SetStatusText(NotWrittenText(ctx.Language(), path));
    ShowOutputError(ctx, outtext::kSaveFailed, error);
    return OutputStatus::Failed;
  }
  if (!ConfirmReplace(ctx, path, outtext::kBoxTitle)) return OutputStatus::Declined;

  ctx.Ui.SetBusy(true);
  struct Restore {
    OutputUi& ui;
    std::string status;
    ~Restore() {
      ui.SetStatusText(status);
      ui.SetBusy(false);
    }
  } restore{ctx.Ui, ctx.Ui.StatusText()};
  ctx.Ui.SetStatusText(ctx.Text(outtext::kSaving));

  OutputStatus status = OutputStatus::Failed;
  switch (kind) {
    case SaveKind::Pack:
      // The pack path shows its own boxes. A pack the user saves keeps the
      // marks; one made for a PDF or a mail leaves them to the report's save.
      status = PackShownReport(ctx, path);
      if (status == OutputStatus::Done) ctx.Annotations.MarkPacked();
      break;
    case SaveKind::PlainCopy:
      if (WritePlainCopy(ctx.Session.Interp, ctx.Loader.CurrentReportFile, path, sources, error))
        status = OutputStatus::Done;
      break;
    case SaveKind::Picture: {
      std::string bitmap;
      if (!ctx.Ui.PagePicture(bitmap, error)) break;
      AtomicOutputFile out(path, sources);
      if (out.IsOpen() && out.Write(bitmap) && out.Commit()) status = OutputStatus::Done;
      else error = out.Error();
      break;
    }
  }
  if (status == OutputStatus::Done) restore.status = WrittenText(ctx.Language(), path);
  else restore.status = NotWrittenText(ctx.Language(), path);
  if (status != OutputStatus::Done && kind != SaveKind::Pack) ShowOutputError(ctx, outtext::kSaveFailed, error);
  return status;
}

}  // namespace kex
