/*
 * Takes a chosen path through an export: its extension picks the kind, the target is tested and
 * confirmed, and the matching writer runs and its outcome is shown. PrepareExportTarget has to
 * come before WriteExport, because it leaves in the shared OutputState the method by which the
 * delimited text is written. The PDF branch works differently from the others: a separate
 * converter program writes into a scratch file, and only a finished result is copied into the
 * target and committed. Reports whose annotations changed are packed first, so that the converter
 * reads them as shown.
 */
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <vector>

#include "common/PagesBegun.h"
#include "common/Paths.h"
#include "common/TextFile.h"
#include "document/PackFile.h"
#include "output/AtomicOutputFile.h"
#include "output/Exports.h"
#include "output/PackReport.h"
#include "platform/FileLookup.h"
#include "platform/ProcessFiles.h"
#include "platform/Processes.h"
#include "platform/net/Downloader.h"
#include "platform/net/SafeFiles.h"

namespace kex {

namespace {

// The size test comes first because the subtraction is unsigned: a text shorter than the ending
// would give a huge start position, and compare would throw.
bool EndsWith(const std::string& text, const std::string& ending) {
  return text.size() >= ending.size() && text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
}

// None is never offered, so an unknown extension stops in PrepareExportTarget by the same test as
// a kind the starter leaves out.
bool Offers(const ExportKinds& offered, ExportKind kind) {
  switch (kind) {
    case ExportKind::Csv: return offered.Csv;
    case ExportKind::Spreadsheet: return offered.Spreadsheet;
    case ExportKind::Text: return offered.Text;
    case ExportKind::Pdf: return offered.Pdf;
    case ExportKind::None: return false;
  }
  return false;
}

}  // namespace

ExportKind ExportKindOfName(const std::string& name) {
  const std::string u = Upper(name);
  // These have to be tested before the plain extensions, since "*.CSV" also ends in ".CSV" and
  // would otherwise be taken for a real file name.
  for (const char* wild : {"*.CSV", "*.XLS", "*.XLSX", "*.PDF", "*.TXT"})
    if (EndsWith(u, wild)) return ExportKind::None;
  if (EndsWith(u, ".CSV")) return ExportKind::Csv;
  // Both endings are needed: "REPORT.XLSX" does not end in ".XLS".
  if (EndsWith(u, ".XLS") || EndsWith(u, ".XLSX")) return ExportKind::Spreadsheet;
  if (EndsWith(u, ".TXT")) return ExportKind::Text;
  if (EndsWith(u, ".PDF")) return ExportKind::Pdf;
  return ExportKind::None;
}

std::string ExportDialogFilter(const LanguageTable& language, const std::string& reportAddress,
                               bool pdfConverterFound) {
  // An address under four characters is taken whole, as substr would throw for a start past the
  // end.
  const std::string tail = Upper(reportAddress.size() >= 4 ? reportAddress.substr(reportAddress.size() - 4)
                                                           : reportAddress);
  std::string filter = tail == ".TXT" || tail == ".LST" || tail == ".PRN" ? language(373)
                                                                            : language(372) + language(373);
  if (pdfConverterFound) filter += kPdfFilterPair;
  return filter;
}

std::string DecideExportMethod(const LineStore& store, char open, char close) {
  // The delimiters go through Upper as well, because the line's head does; both sides of the
  // comparison are folded alike. With "{" and "}", the line "{e;Tabc}" has the head "{E;" and
  // gives "OLD", while "{EX}" has the head "{EX" and does not match.
  const std::string block = Upper(std::string{open, 'E', close});
  const std::string first = Upper(std::string{open, 'E', ';'});
  std::string line;
  for (int32_t r = 1; r <= store.RecordCount(); ++r) {
    store.ReadLine(r, line);
    const std::string head = Upper(line.substr(0, 3));
    if (head == block || head == first) return "OLD";
    // Records after this marker do not influence the method.
    if (line == "END_OF_FILE") break;
  }
  return "NEW";
}

bool ExportFileOpened(OutputContext& ctx, const FileReplacement& file) {
  if (file.IsOpen()) return true;
  ShowOutputError(ctx, outtext::kCannotCreate, file.Error());
  return false;
}

OutputStatus CommitExportFile(OutputContext& ctx, FileReplacement& file) {
  if (file.Commit()) return OutputStatus::Done;
  ShowOutputError(ctx, outtext::kCannotCreate, file.Error());
  return OutputStatus::Failed;
}

bool MayExport(OutputContext& ctx) {
  // Permission is asked for only once a report is loaded; without one the answer is false and no
  // permission test is made.
  return ctx.ReportLoaded() && PermissionGranted(ctx, Permission::Export);
}

ExportKind PrepareExportTarget(OutputContext& ctx, OutputState& state, const std::string& path,
                               const ExportKinds& offered) {
  const ExportKind kind = ExportKindOfName(path);
  if (!Offers(offered, kind)) return ExportKind::None;
  state.ExportFileName = path;
  // Said before the question whether to replace it: a file that cannot be
  // replaced, or one the report is made from, is not offered for it.
  const SourceFiles sources = ctx.Sources();
  std::string error;
  if (!CanWriteFile(path, error, &sources)) {
    // Without Csv among the offered kinds the PDF button is the starter, not the export dialog,
    // and its box has its own text and title.
    if (kind == ExportKind::Pdf && !offered.Csv) ShowOutputError(ctx, outtext::kPdfCannotCreate, error, outtext::kTitle);
    else ShowOutputError(ctx, outtext::kCannotCreate, error);
    ShowExportOutcome(ctx, OutputStatus::Failed, path);
    return ExportKind::None;
  }
  if (!ConfirmReplace(ctx, path)) return ExportKind::None;
  // Set only when the export goes ahead, whereas ExportFileName is already set when the target is
  // refused or the user declines.
  state.ExportMethod = DecideExportMethod(ctx.Session.Store, ctx.Layout().OpenDelimiter,
                                          ctx.Layout().CloseDelimiter);
  return kind;
}

std::string PdfConverterPath(const Folders& folders) {
  const std::string path = FindFileAnyCase(folders.ProgramFolder + "/" + kPdfConverterName);
  struct stat st;
  // The regular-file test is needed beside X_OK, since a directory can pass the access test too.
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || ::access(path.c_str(), X_OK) != 0) return {};
  return path;
}

