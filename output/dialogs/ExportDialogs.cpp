/*
 * Builds the save dialogs of the export commands and takes the chosen path on to the writer. Each
 * command first asks RefuseExport, then fills a SaveDialogRequest, runs it through RunSaveDialog,
 * lets PrepareExportTarget turn the path into a kind and ends in ExportPreparedTarget. A request
 * needs its filter and filter index before OfferReportName is called, because the offered
 * extension comes from them. The PDF file of a print goes through AskPrintPdfFile instead, which
 * makes its own checks and hands back a name.
 */
#include "output/dialogs/ExportDialogs.h"

#include "common/Fields.h"
#include "common/TextFile.h"
#include "output/SaveReport.h"
#include "output/dialogs/DialogSupport.h"
#include "output/dialogs/XLSFormat.h"
#include "platform/qt/QtDesktop.h"
#include "platform/qt/Encoding.h"

namespace kex {

namespace {

SaveDialogRequest BaseRequest(const OutputContext& ctx) {
  SaveDialogRequest request;
  request.Title = ctx.Text(kExportDialogTitle);
  return request;
}

// Before any dialog: a report is shown and it may be exported.
std::optional<OutputStatus> RefuseExport(OutputContext& ctx) {
  // An empty result means go ahead; a missing report is answered before a missing permission.
  if (!ctx.ReportLoaded()) return OutputStatus::NothingLoaded;
  if (!PermissionGranted(ctx, Permission::Export)) return OutputStatus::NotAllowed;
  return std::nullopt;
}

}  // namespace

void OfferReportName(SaveDialogRequest& request, const std::string& address) {
  const SaveOffer offer = OfferToSave(address, FilterExtension(request.Filter, request.FilterIndex), DocumentsFolder());
  request.Folder = offer.Folder;
  request.FileName = offer.FileName;
}

std::unique_ptr<QFileDialog> MakeSaveDialog(QWidget* parent, const SaveDialogRequest& request) {
  auto dialog = std::make_unique<QFileDialog>(parent, FromCp1252(request.Title));
  dialog->setObjectName("Commd");
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setFileMode(QFileDialog::AnyFile);
  // The callers ask before replacing a file, in their own words.
  dialog->setOption(QFileDialog::DontConfirmOverwrite, true);
  // With no folder given, the dialog keeps the directory Qt starts it in.
  if (!request.Folder.empty()) dialog->setDirectory(PathToQt(request.Folder));
  const QStringList filters = NameFiltersFromPairs(request.Filter);
  dialog->setNameFilters(filters);
  // FilterIndex counts from 1 and the list from 0, so index 2 selects filters[1]. An index outside
  // the list is ignored and Qt's own selection stands.
  if (request.FilterIndex >= 1 && request.FilterIndex <= filters.size())
    dialog->selectNameFilter(filters[request.FilterIndex - 1]);
  // Made from a report title or from a file name: either reads right.
  if (!request.FileName.empty()) dialog->selectFile(FromTextNamingFiles(request.FileName));
  return dialog;
}

std::optional<SaveChoice> RunSaveDialog(QWidget* parent, const SaveDialogRequest& request) {
  std::unique_ptr<QFileDialog> dialog = MakeSaveDialog(parent, request);
  if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) return std::nullopt;
  SaveChoice choice;
  choice.Path = PathFromQt(dialog->selectedFiles().first());
  // The dialog gives back the filter's text, so its position is looked up and moved to counting
  // from 1; text that is not found counts as the first filter.
  const int index = dialog->nameFilters().indexOf(dialog->selectedNameFilter());
  choice.FilterIndex = index < 0 ? 1 : index + 1;
  // A name still holding a wildcard is the pattern left standing, not a choice.
  if (choice.Path.empty() || LastField(choice.Path, "/").find_first_of("*?") != std::string::npos)
    return std::nullopt;
  // The path can still change here, so a question about replacing the file has to wait until this
  // is done and use the returned path.
  choice.Path = request.ExtensionOnlyWhenNone
                    ? WithFilterExtensionIfNone(choice.Path, request.Filter, choice.FilterIndex)
                    : WithFilterExtension(choice.Path, request.Filter, choice.FilterIndex);
  return choice;
}

SaveDialogRequest ExportDialogRequest(const OutputContext& ctx, bool pdfConverterFound, ExportKind preferred) {
  SaveDialogRequest request = BaseRequest(ctx);
  request.Filter = ExportDialogFilter(ctx.Language(), ctx.Loader.ReportAddress, pdfConverterFound);
  if (preferred == ExportKind::Csv) {
    // The filter whose pattern names ".csv".
    const int pairs = CountFields(request.Filter, "|") / 2;
    // Fields come in twos, the pattern second: in "A|*.xls|B|*.csv|" pair 2 has its pattern in
    // field 4, which makes FilterIndex 2. Without a match the index stays 1.
    for (int pair = 1; pair <= pairs; ++pair) {
      if (Upper(NthField(request.Filter, 2 * pair, "|")).find("*.CSV") != std::string::npos) {
        request.FilterIndex = pair;
        break;
      }
    }
  }
  // Comes after the choice of filter, so that a preferred CSV export is also offered a name with
  // the CSV extension.
  OfferReportName(request, ctx.Loader.ReportAddress);
  return request;
}

