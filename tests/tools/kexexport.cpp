// kexexport REPORT TARGET: loads a report through the real loader and
// exports it with the writers the window's export uses, the kind taken from
// the target's extension, for shell checks and for people.
#include <QGuiApplication>
#include <cstdio>
#include <string>
#include <sys/stat.h>

#include "common/Folders.h"
#include "output/Exports.h"
#include "tools/SnapSession.h"

namespace {

constexpr const char* kUsage =
    "usage: kexexport REPORT TARGET\n"
    "Exports REPORT as the viewer's export dialog does; the extension of TARGET\n"
    "chooses the kind, as it does there:\n"
    "  .csv        delimited text\n"
    "  .txt        plain text\n"
    "  .xls        spreadsheet table (HTML)\n"
    "  .xlsx       spreadsheet workbook\n"
    "  .pdf        PDF (through kex2pdf of the program folder)\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc != 3) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const std::string report = argv[1], target = argv[2];
  // The window's own choice of the writer, not a copy of it.
  const kex::ExportKind kind = kex::ExportKindOfName(target);
  if (kind == kex::ExportKind::None) {
    std::fprintf(stderr, "kexexport: %s: the extension names no export kind\n%s", target.c_str(), kUsage);
    return 2;
  }
  // No window is shown: work without a display unless told otherwise.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  kextest::SnapSession snap(kex::ProgramFolderOfExecutable());
  if (snap.Load(report) != kex::ActivationOutcome::Loaded) {
    std::fprintf(stderr, "kexexport: %s was not loaded\n", report.c_str());
    return 1;
  }
  kex::OutputUi ui;
  kex::AnnotatedReportWriter marks;
  kex::OutputContext ctx{snap.session, snap.loader, snap.folders, ui, marks, {}};
  kex::OutputState state;
  const kex::LayoutState& layout = snap.session.Interp.Layout;
  state.ExportMethod = kex::DecideExportMethod(snap.session.Store, layout.OpenDelimiter, layout.CloseDelimiter);
  const kex::OutputStatus status = kex::WriteExport(ctx, state, kind, target, snap.settings.CsvDelimiter, true);
  struct stat st;
  if (status != kex::OutputStatus::Done) {
    std::fprintf(stderr, "kexexport: %s: nothing was written\n", target.c_str());
    return 1;
  }
  if (::stat(target.c_str(), &st) != 0 || st.st_size == 0) {
    std::fprintf(stderr, "kexexport: %s: the export wrote nothing\n", target.c_str());
    return 1;
  }
  return 0;
}
