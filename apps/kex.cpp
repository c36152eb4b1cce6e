// The report viewer.
#include <QApplication>
#include <QTimer>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "common/Folders.h"
#include "platform/Clock.h"
#include "platform/qt/RegionalClock.h"
#include "platform/qt/Encoding.h"
#include "platform/qt/QtDesktop.h"
#include "viewer/DocumentEngine.h"
#include "viewer/Startup.h"
#include "viewer/ViewerContext.h"
#include "viewer/rpg_01.h"

namespace {
// KEX_SNAPSHOT=FILE.png writes a picture of the window a moment after it is
// shown and ends the viewer: for looking at the window without a person.
constexpr int kSnapshotDelayMs = 1500;

void ArrangeSnapshot(kex::rpg_01& window) {
  const char* file = std::getenv("KEX_SNAPSHOT");
  if (!file || !*file) return;
  QString path = kex::PathToQt(file);
  QTimer::singleShot(kSnapshotDelayMs, &window, [&window, path] {
    window.grab().save(path, "PNG");
    window.close();
  });
}
}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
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
  kex::FinishStartup(context, window, busy);
  window.ShowInState(context.options.MainWindowState);
  window.LoadReport(context.CurrentReportFile);
  ArrangeSnapshot(window);

  int rc = app.exec();
  kex::RunExitRoutine(context, boxes);
  return rc;
}
