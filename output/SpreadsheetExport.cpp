#include "common/Fields.h"
#include "common/TextFile.h"
#include "output/AtomicOutputFile.h"
#include "output/Exports.h"
#include "platform/FileLookup.h"

namespace kex {

namespace {

// What the prologue file holds as installed: the document, its styles for
// the number (xl27) and text (xl28) cells, and the table the rows fill.
constexpr const char* kBuiltInPrologue[] = {
    "<HTML xmlns:o=\"urn:schemas-microsoft-com:office:office\"",
    " xmlns:x=\"urn:schemas-microsoft-com:office:excel\"",
    " xmlns=\"http://www.w3.org/TR/REC-html40\">",
    "<HEAD>",
    "<META http-equiv=Content-Type content=\"text/html; charset=windows-1252\">",
    "<META name=ProgId content=Excel.Sheet>",
    "<STYLE>",
    " td {mso-number-format:General; white-space:nowrap;}",
    " .xl27 {mso-number-format:General; text-align:right;}",
    " .xl28 {mso-number-format:\"\\@\"; text-align:left;}",
    "</STYLE>",
    "</HEAD>",
    "<BODY>",
    "<TABLE x:str border=0 cellpadding=0 cellspacing=0>",
};

// Rows of lines that begin with a command block start with the empty cell
// before that block; only those rows are taken, indented in its place.
constexpr const char* kRowMarker = "></TD>";
constexpr const char* kRowIndent = "     ";

}  // namespace

std::vector<std::string> SpreadsheetPrologue(const std::string& programFolder) {
  std::vector<std::string> lines;
  LineReader in(FindFileAnyCase(programFolder + "/" + kSpreadsheetPrologueFile));
  if (in.IsOpen()) {
    std::string line;
    while (in.Next(line)) lines.push_back(line);
    if (!in.Failed()) return lines;
    lines.clear();
  }
  for (const char* line : kBuiltInPrologue) lines.emplace_back(line);
  return lines;
}

OutputStatus WriteSpreadsheetFile(OutputContext& ctx, OutputState& state, const std::string& target,
                                  bool withFontFormat) {
  if (!ctx.ReportLoaded()) return OutputStatus::NothingLoaded;
  if (!PermissionGranted(ctx, Permission::Export)) return OutputStatus::NotAllowed;
  state.ExportFileName = target;
  state.SpreadsheetCancelled = false;
  InterpreterContext& ic = ctx.Session.Interp;
  ExportLayoutGuard guard(ic);
  state.Cells.ResetForExport();
  state.Cells.ExportWithFontFormat = withFontFormat;
  const NumberRule rule{ExportDecimalSeparator(ctx.Report().DecimalPoint), IsSpreadsheetName(target)};

  AtomicOutputFile file(target);
  if (!file.IsOpen()) {
    ShowOutputError(ctx, outtext::kCannotCreate, file.Error());
    return OutputStatus::Failed;
  }
  for (const std::string& line : SpreadsheetPrologue(ctx.Dirs.ProgramFolder)) file.WriteLine(line);

  ProgressScope progress(ctx.Ui, ctx.Text(outtext::kExporting), CountFileLines(ctx.Loader.CurrentReportFile));
  const LineStore& store = ctx.Session.Store;
  LayoutState& l = ic.Layout;
  std::string line;
  for (int32_t r = 1; r <= store.RecordCount(); ++r) {
    store.ReadLine(r, line);
    progress.Step();
    std::string noTabs;
    for (char c : line)
      if (c != '\t') noTabs += c;
    l.CurrentLine = noTabs;
    const bool end = noTabs == "END_OF_FILE";
    ctx.Ui.ProcessPendingEvents();
    if (std::optional<std::string> row = WriteSpreadsheetRow(ic, state.Cells, rule)) {
      if (row->starts_with(kRowMarker)) file.WriteLine(kRowIndent + row->substr(6));
    }
    if (state.SpreadsheetCancelled) return OutputStatus::Cancelled;
    if (end) break;
  }
  file.WriteLine("   </TABLE>");
  file.WriteLine("   </BODY>");
  file.WriteLine("   </HTML>");
  if (!file.Commit()) {
    ShowOutputError(ctx, outtext::kCannotCreate, file.Error());
    return OutputStatus::Failed;
  }
  return OutputStatus::Done;
}

}  // namespace kex
