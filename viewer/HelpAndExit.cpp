#include "viewer/HelpAndExit.h"

#include "common/LanguageTable.h"
#include "common/Paths.h"
#include "common/SideFiles.h"
#include "common/TextFile.h"
#include "platform/Desktop.h"
#include "platform/MessageBoxes.h"
#include "platform/Processes.h"
#include "viewer/ViewerContext.h"

namespace kex {
namespace {
constexpr int kWebSiteText = 281;
constexpr int kNotesNotWritten = 461;
constexpr int kViewerBoxTitle = 140;
}  // namespace

void RunExitRoutine(ViewerContext& ctx, MessageBoxes& boxes) {
  if (ctx.exitDone) return;
  ctx.exitDone = true;
  std::string error;
  if (!WriteYellowNoteDefaults(ctx.folders.DataFolder, ctx.files.notes, &error))
    boxes.Show(ctx.language(kNotesNotWritten) + " " + error, ctx.language(kViewerBoxTitle),
               BoxIcon::Exclamation, BoxButtons::Ok);
  ctx.CurrentReportFile.clear();
  CleanUpOnExit(ctx.folders, ctx.instanceLock);
}

void OpenHelpFile(const ViewerContext& ctx) {
  if (FileExists(ctx.HelpFile) == 1) OpenWithDesktop(ctx.HelpFile);
}

void OpenWebSite(const ViewerContext& ctx) {
  // Only a web address is handed to the desktop: the text comes from a file.
  std::string site = TrimBlanks(ctx.language(kWebSiteText));
  if (StartsWithNoCase(site, "https://") || StartsWithNoCase(site, "http://"))
    OpenWithDesktop(site);
}

}  // namespace kex
