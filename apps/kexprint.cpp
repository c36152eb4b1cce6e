// The print program: prints a report from the one argument the viewer's
// print dialog writes ("#EXPERTMODE|report|printer|pages|copies|..."). A
// fourteenth field names a PDF file the pages go into instead of a printer.
#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "apps/PageBuffers.h"
#include "apps/ProgramFailure.h"
#include "apps/PrintOutcome.h"
#include "common/Fields.h"
#include "common/PagesBegun.h"
#include "common/ProgramOptions.h"
#include "control/ControlProcess.h"
#include "control/Kex.h"
#include "control/PrintDriver.h"
#include "platform/FileWrites.h"
#include "platform/ProcessThreads.h"

namespace {
constexpr const char* kUsage = "usage: kexprint \"#EXPERTMODE|report|printer|pages|copies|...\"\n";
constexpr const char* kHelp =
    "Prints a report with the choices the viewer's print dialog wrote into\n"
    "the one argument.\n"
    "  -h, --help    show this text and end\n"
    "  --version     show the version and end\n";

int Run(int argc, char** argv) {
  // Ours alone, the process holds no write to the file-size limit's
  // signal: a write past a user's ulimit fails and is said.
  kex::IgnoreFileSizeSignal();
  switch (kex::FindStandardOption({argv + 1, argv + argc})) {
    case kex::StandardOption::Help: std::printf("%s%s", kUsage, kHelp); return 0;
    case kex::StandardOption::Version: std::puts(kex::VersionLine("kexprint").c_str()); return 0;
    case kex::StandardOption::None: break;
  }
  if (argc != 2) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  // A report's name alone says nothing of the printer, pages and copies,
  // and paper printed on a guess is not taken back: it is refused, naming
  // what to give instead.
  if (!kex::IsExpertModeString(argv[1])) {
    std::fprintf(stderr,
                 "kexprint: %s: not a print string: kexprint takes one argument beginning \"#EXPERTMODE|\", "
                 "as the viewer's print dialog writes it (\"#EXPERTMODE|REPORT|PRINTER|PAGES|COPIES|...\"); "
                 "kex2pdf REPORT TARGET prints a report into a PDF file\n",
                 argv[1]);
    return 2;
  }
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("QT_QPA_PLATFORM"))
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  kexapp::KeepPageBuffers();
  const kex::QtPoolThreadsLeave poolThreadsLeave;  // outlives the application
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
  process.Printer.OnPageBegun = kex::PageCountKeeper();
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

}  // namespace

int main(int argc, char** argv) {
  return kexapp::RunGuarded("kexprint", [&] { return Run(argc, argv); });
}
