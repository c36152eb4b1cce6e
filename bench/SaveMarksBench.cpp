// One check mark saved into the generated 1,000,000-line report through the
// main window, as the exit saves it (the copy written, read back and
// checked, packed over the report), against loading the report until the
// window has settled and one write of the saved bytes by the pack writer:
// processor time and the memory each takes beyond what the process held
// before it.
#include <stdlib.h>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <cstdio>
#include <fstream>
#include <string>

#include "BenchWindow.h"
#include "GeneratedReport.h"
#include "annot/PageCanvas.h"
#include "common/Paths.h"
#include "document/PackFile.h"
#include "output/PackReport.h"

namespace {
constexpr int kLines = 1000000;  // a smaller count may be given, to profile

// A field of /proc/self/status, in kB.
long StatusKb(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field, 0) == 0) return std::strtol(line.c_str() + std::string(field).size(), nullptr, 10);
  return 0;
}

// The most the process held since the last call, beyond what it held then.
struct PeakSince {
  long base;
  PeakSince() : base(StatusKb("VmRSS:")) {
    // Resets the peak to what is held now.
    std::ofstream("/proc/self/clear_refs") << "5";
  }
  double Megabytes() const { return static_cast<double>(StatusKb("VmHWM:") - base) / 1024; }
};

// Serves the window's events until none has come for a while: what it does
// after its first events (painting, work it posted) is part of the load the
// user waits for.
void Settle() {
  for (int idle = 0; idle < 3;) {
    const double before = kexbench::ProcessorSeconds();
    QEventLoop loop;
    QTimer::singleShot(100, &loop, &QEventLoop::quit);
    loop.exec();
    idle = kexbench::ProcessorSeconds() - before < 0.002 ? idle + 1 : 0;
  }
}
}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const std::string folder = kexbench::BenchFolder("kex-savemarks");
  if (folder.empty()) return 1;
  const int lines = argc > 1 ? std::atoi(argv[1]) : kLines;
  if (lines <= 0) return 1;
  const std::string report = kexbench::GenerateReport(folder + "/plain.kex", lines);

  kexbench::BenchWindow w(folder);
  app.processEvents();
  const PeakSince loadPeak;
  double cpu = kexbench::ProcessorSeconds();
  if (!w.Load(report)) return 1;
  app.processEvents();
  const double firstEvents = kexbench::ProcessorSeconds() - cpu;
  Settle();
  const double load = kexbench::ProcessorSeconds() - cpu;
  const double loadMb = loadPeak.Megabytes();

  kex::rpg_01& window = w.window;
  window.GoToPageNumber(w.engine.PageCount() / 2);
  app.processEvents();
  window.Canvas()->MouseUp(kex::kLeftButton, kex::kCtrlKey, 1000, 1000);
  if (!window.AnnotationsChanged()) {
    std::fprintf(stderr, "no mark was made\n");
    return 1;
  }
  const PeakSince savePeak;
  cpu = kexbench::ProcessorSeconds();
  const bool saved = window.WriteAnnotatedReport(report, kex::FolderPart(report), true);
  const double save = kexbench::ProcessorSeconds() - cpu;
  const double saveMb = savePeak.Megabytes();
  if (!saved || kex::IsPackFile(report) != kex::kIsPackFile) {
    std::fprintf(stderr, "the marks were not saved\n");
    return 1;
  }

  // The bytes the save packed, taken out again, packed once more by the
  // same writer: the least a save of them can cost.
  kex::PackedReport packed;
  std::string why;
  if (!kex::OpenPackedReport(report, report, w.ctx.folders.WorkFolder, w.ctx.language.BuiltInShiftKey, packed, &why)) {
    std::fprintf(stderr, "the saved report cannot be opened: %s\n", why.c_str());
    return 1;
  }
  kex::PackOptions options;
  options.WorkFolder = w.ctx.folders.WorkFolder;
  options.ShiftKey = w.ctx.language.BuiltInShiftKey;
  const PeakSince writePeak;
  cpu = kexbench::ProcessorSeconds();
  const kex::PackResult once = kex::PackReport(packed.report, folder + "/once.kex", folder, options);
  const double write = kexbench::ProcessorSeconds() - cpu;
  const double writeMb = writePeak.Megabytes();
  if (once.status != kex::PackStatus::Packed) {
    std::fprintf(stderr, "the saved bytes were not packed again: %s\n", once.error.c_str());
    return 1;
  }

  std::printf("%d-line report, %d pages, one check mark, through the window\n", lines, w.engine.PageCount());
  std::printf("  load:         %7.2f s processor, %7.1f MB more  (%.2f s to its first events served)\n", load, loadMb,
              firstEvents);
  std::printf("  one write:    %7.2f s processor, %7.1f MB more\n", write, writeMb);
  std::printf("  save a mark:  %7.2f s processor, %7.1f MB more  (%.2f x load + one write, %.1f x the load's memory)\n",
              save, saveMb, save / (load + write), saveMb / loadMb);
  std::printf("save-marks %.3f %.1f %.3f %.1f %.3f %.3f\n", load, loadMb, save, saveMb, write, save / (load + write));
  std::system(("rm -rf '" + folder + "'").c_str());
  return 0;
}
