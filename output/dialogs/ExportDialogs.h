#pragma once
// The export commands of the window: the export dialog (every kind, chosen
// by the extension of the name), the PDF button and the spreadsheet button.
// Each shows a save dialog, checks the name chosen and hands over to the
// writer of its kind; the spreadsheet goes through its options window.
#include <QFileDialog>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "output/Exports.h"

class QWidget;

namespace kex {

constexpr int kExportDialogTitle = 156;
constexpr int kSpreadsheetFilterEntry = 372;

// What a save dialog shows. A name chosen without an extension its filters
// offer gets the extension of the filter chosen.
struct SaveDialogRequest {
  std::string Title;
  std::string Filter;    // "description|pattern|" pairs
  std::string FileName;  // proposed; may be empty
  std::string Folder;    // where it opens; empty: the current folder
  int FilterIndex = 1;   // from 1
  // The filter's extension goes only to a name that has none: the kind is
  // the filter's, whatever the name (else a name whose extension no filter
  // offers gets the filter's too, as the name chooses the kind).
  bool ExtensionOnlyWhenNone = false;
};

// What the user chose: the file, its extension made sure of, and the
// filter it was chosen under (from 1).
struct SaveChoice {
  std::string Path;
  int FilterIndex = 1;
};

// The request's name and folder offered for the report at `address`: its
// base name under the extension of the request's filter, in its folder.
void OfferReportName(SaveDialogRequest& request, const std::string& address);

// The save dialog for `request`, not shown yet.
std::unique_ptr<QFileDialog> MakeSaveDialog(QWidget* parent, const SaveDialogRequest& request);
// Shows it modally: what was chosen, or nothing when the user cancelled or
// left a wildcard pattern as the name.
std::optional<SaveChoice> RunSaveDialog(QWidget* parent, const SaveDialogRequest& request);

// The save dialogs of the three commands: the export dialog's offers every
// kind (PDF only when the converter is there) and opens on the spreadsheet,
// or on delimited text for a report made from a text listing; asked for
// delimited text, it opens on that kind.
SaveDialogRequest ExportDialogRequest(const OutputContext& ctx, bool pdfConverterFound,
                                      ExportKind preferred = ExportKind::None);
SaveDialogRequest PdfDialogRequest(const OutputContext& ctx);
SaveDialogRequest SpreadsheetDialogRequest(const OutputContext& ctx);

// The save dialog for the PDF file a print goes into.
SaveDialogRequest PrintPdfRequest(const OutputContext& ctx);
// Asks for the PDF file a print goes into, through `ask` when given (it
// gets the path offered and answers the path chosen) or the save dialog:
// the file chosen, ".pdf" added when it has no such extension; empty when
// none was chosen, or when the file cannot be written or is one the report
// is made from (a box says so, text 440), or the user would not replace it.
std::string AskPrintPdfFile(QWidget* parent, OutputContext& ctx,
                            const std::function<std::string(const std::string& offered)>& ask = {});

// The writer of `kind` on a target PrepareExportTarget accepted; the
// spreadsheet shows its options window first.
OutputStatus ExportPreparedTarget(QWidget* parent, OutputContext& ctx, OutputState& state, ExportKind kind,
                                  const std::string& path, const std::string& csvDelimiter);

// The export dialog (menu entry and the CSV button). `csvDelimiter` is
// DELIMITER_CHAR of KEX.INI; `preferred` the kind it opens on (the CSV
// button's delimited text), None for the first one offered.
OutputStatus ExportReport(QWidget* parent, OutputContext& ctx, OutputState& state,
                          const std::string& csvDelimiter, ExportKind preferred = ExportKind::None);
// The PDF button. Without the converter it says so before asking for a name.
OutputStatus ExportToPdf(QWidget* parent, OutputContext& ctx, OutputState& state);
// The spreadsheet button.
OutputStatus ExportToSpreadsheet(QWidget* parent, OutputContext& ctx, OutputState& state);

}  // namespace kex
