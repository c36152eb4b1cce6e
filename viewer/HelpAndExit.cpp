/*
 * Holds the clean-up run on leaving the viewer and the opening of the help file and the web site.
 * The two openers check their target first, then hand it to the desktop with the text to show if
 * nothing opens it.
 */
#include "viewer/HelpAndExit.h"

#include "common/LanguageTable.h"
#include "common/Paths.h"
#include "common/SideFiles.h"
#include "common/TextFile.h"
#include "platform/Desktop.h"
#include "platform/MessageBoxes.h"
#include "platform/Processes.h"
#include "platform/qt/QtDesktop.h"
#include "viewer/ViewerContext.h"

namespace kex {
namespace {
// Numbers of entries in the language table, looked up when a text is needed.
constexpr int kWebSiteText = 281;
constexpr int kNotesNotWritten = 461;
constexpr int kViewerBoxTitle = 140;
constexpr int kNothingOpensIt = 430;
constexpr int kHelpPageMissing = 431;
}  // namespace

void RunExitRoutine(ViewerContext& ctx, MessageBoxes& boxes) {
  if (ctx.exitDone) return;
  // Set before the work starts, so a call arriving while the message box below is open returns at
  // once.
  ctx.exitDone = true;
  std::string error;
  // A failed write is reported, but the clean-up still goes on.
  if (!WriteYellowNoteDefaults(ctx.folders.DataFolder, ctx.files.notes, &error))
    boxes.Show(ctx.language(kNotesNotWritten) + " " + error, ctx.language(kViewerBoxTitle),
               BoxIcon::Exclamation, BoxButtons::Ok);
  ctx.CurrentReportFile.clear();
  CleanUpOnExit(ctx.folders, ctx.instanceLock);
}

void OpenHelpFile(const ViewerContext& ctx, MessageBoxes& boxes, QObject* window) {
  const LanguageTable& l = ctx.language;
  if (FileExists(ctx.HelpFile) != 1) {
    boxes.Show(EntryWithName(l(kHelpPageMissing), ctx.HelpFile), l(kViewerBoxTitle), BoxIcon::Exclamation,
               BoxButtons::Ok);
    return;
  }
  OpenOnDesktopOrSay(ctx.HelpFile, window, boxes, l(kNothingOpensIt), l(kViewerBoxTitle));
}

void OpenWebSite(const ViewerContext& ctx, MessageBoxes& boxes, QObject* window) {
  // Only a web address is handed to the desktop: the text comes from a file.
  std::string site = TrimBlanks(ctx.language(kWebSiteText));
  // Letter case does not matter; an empty entry or another scheme is passed over without a
  // message.
  if (StartsWithNoCase(site, "https://") || StartsWithNoCase(site, "http://"))
    OpenOnDesktopOrSay(site, window, boxes, ctx.language(kNothingOpensIt), ctx.language(kViewerBoxTitle));
}

}  // namespace kex
