// kexfind REPORT TEXT: loads a report as kexsnap does and finds TEXT from the
// first page with the viewer's find walk; prints the page that holds it.
// Whole-process timings of find against other tools use it.
#include <QGuiApplication>
#include <cstdio>

#include "common/Folders.h"
#include "document/Find.h"
#include "tools/SnapSession.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: kexfind REPORT TEXT\n");
    return 2;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  kextest::SnapSession snap(kex::ProgramFolderOfExecutable());
  if (snap.Load(argv[1]) != kex::ActivationOutcome::Loaded) {
    std::fprintf(stderr, "kexfind: %s was not loaded\n", argv[1]);
    return 1;
  }
  auto& ctx = snap.session.Interp;
  ctx.Search.SearchText = argv[2];
  ctx.Search.MatchCase = 0;
  ctx.Pages.CurrentPage = 0;
  if (!kex::FindInReport(snap.session, kex::FindMode::Normal, 1, snap.busy)) return 1;
  std::printf("%d\n", ctx.Pages.CurrentPage);
  return 0;
}
