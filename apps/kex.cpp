// The report viewer.
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "apps/ProgramFailure.h"
#include "common/Folders.h"
#include "common/ProgramOptions.h"
#include "common/StartupOptions.h"
#include "interp/ReportErrors.h"
#include "platform/Clock.h"
#include "platform/FileWrites.h"
#include "platform/ProcessThreads.h"
#include "platform/qt/RegionalClock.h"
#include "platform/qt/Encoding.h"
#include "platform/qt/QtDesktop.h"
#include "platform/qt/QtFiles.h"
#include "viewer/ApplicationIcon.h"
#include "viewer/DocumentEngine.h"
#include "viewer/Startup.h"
#include "viewer/ViewerApplication.h"
#include "viewer/ViewerContext.h"
#include "viewer/rpg_01.h"

namespace {
// KEX_SNAPSHOT=FILE.png writes a picture of the window a moment after it is
// shown and ends the viewer: for looking at the window without a person.
constexpr int kSnapshotDelayMs = 1500;

// The switches are listed from the parser's own table.
std::string Usage() {
  std::string text =
      "usage: kex [REPORT] [/SWITCHES]\n"
      "Shows a report: a file, a web address or a viewkexreport: link.\n"
      "  /SWITCHES     start-up switches in one word, for example /EL:\n";
  for (const kex::ViewerOption& option : kex::ViewerOptionTable()) {
    std::string written(option.Written);
    written.resize(std::max<size_t>(written.size(), 10), ' ');
    text += "      " + written + "  " + std::string(option.Meaning) + "\n";
  }
  text +=
      "  -h, --help    show this text and end\n"
      "  --version     show the version and end\n";
  return text;
}

void ArrangeSnapshot(kex::rpg_01& window) {
  const char* file = std::getenv("KEX_SNAPSHOT");
  if (!file || !*file) return;
  const std::string path = file;
  QTimer::singleShot(kSnapshotDelayMs, &window, [&window, path] {
    kex::WriteImageFile(window.grab().toImage(), path, "PNG");
    window.close();
  });
}

int Run(int argc, char** argv) {
  // Ours alone, the process holds no write to the file-size limit's
  // signal: a write past a user's ulimit fails and is said.
  kex::IgnoreFileSizeSignal();
  switch (kex::FindStandardOption({argv + 1, argv + argc})) {
    case kex::StandardOption::Help: std::fputs(Usage().c_str(), stdout); return 0;
    case kex::StandardOption::Version: std::puts(kex::VersionLine("kex").c_str()); return 0;
    case kex::StandardOption::None: break;
  }
  // A word of options no report answers to is said, not opened as one.
  if (const std::string unknown = kex::FindUnknownOption({argv + 1, argv + argc}, ".kex"); !unknown.empty()) {
    std::fprintf(stderr, "kex: %s: unknown option\n%s", unknown.c_str(), Usage().c_str());
    return 2;
  }
  const kex::QtPoolThreadsLeave poolThreadsLeave;  // outlives the application
  kex::ViewerApplication app(argc, argv);
  // The desktop matches the window to kex.desktop and shows its icon.
  QGuiApplication::setDesktopFileName(QStringLiteral("kex"));
  QApplication::setWindowIcon(kex::ApplicationIcon(kex::ProgramFolderOfExecutable()));
  std::vector<std::string> args(argv + 1, argv + argc);

  kex::ViewerContext context;
  kex::QtMessageBoxes boxes;
  kex::QtBusyPointer busy;
  kex::RegionalClock clock;
  kex::StartupServices services{kex::ProgramFolderOfExecutable(), args, boxes, clock, busy};
  kex::StartupResult result = kex::PrepareStartup(context, services);
  if (result != kex::StartupResult::Ready) return kex::ExitCodeOf(result);

  kex::DocumentEngine engine(context, boxes, busy, clock);
  kex::rpg_01 window(context, engine, boxes, busy);
  // Every way out ends every event loop, also a dialog's or a wait's.
  window.EndProgram = [] { QCoreApplication::exit(0); };
  boxes.SetParent(&window);
  app.OnFailure = [&boxes](const std::string& said) {
    boxes.Show(said, kex::kProgramTitle, kex::BoxIcon::Exclamation, kex::BoxButtons::Ok);
  };
  kex::FinishStartup(context, window, busy);
  window.ShowInState(context.options.MainWindowState);
  // As if the window had been asked for it: a failure leaves it up, empty.
  try {
    window.LoadReport(context.CurrentReportFile);
  } catch (...) {
    app.TellCurrentFailure();
  }
  // An exit word of the first report has ended the viewer already: there is
  // no event loop yet to leave.
  if (window.ProgramEnding()) return 0;
  ArrangeSnapshot(window);

  int rc = app.exec();
  kex::RunExitRoutine(context, boxes);
  return rc;
}

}  // namespace

int main(int argc, char** argv) {
  return kexapp::RunGuarded("kex", [&] { return Run(argc, argv); });
}
