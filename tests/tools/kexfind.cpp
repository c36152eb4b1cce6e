// kexfind REPORT TEXT: loads a report as kexsnap does and finds TEXT from
// page 1 as the window's find does, letter case aside (TEXT as typed, in the
// user's locale), and prints the page
// the window would go to. Ends as grep does: 0 found, 1 no page holds it,
// 2 the report or the arguments could not be used. Standard error gets the
// processor time of the load and of the find walk apart: the bench times
// find against other tools with it.
#include <QGuiApplication>
#include <cstdio>
#include <ctime>

#include "common/Folders.h"
#include "document/Find.h"
#include "platform/ProcessThreads.h"
#include "tools/SnapSession.h"

namespace {
double ProcessorSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || argv[2][0] == '\0') {
    std::fprintf(stderr, "usage: kexfind REPORT TEXT\n");
    return 2;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  const kex::QtPoolThreadsLeave poolThreadsLeave;  // outlives the application
  QGuiApplication app(argc, argv);
  kextest::SnapSession snap(kex::ProgramFolderOfExecutable());
  if (snap.Load(argv[1]) != kex::ActivationOutcome::Loaded) {
    std::fprintf(stderr, "kexfind: %s was not loaded\n", argv[1]);
    return 2;
  }
  auto& ctx = snap.session.Interp;
  ctx.Search.SearchText = QString::fromLocal8Bit(argv[2]).toStdString();
  ctx.Search.MatchCase = 0;
  ctx.Pages.CurrentPage = 0;
  const double loaded = ProcessorSeconds();
  const bool found = kex::FindInReport(snap.session, kex::FindMode::Normal, 1, snap.busy);
  // The walk's own share of the whole, apart from the load before it.
  std::fprintf(stderr, "kexfind: load %.3f s, find %.3f s (processor time)\n", loaded, ProcessorSeconds() - loaded);
  if (!found) return 1;
  std::printf("%d\n", ctx.Pages.CurrentPage);
  return 0;
}