namespace {

// The converter's PDF of `source` as the content of `out`.
OutputStatus ConvertInto(OutputContext& ctx, const std::string& source, FileReplacement& out,
                         const std::string& option) {
  const std::string converter = PdfConverterPath(ctx.Dirs);
  if (converter.empty()) {
    ShowOutputError(ctx, outtext::kProgramNotInstalled, ctx.Dirs.ProgramFolder + "/" + kPdfConverterName);
    return OutputStatus::Failed;
  }
  // The converter writes into our own work folder; only its finished PDF
  // takes the target's place.
  ScratchFile pdf(ctx.Dirs.WorkFolder, "export.pdf");
  if (!pdf.Made()) {
    ShowOutputError(ctx, outtext::kCannotCreate, pdf.Error());
    return OutputStatus::Failed;
  }
  std::vector<std::string> arguments{source, pdf.Path(), option};
  // The work copy lies apart from the report's pictures; a pack carries its own.
  if (IsPackFile(source) != kIsPackFile) arguments.push_back("--pictures=" + ctx.Loader.PictureFolder());
  // The window says how many pages are written so far, and the bar how far
  // that is of the report's pages, while the converter runs.
  const std::string kept = ctx.Ui.StatusText();
  const std::string exporting = ctx.Text(outtext::kExporting) + " " + out.Target();
  ctx.Ui.SetStatusText(exporting);
  ctx.Ui.SetBusy(true);
  std::string error, said;
  int status;
  {
    // The inner block ends the progress display before the busy state and the status text are put
    // back.
    ProgressScope progress(ctx.Ui, {}, ctx.Session.PageCount());
    int64_t told = 0;
    status = RunCountingPages(
        converter, arguments, ctx.Dirs.WorkFolder,
        [&](int64_t pages) {
          // Text and bar change only with a new count, and a count of 0 leaves the plain exporting
          // text standing. Events are processed on every call regardless.
          if (pages != told) {
            told = pages;
            ctx.Ui.SetStatusText(exporting + ": " +
                                 PagesText(ctx.Language(), pages, outtext::kPageWritten, outtext::kPagesWritten));
            progress.AdvanceTo(pages);
          }
          ctx.Ui.ProcessPendingEvents();
        },
        kPdfConverterTimeoutSeconds, &said, &error);
  }
  ctx.Ui.SetBusy(false);
  ctx.Ui.SetStatusText(kept);
  struct stat st;
  // An exit status of 0 is not enough: the PDF must also exist and hold at least one byte. The
  // order matters, as st is filled only when stat succeeds.
  const bool made = status == 0 && ::stat(pdf.Path().c_str(), &st) == 0 && st.st_size > 0;
  if (!made) {
    // The converter's own words say why, naming the files the user knows:
    // the target, not the one of ours it wrote into, and the report shown,
    // not the copy of it it read.
    if (error.empty()) error = said;
    const std::string report = RedactAddress(ctx.Loader.ReportAddress);
    for (const auto& [ours, theirs] : {std::pair{pdf.Path(), out.Target()}, std::pair{source, report}}) {
      // An empty search text would match at every position and the loop would never end; an empty
      // replacement would just delete the path from the message.
      if (theirs.empty() || ours.empty()) continue;
      // The search resumes behind the inserted name, so a name that contains the replaced path is
      // not matched again. With "/w/a" replaced by "/w/a.pdf" at 0, it goes on at 8.
      for (size_t at = 0; (at = error.find(ours, at)) != std::string::npos; at += theirs.size())
        error.replace(at, ours.size(), theirs);
    }
    // With no words from the converter, a status of 3 reads "<converter>: exit status 3"; a status
    // of 0 without a usable PDF, or a negative one, names just the target.
    if (error.empty()) error = status > 0 ? converter + ": exit status " + std::to_string(status) : out.Target();
    ShowOutputError(ctx, outtext::kPdfFailed, error);
    return OutputStatus::Failed;
  }
  out.WriteContentOf(pdf.Path());
  return CommitExportFile(ctx, out);
}

}  // namespace

