#pragma once
// What the window tests share: the real language file of the build and a
// viewer context with folders of its own.
#include <string>

#include "common/LanguageTable.h"
#include "support/TestSupport.h"
#include "viewer/ViewerContext.h"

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

}  // namespace kextest
