#include "common/Fields.h"
#include "common/TextFile.h"
#include "output/AtomicOutputFile.h"
#include "output/Exports.h"

namespace kex {

namespace {

// One stored line as text: with the new method a ";" where each block
// opens, with the old one where a command beginning with T cuts a field.
// The scan starts inside a block, so text before the first close delimiter
// is not written.
std::string TextExportLine(const std::string& line, bool newMethod, char open, char close) {
  std::string out;
  bool inBlock = true;
  std::string command;
  for (char ch : line) {
    if (ch == open) {
      inBlock = true;
      command.clear();
      if (newMethod) out += ';';
    }
    if (!inBlock) out += ch;
    if (ch == close) inBlock = false;
    if (ch == ';') command.clear();
    if (inBlock && ch != open && ch != ';' && ch != close) {
      command += ch;
      if (!newMethod && (command == "T" || command == "t")) out += ';';
    }
  }
  return out;
}

}  // namespace

OutputStatus ExportToText(OutputContext& ctx, OutputState& state, const std::string& target) {
  if (!ctx.ReportLoaded()) return OutputStatus::NothingLoaded;
  if (!PermissionGranted(ctx, Permission::Export)) return OutputStatus::NotAllowed;
  state.ExportFileName = target;
  AtomicOutputFile file(target);
  if (!file.IsOpen()) {
    ShowOutputError(ctx, outtext::kCannotCreate, file.Error());
    return OutputStatus::Failed;
  }
  const bool newMethod = state.ExportMethod != "OLD";
  const LayoutState& l = ctx.Layout();
  const std::string oldHead = std::string(1, l.OpenDelimiter) + "E";
  const std::string keptStatus = ctx.Ui.StatusText();
  ProgressScope progress(ctx.Ui, ctx.Text(outtext::kExporting), CountFileLines(ctx.Loader.CurrentReportFile));
  const LineStore& store = ctx.Session.Store;
  std::string line;
  for (int32_t r = 1; r <= store.RecordCount(); ++r) {
    store.ReadLine(r, line);
    progress.Step();
    if (newMethod || Upper(line.substr(0, 2)) == oldHead)
      file.WriteLine(TextExportLine(line, newMethod, l.OpenDelimiter, l.CloseDelimiter));
    if (line == "END_OF_FILE") break;
  }
  progress.Finish();
  ctx.Ui.SetStatusText(keptStatus);
  ctx.Ui.SetBusy(false);
  if (!file.Commit()) {
    ShowOutputError(ctx, outtext::kCannotCreate, file.Error());
    return OutputStatus::Failed;
  }
  return OutputStatus::Done;
}

}  // namespace kex
