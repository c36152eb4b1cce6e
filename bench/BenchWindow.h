#pragma once
// The main window as the window benchmarks drive it: folders of its own in
// `folder`, the program's language file, bars of the usual heights, shown
// at 1280 x 900 without a display.
#include <sys/stat.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/Folders.h"
#include "common/LanguageTable.h"
#include "platform/Clock.h"
#include "platform/Desktop.h"
#include "platform/MessageBoxes.h"
#include "viewer/DocumentEngine.h"
#include "viewer/ViewerContext.h"
#include "viewer/rpg_01.h"

namespace kexbench {

// Processor time of the whole process: on a machine shared with other work
// the clock measures the others too.
inline double ProcessorSeconds() {
  timespec t{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// A new folder /tmp/NAME-XXXXXX for the benchmark's files; "" when none can be made.
inline std::string BenchFolder(const std::string& name) {
  std::string pattern = "/tmp/" + name + "-XXXXXX";
  return ::mkdtemp(pattern.data()) ? pattern : std::string();
}

inline bool SetUpWindowContext(kex::ViewerContext& ctx, const std::string& folder) {
  ctx.folders.ProgramFolder = kex::ProgramFolderOfExecutable();
  ctx.folders.DataFolder = folder + "/data";
  ctx.folders.WorkFolder = folder + "/work";
  ::mkdir(ctx.folders.DataFolder.c_str(), 0700);
  kex::CreateWorkFolders(ctx.folders, kex::FolderOwner::Viewer, nullptr);
  kex::LoadLanguageFile(ctx.folders.ProgramFolder, ctx.language);
  ctx.bars.MainToolbarHeight = 360;
  ctx.bars.AnnotationBarHeight = 360;
  ctx.bars.AddressBarHeight = 390;
  ctx.bars.StatusBarHeight = 390;
  return true;
}

struct BenchWindow {
  explicit BenchWindow(const std::string& folder) : ready(SetUpWindowContext(ctx, folder)) {
    window.resize(1280, 900);
    window.show();
  }
  // False, said on standard error, when the report is not loaded.
  bool Load(const std::string& report) {
    window.LoadReport(report);
    if (!engine.HasReport()) std::fprintf(stderr, "the report was not loaded\n");
    return engine.HasReport();
  }

  kex::ViewerContext ctx;
  bool ready;  // ctx set up, before the engine and the window take it
  kex::StderrMessageBoxes boxes;
  kex::RecordingBusyPointer busy;
  kex::SystemClock clock;
  kex::DocumentEngine engine{ctx, boxes, busy, clock};
  kex::rpg_01 window{ctx, engine, boxes, busy};
};

}  // namespace kexbench
