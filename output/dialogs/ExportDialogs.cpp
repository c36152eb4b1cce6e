#include "output/dialogs/ExportDialogs.h"

#include "common/Fields.h"
#include "common/TextFile.h"
#include "output/dialogs/DialogSupport.h"
#include "output/dialogs/XLSFormat.h"
#include "platform/qt/Encoding.h"

namespace kex {

namespace {

bool IsTextListing(const std::string& address) {
  const std::string tail = Upper(address.size() >= 4 ? address.substr(address.size() - 4) : address);
  return tail == ".TXT" || tail == ".LST" || tail == ".PRN";
}

SaveDialogRequest BaseRequest(const OutputContext& ctx) {
  SaveDialogRequest request;
  request.Title = ctx.Text(kExportDialogTitle);
  request.FileName = DefaultExportName(ctx.Report().ReportTitle);
  request.Folder = ctx.LastFolder;
  return request;
}

// Before any dialog: a report is shown and it may be exported.
std::optional<OutputStatus> RefuseExport(OutputContext& ctx) {
  if (!ctx.ReportLoaded()) return OutputStatus::NothingLoaded;
  if (!PermissionGranted(ctx, Permission::Export)) return OutputStatus::NotAllowed;
  return std::nullopt;
}

}  // namespace

std::unique_ptr<QFileDialog> MakeSaveDialog(QWidget* parent, const SaveDialogRequest& request) {
  auto dialog = std::make_unique<QFileDialog>(parent, FromCp1252(request.Title));
  dialog->setObjectName("Commd");
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setFileMode(QFileDialog::AnyFile);
  // The callers ask before replacing a file, in their own words.
  dialog->setOption(QFileDialog::DontConfirmOverwrite, true);
  if (!request.Folder.empty()) dialog->setDirectory(PathToQt(request.Folder));
  const QStringList filters = NameFiltersFromPairs(request.Filter);
  dialog->setNameFilters(filters);
  if (request.FilterIndex >= 1 && request.FilterIndex <= filters.size())
    dialog->selectNameFilter(filters[request.FilterIndex - 1]);
  if (!request.DefaultSuffix.empty()) dialog->setDefaultSuffix(FromCp1252(request.DefaultSuffix));
  // Made from a report title or from a file name: either reads right.
  if (!request.FileName.empty()) dialog->selectFile(FromTextNamingFiles(request.FileName));
  return dialog;
}

std::optional<std::string> RunSaveDialog(QWidget* parent, const SaveDialogRequest& request) {
  std::unique_ptr<QFileDialog> dialog = MakeSaveDialog(parent, request);
  if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) return std::nullopt;
  return PathFromQt(dialog->selectedFiles().first());
}

SaveDialogRequest ExportDialogRequest(const OutputContext& ctx, bool pdfConverterFound, ExportKind preferred) {
  SaveDialogRequest request = BaseRequest(ctx);
  request.DefaultSuffix = IsTextListing(ctx.Loader.ReportAddress) ? "txt" : "xls";
  request.Filter = ExportDialogFilter(ctx.Language(), ctx.Loader.ReportAddress, pdfConverterFound);
  if (preferred == ExportKind::Csv) {
    request.DefaultSuffix = "csv";
    // The filter whose pattern names ".csv".
    const int pairs = CountFields(request.Filter, "|") / 2;
    for (int pair = 1; pair <= pairs; ++pair) {
      if (Upper(NthField(request.Filter, 2 * pair, "|")).find("*.CSV") != std::string::npos) {
        request.FilterIndex = pair;
        break;
      }
    }
  }
  return request;
}

SaveDialogRequest PdfDialogRequest(const OutputContext& ctx) {
  SaveDialogRequest request = BaseRequest(ctx);
  request.Filter = kPdfFilterPair;
  return request;
}

SaveDialogRequest SpreadsheetDialogRequest(const OutputContext& ctx) {
  SaveDialogRequest request = BaseRequest(ctx);
  const std::string& pairs = ctx.Text(kSpreadsheetFilterEntry);
  for (int n = 1; n <= 4; ++n) request.Filter += NthField(pairs, n, "|") + "|";
  return request;
}

OutputStatus ExportPreparedTarget(QWidget* parent, OutputContext& ctx, OutputState& state, ExportKind kind,
                                  const std::string& path, const std::string& csvDelimiter) {
  if (kind != ExportKind::Spreadsheet) return WriteExport(ctx, state, kind, path, csvDelimiter, false);
  // The spreadsheet's options are asked in its own window, which writes it.
  XLSFormat dialog(ctx, state, path, parent);
  dialog.Form_Load();
  dialog.exec();
  return dialog.Outcome();
}

OutputStatus ExportReport(QWidget* parent, OutputContext& ctx, OutputState& state,
                          const std::string& csvDelimiter, ExportKind preferred) {
  if (auto refused = RefuseExport(ctx)) return *refused;
  const auto chosen =
      RunSaveDialog(parent, ExportDialogRequest(ctx, !PdfConverterPath(ctx.Dirs).empty(), preferred));
  if (!chosen) return OutputStatus::Declined;
  const ExportKind kind = PrepareExportTarget(ctx, state, *chosen, kAllExportKinds);
  return ExportPreparedTarget(parent, ctx, state, kind, *chosen, csvDelimiter);
}

OutputStatus ExportToPdf(QWidget* parent, OutputContext& ctx, OutputState& state) {
  if (auto refused = RefuseExport(ctx)) return *refused;
  // Asking for a name is pointless when nothing can write the file.
  if (PdfConverterPath(ctx.Dirs).empty()) {
    ShowOutputError(ctx, outtext::kProgramNotInstalled, ctx.Dirs.ProgramFolder + "/" + kPdfConverterName);
    return OutputStatus::Failed;
  }
  const auto chosen = RunSaveDialog(parent, PdfDialogRequest(ctx));
  if (!chosen) return OutputStatus::Declined;
  const ExportKind kind = PrepareExportTarget(ctx, state, *chosen, kPdfOnly);
  return ExportPreparedTarget(parent, ctx, state, kind, *chosen, {});
}

OutputStatus ExportToSpreadsheet(QWidget* parent, OutputContext& ctx, OutputState& state) {
  if (auto refused = RefuseExport(ctx)) return *refused;
  const auto chosen = RunSaveDialog(parent, SpreadsheetDialogRequest(ctx));
  if (!chosen) return OutputStatus::Declined;
  const ExportKind kind = PrepareExportTarget(ctx, state, *chosen, kSpreadsheetOnly);
  return ExportPreparedTarget(parent, ctx, state, kind, *chosen, {});
}

}  // namespace kex
