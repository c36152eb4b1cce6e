#pragma once
// What the window tests share: the real language file of the build and a
// viewer context with folders of its own.
#include <memory>
#include <string>

#include "common/LanguageTable.h"
#include "platform/Clock.h"
#include "platform/Desktop.h"
#include "platform/MessageBoxes.h"
#include "support/TestSupport.h"
#include "viewer/DocumentEngine.h"
#include "viewer/ViewerContext.h"
#include "viewer/rpg_01.h"
#include "WindowInvariants.h"

namespace kextest {

// A context as start-up leaves it, with the built language file loaded.
inline void PrepareContext(kex::ViewerContext& ctx, const TempDir& dir) {
  ctx.folders.ProgramFolder = KEX_PROGRAM_DIR;
  ctx.folders.DataFolder = dir / "data";
  ctx.folders.WorkFolder = dir / "work";
  ::mkdir(ctx.folders.DataFolder.c_str(), 0700);
  ::mkdir(ctx.folders.WorkFolder.c_str(), 0700);
  kex::LoadLanguageFile(KEX_PROGRAM_DIR, ctx.language);
  ctx.bars.AddressBarHeight = 390;
  ctx.bars.AnnotationBarHeight = 360;
}

// The main window over a context of its own, its boxes and busy pointer
// recorded, made by MakeWindow.
struct MainWindowParts {
  MainWindowParts() {
    PrepareContext(ctx, dir);
    ctx.files.settings.MaxYDefault = "500";
    ctx.bars.MainToolbarHeight = 360;
    ctx.bars.StatusBarHeight = 390;
  }
  kex::rpg_01& MakeWindow() {
    engine = std::make_unique<kex::DocumentEngine>(ctx, boxes, busy, clock);
    window = std::make_unique<kex::rpg_01>(ctx, *engine, boxes, busy);
    window->resize(1000, 700);
    return *window;
  }

  TempDir dir;
  kex::ViewerContext ctx;
  kextest::WatchedBoxes boxes;
  kex::RecordingBusyPointer busy;
  kex::SystemClock clock;
  std::unique_ptr<kex::DocumentEngine> engine;
  std::unique_ptr<kex::rpg_01> window;  // goes before the engine it reads
};

}  // namespace kextest