// Makes no test for a loaded report or the export permission, unlike ConvertToPdf; a caller that
// depends on them tests first. The source joins the report's own files in the list the target is
// opened against.
OutputStatus RunPdfConverter(OutputContext& ctx, const std::string& source, const std::string& target,
                             const std::string& option) {
  SourceFiles sources = ctx.Sources();
  sources.Add(source);
  AtomicOutputFile out(target, sources);
  if (!ExportFileOpened(ctx, out)) return OutputStatus::Failed;
  return ConvertInto(ctx, source, out, option);
}

OutputStatus ConvertToPdf(OutputContext& ctx, const std::string& target, const std::string& option) {
  if (!ctx.ReportLoaded()) return OutputStatus::NothingLoaded;
  if (!PermissionGranted(ctx, Permission::Export)) return OutputStatus::NotAllowed;
  // Refused before anything is packed or converted, as the other exports are.
  AtomicOutputFile out(target, ctx.Sources());
  if (!ExportFileOpened(ctx, out)) return OutputStatus::Failed;
  std::string source = ctx.Loader.CurrentReportFile;
  // The report file on disk lacks marks changed since the load, so a pack of the shown report
  // becomes the converter's source. If packing fails, its status is returned and the target is
  // never committed.
  if (ctx.Annotations.AnnotationsChanged()) {
    source = CreateTimedWorkFile(ctx.Dirs.WorkFolder, "exp", ".kex", ctx.Time().Now());
    if (source.empty()) {
      ShowOutputError(ctx, outtext::kCannotCreate, ctx.Dirs.WorkFolder);
      return OutputStatus::Failed;
    }
    const OutputStatus packed = PackShownReport(ctx, source);
    if (packed != OutputStatus::Done) return packed;
  }
  return ConvertInto(ctx, source, out, option);
}

// Kind None returns before the outcome is shown, so a declined export stays silent here; every
// other kind reports its status, failures included. Any ExportMethod but "OLD", even an empty one,
// selects method 'C'.
OutputStatus WriteExport(OutputContext& ctx, OutputState& state, ExportKind kind, const std::string& path,
                         const std::string& csvDelimiter, bool withFontFormat) {
  OutputStatus status = OutputStatus::Declined;
  switch (kind) {
    case ExportKind::None:
      return OutputStatus::Declined;
    case ExportKind::Csv:
      status = ExportToCsv(ctx, state, state.ExportMethod == "OLD" ? 'O' : 'C', path, csvDelimiter);
      break;
    case ExportKind::Spreadsheet:
      status = WriteSpreadsheetFile(ctx, state, path, withFontFormat);
      break;
    case ExportKind::Text:
      status = ExportToText(ctx, state, path);
      break;
    case ExportKind::Pdf:
      status = ConvertToPdf(ctx, path);
      break;
  }
  ShowExportOutcome(ctx, status, path);
  return status;
}

OutputStatus ExportReportTo(OutputContext& ctx, OutputState& state, const std::string& path,
                            const std::string& csvDelimiter) {
  // Tested separately, not through MayExport, so that the caller can tell a missing report from a
  // refused permission.
  if (!ctx.ReportLoaded()) return OutputStatus::NothingLoaded;
  if (!PermissionGranted(ctx, Permission::Export)) return OutputStatus::NotAllowed;
  // When this yields None, for an unknown extension, an unwritable target or a declined
  // replacement, WriteExport turns it into Declined.
  const ExportKind kind = PrepareExportTarget(ctx, state, path, kAllExportKinds);
  return WriteExport(ctx, state, kind, path, csvDelimiter, true);
}

}  // namespace kex