SaveDialogRequest PdfDialogRequest(const OutputContext& ctx) {
  SaveDialogRequest request = BaseRequest(ctx);
  request.Filter = kPdfFilterPair;
  OfferReportName(request, ctx.Loader.ReportAddress);
  return request;
}

SaveDialogRequest SpreadsheetDialogRequest(const OutputContext& ctx) {
  SaveDialogRequest request = BaseRequest(ctx);
  const std::string& pairs = ctx.Text(kSpreadsheetFilterEntry);
  // Takes the first two description and pattern pairs of the language text and closes each field
  // with a bar, so "a|b|c|d" becomes "a|b|c|d|"; later fields are dropped.
  for (int n = 1; n <= 4; ++n) request.Filter += NthField(pairs, n, "|") + "|";
  OfferReportName(request, ctx.Loader.ReportAddress);
  return request;
}

SaveDialogRequest PrintPdfRequest(const OutputContext& ctx) {
  SaveDialogRequest request;
  request.Title = kPrintToPdfEntry;
  request.Filter = "PDF (*.pdf)|*.pdf|";
  OfferReportName(request, ctx.Loader.ReportAddress);
  return request;
}

std::string AskPrintPdfFile(QWidget* parent, OutputContext& ctx,
                            const std::function<std::string(const std::string& offered)>& ask) {
  const SaveDialogRequest request = PrintPdfRequest(ctx);
  std::string file;
  if (ask) {
    file = ask(request.Folder + "/" + request.FileName);
    // An empty answer means no file was chosen and must stay empty, as an added extension would
    // make it look like a name. RunSaveDialog has already done this step for its own paths.
    if (!file.empty()) file = WithFilterExtension(file, request.Filter, 1);
  } else if (const std::optional<SaveChoice> choice = RunSaveDialog(parent, request)) {
    file = choice->Path;
  }
  if (file.empty()) return {};
  const SourceFiles sources = ctx.Sources();
  std::string error;
  // Tested before the question about replacing, so the user is not asked about a file that cannot
  // be written anyway.
  if (!CanWriteFile(file, error, &sources)) {
    ShowOutputError(ctx, outtext::kPdfCannotCreate, error, outtext::kTitle);
    return {};
  }
  // A refused replacement gives the same empty string as a cancelled dialog; the caller needs only
  // one test.
  return ConfirmReplace(ctx, file) ? file : std::string();
}

OutputStatus ExportPreparedTarget(QWidget* parent, OutputContext& ctx, OutputState& state, ExportKind kind,
                                  const std::string& path, const std::string& csvDelimiter) {
  if (kind != ExportKind::Spreadsheet) return WriteExport(ctx, state, kind, path, csvDelimiter, false);
  // The spreadsheet's options are asked in its own window, which writes it.
  XLSFormat dialog(ctx, state, path, parent);
  dialog.Form_Load();
  dialog.exec();
  // Cancel during an export hides the window at once, but exec() returns only after the running
  // Command1_Click has, so the outcome is final here. If Start was never pressed it is still
  // Cancelled.
  ShowExportOutcome(ctx, dialog.Outcome(), path);
  return dialog.Outcome();
}

OutputStatus ExportReport(QWidget* parent, OutputContext& ctx, OutputState& state,
                          const std::string& csvDelimiter, ExportKind preferred) {
  if (auto refused = RefuseExport(ctx)) return *refused;
  const auto chosen =
      RunSaveDialog(parent, ExportDialogRequest(ctx, !PdfConverterPath(ctx.Dirs).empty(), preferred));
  if (!chosen) return OutputStatus::Declined;
  // Only the path is passed on, not the filter index: the filter counts through the extension
  // RunSaveDialog may have added.
  const ExportKind kind = PrepareExportTarget(ctx, state, chosen->Path, kAllExportKinds);
  return ExportPreparedTarget(parent, ctx, state, kind, chosen->Path, csvDelimiter);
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
  // Same course as ExportReport, but the target is held to the PDF kind.
  const ExportKind kind = PrepareExportTarget(ctx, state, chosen->Path, kPdfOnly);
  return ExportPreparedTarget(parent, ctx, state, kind, chosen->Path, {});
}

OutputStatus ExportToSpreadsheet(QWidget* parent, OutputContext& ctx, OutputState& state) {
  if (auto refused = RefuseExport(ctx)) return *refused;
  const auto chosen = RunSaveDialog(parent, SpreadsheetDialogRequest(ctx));
  if (!chosen) return OutputStatus::Declined;
  const ExportKind kind = PrepareExportTarget(ctx, state, chosen->Path, kSpreadsheetOnly);
  return ExportPreparedTarget(parent, ctx, state, kind, chosen->Path, {});
}

}  // namespace kex
