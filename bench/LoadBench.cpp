// Whole-report timings on a generated 200,000-line report: reading the file
// (the floor any viewer pays), loading it to page 1 shown (line store written,
// whole report paginated), and drawing a page far inside it.
#include <QGuiApplication>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "GeneratedReport.h"
#include "common/Folders.h"
#include "tools/SnapSession.h"

namespace {
// Reads the steady clock, so a change of the system time during a run cannot bend a timing.
double Seconds(std::chrono::steady_clock::time_point from) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

}  // namespace

int main(int argc, char** argv) {
  // Qt picks its platform plugin while the application object is made, so this must come first; a
  // value the caller has set is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const std::string path = kexbench::GenerateReport("/tmp/kex-bench-200k.kex", 200000);

  auto t = std::chrono::steady_clock::now();
  {
    std::ifstream in(path, std::ios::binary);
    std::string buf(1 << 16, '\0');
    // The last read usually comes up short and fails, yet gcount still holds its bytes; one more
    // turn then gets none and ends the loop.
    while (in.read(buf.data(), static_cast<std::streamsize>(buf.size())) || in.gcount() > 0) {
    }
  }
  const double readFile = Seconds(t);

  double load = 1e9, page = 1e9;
  int32_t pages = 0;
  for (int round = 0; round < 3; ++round) {
    // A new session each round, made before the clock starts, so its construction stays out of the
    // load time.
    kextest::SnapSession snap(kex::ProgramFolderOfExecutable());
    t = std::chrono::steady_clock::now();
    if (snap.Load(path) != kex::ActivationOutcome::Loaded) {
      std::fprintf(stderr, "the report was not loaded\n");
      return 1;
    }
    load = std::min(load, Seconds(t));
    pages = snap.session.PageCount();
    for (int i = 0; i < 5; ++i) {
      t = std::chrono::steady_clock::now();
      snap.DrawPage(3000, 1);
      // The fastest of fifteen draws is kept, five in each of three rounds.
      page = std::min(page, Seconds(t));
    }
  }
  std::printf("200,000-line report, %d pages\n", pages);
  std::printf("  read the file:          %8.1f ms\n", readFile * 1e3);
  std::printf("  load to page 1 shown:   %8.1f ms  (%.0f x reading the file)\n", load * 1e3, load / readFile);
  std::printf("  draw page 3000:         %8.2f ms\n", page * 1e3);
  std::remove(path.c_str());
  return 0;
}
