#pragma once
// The export commands of the window: the export dialog (every kind, chosen
// by the extension of the name), the PDF button and the spreadsheet button.
// Each shows a save dialog, checks the name chosen and hands over to the
// writer of its kind; the spreadsheet goes through its options window.
#include <QFileDialog>
#include <memory>
#include <optional>
#include <string>

#include "output/Exports.h"

class QWidget;

namespace kex {

constexpr int kExportDialogTitle = 156;
constexpr int kSpreadsheetFilterEntry = 372;

// What a save dialog shows.
struct SaveDialogRequest {
  std::string Title;
  std::string Filter;         // "description|pattern|" pairs
  std::string FileName;       // proposed; may be empty
  std::string DefaultSuffix;  // added to a name typed without one; empty: none
  std::string Folder;         // where it opens; empty: the current folder
  int FilterIndex = 1;        // from 1
};

// The save dialog for `request`, not shown yet.
std::unique_ptr<QFileDialog> MakeSaveDialog(QWidget* parent, const SaveDialogRequest& request);
// Shows it modally: the path chosen, or nothing when the user cancelled.
std::optional<std::string> RunSaveDialog(QWidget* parent, const SaveDialogRequest& request);

// The save dialogs of the three commands: the export dialog's offers every
// kind (PDF only when the converter is there), with "txt" added to a bare
// name for a report made from a text listing and "xls" for any other. Asked
// for delimited text, it opens on that kind and adds "csv".
SaveDialogRequest ExportDialogRequest(const OutputContext& ctx, bool pdfConverterFound,
                                      ExportKind preferred = ExportKind::None);
SaveDialogRequest PdfDialogRequest(const OutputContext& ctx);
SaveDialogRequest SpreadsheetDialogRequest(const OutputContext& ctx);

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
