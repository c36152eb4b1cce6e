// The first jump to a far page as the user makes it: the last page of the
// generated 1,000,000-line report shown through the main window right after
// the load, against showing page 1 again, on the plain report, on one
// whose every line chooses a character set and on one whose every page
// begins with a spacing line of its own. Each page starts from a state
// pagination recorded, so the far page costs what page 1 does.
#include <stdlib.h>
#include <time.h>

#include <QApplication>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "BenchWindow.h"
#include "GeneratedReport.h"

namespace {
constexpr int kLines = 1000000;
constexpr int kRuns = 3;

struct Jumps {
  double last = 0, first = 0;  // the least of the runs
};

// Loads `report` into a fresh window `kRuns` times; each time, after a turn
// to page 2, page 1 is shown again, then the last page for the first time.
Jumps Measure(QApplication& app, const std::string& folder, const std::string& report) {
  Jumps best{1e9, 1e9};
  for (int run = 0; run < kRuns; ++run) {
    kexbench::BenchWindow w(folder);
    if (!w.Load(report)) std::exit(1);
    kex::rpg_01& window = w.window;
    kex::DocumentEngine& engine = w.engine;
    app.processEvents();  // the window's first showing is no jump
    // A turn to page 2 first: what the window does once, at its first turn,
    // is no part of either jump.
    window.GoToNextPage();
    app.processEvents();
    double cpu = kexbench::ProcessorSeconds();
    window.GoToFirstPage();
    app.processEvents();
    best.first = std::min(best.first, kexbench::ProcessorSeconds() - cpu);
    cpu = kexbench::ProcessorSeconds();
    window.GoToLastPage();
    app.processEvents();
    best.last = std::min(best.last, kexbench::ProcessorSeconds() - cpu);
    if (engine.CurrentPage() != engine.PageCount()) {
      std::fprintf(stderr, "the last page was not reached\n");
      std::exit(1);
    }
    window.hide();
  }
  return best;
}
}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const std::string folder = kexbench::BenchFolder("kex-farpage");
  if (folder.empty()) return 1;
  const Jumps plain = Measure(app, folder, kexbench::GenerateReport(folder + "/plain.kex", kLines));
  const Jumps charsets = Measure(app, folder, kexbench::GenerateReport(folder + "/charsets.kex", kLines, true));
  const Jumps spacings = Measure(app, folder, kexbench::GenerateReport(folder + "/spacings.kex", kLines, false, true));
  std::printf("1,000,000-line reports, processor time through the window (least of %d loads)\n", kRuns);
  std::printf("  plain:          last page first %7.4f s, page 1 again %7.4f s (%.2f x)\n", plain.last, plain.first,
              plain.last / plain.first);
  std::printf("  charset turns:  last page first %7.4f s, page 1 again %7.4f s (%.2f x)\n", charsets.last,
              charsets.first, charsets.last / charsets.first);
  std::printf("  spacing a page: last page first %7.4f s, page 1 again %7.4f s (%.2f x)\n", spacings.last,
              spacings.first, spacings.last / spacings.first);
  // One line for bench/peers.sh.
  std::printf("far-page-cpu-seconds %.4f %.4f %.4f %.4f %.4f %.4f\n", plain.last, plain.first, charsets.last,
              charsets.first, spacings.last, spacings.first);
  std::system(("rm -rf '" + folder + "'").c_str());
  return 0;
}
