#pragma once
// Exporting the shown report: delimited text, spreadsheet, plain text and
// PDF. The export dialog (or the spreadsheet or PDF button) lets the user
// choose a target; everything after that choice is here. Every writer
// replaces the target through a FileReplacement, refused before the work
// starts; the PDF converter and the workbook library, which want a name to
// write to, write into the work folder first.
//
// The window's flow for the export dialog:
//   if (!MayExport(ctx)) return;                       // not loaded / not allowed
//   filter = ExportDialogFilter(...); the report's name offered in its folder;
//   ... save dialog ...
//   kind = PrepareExportTarget(ctx, state, chosen, AllExportKinds);
//   switch (kind): Csv -> ExportToCsv, Text -> ExportToText,
//                  Spreadsheet -> the options dialog, then WriteSpreadsheetFile,
//                  Pdf -> ConvertToPdf
// ExportReportTo does all of it without dialogs.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "output/OutputContext.h"
#include "output/SpreadsheetRow.h"

namespace kex {

class FileReplacement;

struct OutputState : OutputStateBase {
  SpreadsheetCells Cells;
};

constexpr const char* kSpreadsheetPrologueFile = "bxls.dat";
constexpr const char* kPdfConverterName = "kex2pdf";
constexpr const char* kPdfFilterPair = "PDF file (*.pdf)|*.pdf|";
// A converter that begins no page for this long is taken for hung: it is
// stopped and the export fails. A long report takes as long as it needs.
constexpr int kPdfConverterTimeoutSeconds = 600;

enum class ExportKind { None, Csv, Spreadsheet, Text, Pdf };

// The kinds a starter offers: the export dialog all four, the spreadsheet
// button only the spreadsheet, the PDF button only PDF.
struct ExportKinds {
  bool Csv = true, Spreadsheet = true, Text = true, Pdf = true;
};
constexpr ExportKinds kAllExportKinds{};
constexpr ExportKinds kSpreadsheetOnly{false, true, false, false};
constexpr ExportKinds kPdfOnly{false, false, false, true};

// The kind the name's extension chooses (".CSV", ".XLS", ".XLSX", ".TXT",
// ".PDF" in any case); None for another extension or a name still ending in
// a wildcard pattern such as "*.csv".
ExportKind ExportKindOfName(const std::string& name);

// The filter of the export dialog (language texts 372 and 373, or 373 alone
// for a report converted from a text listing; the PDF pair when the
// converter is there), as "description|pattern|" pairs.
std::string ExportDialogFilter(const LanguageTable& language, const std::string& reportAddress,
                               bool pdfConverterFound);

// "NEW", or "OLD" when a stored line begins with the command E alone or
// followed by ";" ("{E}", "{E;"), letters in any case.
std::string DecideExportMethod(const LineStore& store, char openDelimiter, char closeDelimiter);

// An export file opened, or completed and renamed over its target; a
// failure shows the box that names the file and its cause.
bool ExportFileOpened(OutputContext& ctx, const FileReplacement& file);
OutputStatus CommitExportFile(OutputContext& ctx, FileReplacement& file);

// Before the save dialog: a report is shown and may be exported (else the
// refusal box). False: the starter stops.
bool MayExport(OutputContext& ctx);

// After the save dialog: the kind of `path` among `offered` (None ends the
// export silently), the test that the file can be written and is none the
// report is made from (language text 158), and the question before
// replacing an existing file. Sets
// state.ExportFileName and state.ExportMethod.
ExportKind PrepareExportTarget(OutputContext& ctx, OutputState& state, const std::string& path,
                               const ExportKinds& offered);

// Delimited text. `method` 'C' interprets every stored line; 'O' exports the
// report file's lines that begin with the command E, cutting fields at every
// command beginning with T. `delimiter` is DELIMITER_CHAR of KEX.INI (may be
// empty). Quotes inside a field are doubled.
OutputStatus ExportToCsv(OutputContext& ctx, OutputState& state, char method,
                         const std::string& target, const std::string& delimiter);

// Plain text, one line per stored line, ";" where a block opens (state's
// ExportMethod "NEW") or where a T command cuts a field ("OLD").
OutputStatus ExportToText(OutputContext& ctx, OutputState& state, const std::string& target);

// The spreadsheet: the prologue file of the program folder, a row for the
// COMMON line and one for every stored line that shows text, and the
// closing lines. An ".xlsx" target gets an Office Open XML workbook with the
// same rows and cells instead. The window's events run once per line; the
// export stops, leaving the target as it was, once state.SpreadsheetCancelled
// is set.
OutputStatus WriteSpreadsheetFile(OutputContext& ctx, OutputState& state, const std::string& target,
                                  bool withFontFormat);

// The workbook form of the spreadsheet, whatever the target's name; the
// caller has checked that a report is shown and may be exported.
OutputStatus WriteSpreadsheetWorkbook(OutputContext& ctx, OutputState& state, const std::string& target,
                                      bool withFontFormat);

// The rows both forms of the spreadsheet hold, from the cell state every
// export starts with: the COMMON line's, then every stored line's that shows
// text, each as its indented HTML table row and as its cells (the empty cell
// before a leading block left out). False when Cancel stopped the pass.
using SpreadsheetRowSink =
    std::function<void(const std::string& tableRow, const std::vector<SpreadsheetCell>& cells)>;
bool ForEachSpreadsheetRow(OutputContext& ctx, OutputState& state, bool withFontFormat,
                           const SpreadsheetRowSink& sink);

// The converter program in the program folder; empty when it is not there.
std::string PdfConverterPath(const Folders& folders);

// Makes the PDF `target` with the converter from the report file, or from a
// pack of the report with its marks when they changed since the load. The
// target is replaced only by a complete PDF. `option` is the converter's
// third argument ("-V"). A missing converter or a failed conversion is said
// in a message box.
OutputStatus ConvertToPdf(OutputContext& ctx, const std::string& target,
                          const std::string& option = "-V");

// Runs the converter on `source` into a file of the work folder and waits
// for it, the window's events running meanwhile; its PDF then replaces
// `target`.
OutputStatus RunPdfConverter(OutputContext& ctx, const std::string& source, const std::string& target,
                             const std::string& option);

// The writer of `kind` on `path`, once the target is chosen: delimited text
// by state.ExportMethod, the spreadsheet with or without fonts, plain text
// or PDF. The window's export and the tools use this one.
OutputStatus WriteExport(OutputContext& ctx, OutputState& state, ExportKind kind, const std::string& path,
                         const std::string& csvDelimiter, bool withFontFormat);

// The whole export to `path` without dialogs: the kind from the extension,
// the method from the stored lines, the spreadsheet with fonts.
OutputStatus ExportReportTo(OutputContext& ctx, OutputState& state, const std::string& path,
                            const std::string& csvDelimiter);

// Lines of the report's prologue: the program folder's file, or the
// built-in one when it is missing.
std::vector<std::string> SpreadsheetPrologue(const std::string& programFolder);

}  // namespace kex
