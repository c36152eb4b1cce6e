// The print program: prints a report from the one argument the viewer's
// print dialog writes ("#EXPERTMODE|report|printer|pages|copies|..."). A
// fourteenth field names a PDF file the pages go into instead of a printer.
#include <fcntl.h>
#include <unistd.h>

#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "apps/PageBuffers.h"
#include "apps/PrintOutcome.h"
#include "common/Fields.h"
#include "common/ProgramOptions.h"
#include "control/ControlProcess.h"
#include "control/Kex.h"
#include "platform/ScopedFd.h"

namespace {
constexpr const char* kUsage = "usage: kexprint \"#EXPERTMODE|report|printer|pages|copies|...\"\n";
constexpr const char* kHelp =
    "Prints a report with the choices the viewer's print dialog wrote into\n"
    "the one argument.\n"
    "  -h, --help    show this text and end\n"
    "  --version     show the version and end\n";

}  // namespace

int main(int argc, char** argv) {
  switch (kex::FindStandardOption({argv + 1, argv + argc})) {
    case kex::StandardOption::Help: std::printf("%s%s", kUsage, kHelp); return 0;
    case kex::StandardOption::Version: std::puts(kex::VersionLine("kexprint").c_str()); return 0;
    case kex::StandardOption::None: break;
  }
  if (argc != 2) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("QT_QPA_PLATFORM"))
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  kexapp::KeepPageBuffers();
  QGuiApplication app(argc, argv);
  // No box can be shown here: what a box would tell becomes a note on
  // standard error, and only a question ends the call.
  kex::ControlProcess process;
  kex::Kex control(process);
  if (!control.Response.IsEmpty()) {
    std::fprintf(stderr, "kexprint: %s\n", control.LastError().c_str());
    return 1;
  }
  // Whoever started the print may follow it page by page.
  kex::ScopedFd progress;
  if (const char* file = std::getenv(kex::kPrintProgressVariable); file && *file)
    progress.reset(::open(file, O_WRONLY | O_NOFOLLOW | O_CLOEXEC));
  if (progress.get() >= 0)
    process.Printer.OnPageBegun = [fd = progress.get()](int64_t pages) {
      const std::string count = std::to_string(pages) + "\n";
      (void)!::pwrite(fd, count.data(), count.size(), 0);
    };
  // Handed a work copy, it names the report as its starter shows it.
  if (const char* name = std::getenv(kex::kPrintReportNameVariable); name && *name) process.ShownReportName = name;
  control.ViewerArguments = argv[1];
  control.PrintToPdf = kex::NthField(argv[1], 14, "|");
  int16_t prompt = 0, refresh = 0, noPrint = 0;
  control.PrintReport(prompt, refresh, noPrint);
  double response = 0;
  control.Response.ToNumber(response);
  if (response == 0) {
    kexapp::WriteLines("kexprint", control.LastError());
    return 0;
  }
  kexapp::WriteLines("kexprint", kexapp::PrintFailure(control, process.ShownReportName.empty()
                                                                  ? kex::NthField(argv[1], 2, "|")
                                                                  : process.ShownReportName));
  return 1;
}
