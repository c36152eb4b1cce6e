#include "common/Fields.h"
#include "common/TextFile.h"
#include "interp/DrawCommand.h"
#include "interp/ReportLineKind.h"
#include "interp/RunFilters.h"
#include "output/AtomicOutputFile.h"
#include "output/CsvExport.h"
#include "output/Exports.h"

namespace kex {

namespace {

// One stored line as text: with the new method a ";" where each block
// opens, with the old one where a command beginning with T cuts a field.
// Old-method lines begin with their E block; a new-method line keeps the
// text before its first block. `charset` follows the line's CHARSET/CS.
std::string TextExportLine(const std::string& line, bool newMethod, char open, char close, int& charset) {
  std::string out;
  ScanExportLine(
      line, open, close, !newMethod, charset, [&](char ch) { out += ch; },
      [&] {
        if (newMethod) out += ';';
      },
      [&] {
        if (!newMethod) out += ';';
      });
  return out;
}

}  // namespace

OutputStatus ExportToText(OutputContext& ctx, OutputState& state, const std::string& target) {
  if (!ctx.ReportLoaded()) return OutputStatus::NothingLoaded;
  if (!PermissionGranted(ctx, Permission::Export)) return OutputStatus::NotAllowed;
  state.ExportFileName = target;
  AtomicOutputFile file(target, ctx.Sources());
  if (!ExportFileOpened(ctx, file)) return OutputStatus::Failed;
  const bool newMethod = state.ExportMethod != "OLD";
  const LayoutState& l = ctx.Layout();
  const std::string oldHead = std::string(1, l.OpenDelimiter) + "E";
  const std::string keptStatus = ctx.Ui.StatusText();
  ProgressScope progress(ctx.Ui, ctx.Text(outtext::kExporting), CountFileLines(ctx.Loader.CurrentReportFile));
  InterpreterContext& ic = ctx.Session.Interp;
  ExportLayoutGuard guard(ic);
  int charset = 0;
  auto write = [&](const std::string& line) {
    // Markers, section headings and bracketed titles show no text: an empty line.
    if (newMethod && ClassifyReportLine(line) != ReportLineKind::Ordinary) {
      file.WriteLine({});
      return;
    }
    std::string text = TextExportLine(line, newMethod, l.OpenDelimiter, l.CloseDelimiter, charset);
    // Field codes show their values, as on the page, in the line's code page.
    if (newMethod) ReplaceFieldCodes(text, ic.Pages, *ic.Time, CodePageOfCharset(charset));
    file.WriteLine(text);
  };
  // The COMMON line is on every page: it leads the text once.
  if (newMethod && !TrimBlanks(ic.CommonLine).empty()) write(TrimBlanks(ic.CommonLine));
  const LineStore& store = ctx.Session.Store;
  std::string line;
  for (int32_t r = 1; r <= store.RecordCount(); ++r) {
    store.ReadLine(r, line);
    progress.Step();
    if (newMethod || Upper(line.substr(0, 2)) == oldHead) write(line);
    if (line == "END_OF_FILE") break;
  }
  progress.Finish();
  ctx.Ui.SetStatusText(keptStatus);
  ctx.Ui.SetBusy(false);
  return CommitExportFile(ctx, file);
}

}  // namespace kex
