// kexexport REPORT TARGET...: loads a report through the real loader and
// exports it with the writers the window's export uses, the kind taken from
// the target's extension, for shell checks and for people. Several targets
// are written one after the other, as the window's export writes them.
#include <sys/resource.h>

#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>
#include <sys/stat.h>

#include "apps/ProgramFailure.h"
#include "common/Folders.h"
#include "output/Exports.h"
#include "platform/ProcessThreads.h"
#include "tools/SnapSession.h"

namespace {

constexpr const char* kLimitOption = "--limit=";
constexpr const char* kUsage =
    "usage: kexexport [--limit=BYTES] REPORT TARGET [TARGET...]\n"
    "Exports REPORT as the viewer's export dialog does; the extension of TARGET\n"
    "chooses the kind, as it does there:\n"
    "  .csv        delimited text\n"
    "  .txt        plain text\n"
    "  .xls        spreadsheet table (HTML)\n"
    "  .xlsx       spreadsheet workbook\n"
    "  .pdf        PDF (through kex2pdf of the program folder)\n"
    "With several targets each is said on standard output as \"TARGET: written\"\n"
    "or \"TARGET: not written\"; the status is 0 only when every one was.\n"
    "--limit=BYTES: once the report is shown, no file may grow past BYTES, as\n"
    "on a disk that fills while the window shows the report.\n";

int Run(int argc, char** argv) {
  if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  std::vector<std::string> args(argv + 1, argv + argc);
  std::optional<rlim_t> limit;
  if (!args.empty() && args[0].starts_with(kLimitOption)) {
    limit = std::strtoull(args[0].c_str() + std::strlen(kLimitOption), nullptr, 10);
    args.erase(args.begin());
  }
  if (args.size() < 2) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const std::string report = args[0];
  const std::vector<std::string> targets(args.begin() + 1, args.end());
  // The window's own choice of the writer, not a copy of it.
  for (const std::string& target : targets) {
    if (kex::ExportKindOfName(target) != kex::ExportKind::None) continue;
    std::fprintf(stderr, "kexexport: %s: the extension names no export kind\n%s", target.c_str(), kUsage);
    return 2;
  }
  // No window is shown: work without a display unless told otherwise.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  const kex::QtPoolThreadsLeave poolThreadsLeave;  // outlives the application
  QGuiApplication app(argc, argv);
  kextest::SnapSession snap(kex::ProgramFolderOfExecutable());
  if (snap.Load(report) != kex::ActivationOutcome::Loaded) {
    std::fprintf(stderr, "kexexport: %s was not loaded\n", report.c_str());
    return 1;
  }
  if (limit) {
    // As a user's shell sets it: a write past it raises SIGXFSZ, which the
    // export's writers hold back to fail as writes.
    const rlimit bytes{*limit, *limit};
    ::setrlimit(RLIMIT_FSIZE, &bytes);
  }
  kex::OutputUi ui;
  kex::AnnotatedReportWriter marks;
  kex::OutputContext ctx{snap.session, snap.loader, snap.folders, ui, marks, {}};
  kex::OutputState state;
  const kex::LayoutState& layout = snap.session.Interp.Layout;
  state.ExportMethod = kex::DecideExportMethod(snap.session.Store, layout.OpenDelimiter, layout.CloseDelimiter);
  int failed = 0;
  for (const std::string& target : targets) {
    const kex::OutputStatus status =
        kex::WriteExport(ctx, state, kex::ExportKindOfName(target), target, snap.settings.CsvDelimiter, true);
    struct stat st;
    bool written = status == kex::OutputStatus::Done;
    if (!written) {
      std::fprintf(stderr, "kexexport: %s: nothing was written\n", target.c_str());
    } else if (::stat(target.c_str(), &st) != 0 || st.st_size == 0) {
      std::fprintf(stderr, "kexexport: %s: the export wrote nothing\n", target.c_str());
      written = false;
    }
    if (targets.size() > 1) std::printf("%s: %s\n", target.c_str(), written ? "written" : "not written");
    failed += written ? 0 : 1;
  }
  return failed == 0 ? 0 : 1;
}

}  // namespace

// As the window ends the export, whatever it meets (memory running short
// as the report loads, say): with the cause, never by a signal.
int main(int argc, char** argv) {
  return kexapp::RunGuarded("kexexport", [&] { return Run(argc, argv); });
}
