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
// before that block, which the indent replaces; a row of a line that begins
// with text gets the opening of its first cell instead.
constexpr std::string_view kRowMarker = "></TD>";
constexpr const char* kRowIndent = "     ";

std::string TableRow(const std::string& row) {
  if (row.starts_with(kRowMarker)) return kRowIndent + row.substr(kRowMarker.size());
  return kRowIndent + std::string("<TD") + row;
}

bool IsWorkbookName(const std::string& target) {
  const std::string u = Upper(target);
  return u.size() >= 5 && u.compare(u.size() - 5, 5, ".XLSX") == 0;
}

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

bool ForEachSpreadsheetRow(OutputContext& ctx, OutputState& state, bool withFontFormat,
                           const SpreadsheetRowSink& sink) {
  InterpreterContext& ic = ctx.Session.Interp;
  LayoutState& l = ic.Layout;
  state.SpreadsheetCancelled = false;
  ExportLayoutGuard guard(ic);
  state.Cells.ResetForExport();
  state.Cells.ExportWithFontFormat = withFontFormat;
  // A spreadsheet takes "." as its decimal point whatever the name.
  const NumberRule rule{ExportDecimalSeparator(ctx.Report().DecimalPoint), true};
  std::vector<SpreadsheetCell> cells;
  auto row = [&] {
    std::optional<std::string> html = WriteSpreadsheetRow(ic, state.Cells, rule, &cells);
    if (!html) return;
    if (html->starts_with(kRowMarker) && !cells.empty()) cells.erase(cells.begin());
    sink(TableRow(*html), cells);
  };
  ProgressScope progress(ctx.Ui, ctx.Text(outtext::kExporting), CountFileLines(ctx.Loader.CurrentReportFile));
  // The COMMON line is on every page: its row leads the table once.
  l.CurrentLine = ic.CommonLine;
  row();
  const LineStore& store = ctx.Session.Store;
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
    row();
    if (state.SpreadsheetCancelled) return false;
    if (end) break;
  }
  return true;
}

OutputStatus WriteSpreadsheetFile(OutputContext& ctx, OutputState& state, const std::string& target,
                                  bool withFontFormat) {
  if (!ctx.ReportLoaded()) return OutputStatus::NothingLoaded;
  if (!PermissionGranted(ctx, Permission::Export)) return OutputStatus::NotAllowed;
  state.ExportFileName = target;
  if (IsWorkbookName(target)) return WriteSpreadsheetWorkbook(ctx, state, target, withFontFormat);

  AtomicOutputFile file(target, ctx.Sources());
  if (!ExportFileOpened(ctx, file)) return OutputStatus::Failed;
  for (const std::string& line : SpreadsheetPrologue(ctx.Dirs.ProgramFolder)) file.WriteLine(line);
  if (!ForEachSpreadsheetRow(ctx, state, withFontFormat,
                             [&](const std::string& row, const std::vector<SpreadsheetCell>&) { file.WriteLine(row); }))
    return OutputStatus::Cancelled;
  file.WriteLine("   </TABLE>");
  file.WriteLine("   </BODY>");
  file.WriteLine("   </HTML>");
  return CommitExportFile(ctx, file);
}

}  // namespace kex
