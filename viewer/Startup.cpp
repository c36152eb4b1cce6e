/*
 * Runs start-up in two halves around the creation of the main window, both writing into one
 * ViewerContext. PrepareStartup needs no window: it settles the folders, takes the instance lock,
 * loads the language and then reads the command line and side files, leaving at the first step
 * that fails. FinishStartup works from what the first half stored, asks the window for its toolbar
 * heights and applies the option switches over the defaults. It must run only after a Ready
 * result, since it uses the program folder and the parsed command line.
 */
#include "viewer/Startup.h"

#include "common/CommandLine.h"
#include "common/LanguageTable.h"
#include "common/Numbers.h"
#include "common/Paths.h"
#include "common/SideFiles.h"
#include "common/TextFile.h"
#include "common/ViewerSettings.h"
#include "platform/Desktop.h"
#include "platform/MessageBoxes.h"
#include "platform/Processes.h"
#include "viewer/PagePicture.h"
#include "viewer/ViewerContext.h"
#include "viewer/rpg_01.h"

namespace kex {
namespace {
constexpr const char* kStartupBoxTitle = "kex";
constexpr int kLanguageNotInFile = 429;
}  // namespace

// The statuses do not follow the enumerators' order, so the result cannot simply be cast:
// WorkFolderRefused is the second enumerator and gives 3, LanguageMissing is the third and gives
// 2.
int ExitCodeOf(StartupResult result) {
  switch (result) {
    case StartupResult::Ready: return 0;
    case StartupResult::WorkFolderRefused: return 3;
    case StartupResult::LanguageMissing: return 2;
    case StartupResult::ConnectionFailed: return 4;
  }
  return 1;
}

StartupResult PrepareStartup(ViewerContext& ctx, const StartupServices& s) {
  Folders& f = ctx.folders;
  f.ProgramFolder = s.ProgramFolder;
  // Set first because the two calls below take the data folder.
  f.DataFolder = DataFolder();
  f.WorkFolder = WorkFolder(f.DataFolder);
  f.MaxPages = MaxPages(f.DataFolder);
  std::string error;
  if (!CreateWorkFolders(f, FolderOwner::Viewer, &error)) {
    // No language table yet: the text comes from the folder routine.
    s.Boxes.Show(error + "\nThe viewer cannot start.", kStartupBoxTitle, BoxIcon::Critical,
                 BoxButtons::Ok);
    return StartupResult::WorkFolderRefused;
  }
  // Taken only after the work folders were made, because the lock is given that folder.
  ctx.instanceLock.Acquire(f.WorkFolder);

  AnnotationStartState& a = ctx.annotations;
  a.MarkerCursorFile = f.ProgramFolder + "/marker01.ico";
  a.CheckCursorFile = f.ProgramFolder + "/tilde03.ico";
  a.CheckPictureFile = f.ProgramFolder + "/tildenat03.bmp";
  a.YellowNoteColours = "0,0,0,255,255,128";
  a.TextNoteColours = "0,0,0,224,224,224";
  a.UndoStep = 0;
  a.MarkableColour0 = 0xFFFFFF;
  a.MarkableCount = 0;
  ctx.options.AutoSave = 1;
  a.PrintMarks = 1;

  ReadActiveLanguage(f.DataFolder, ctx.language);
  if (!LoadLanguageFile(f.ProgramFolder, ctx.language)) {
    // Fixed texts, because after a failed load the table cannot be counted on for a message.
    s.Boxes.Show(kLanguageErrorText, kLanguageErrorTitle, BoxIcon::Critical, BoxButtons::Ok);
    return StartupResult::LanguageMissing;
  }
  // A missing language and a cut file only warn: start-up goes on with the table that was loaded.
  if (!ctx.language.MissingLanguage.empty())
    s.Boxes.Show(EntryWithName(ctx.language(kLanguageNotInFile), ctx.language.MissingLanguage), ctx.language(0),
                 BoxIcon::Exclamation, BoxButtons::Ok);
  if (ctx.language.CutAfterLine > 0)
    s.Boxes.Show(LanguageCutText(ctx.language, f.ProgramFolder + "/" + kLanguageFileName), kLanguageErrorTitle,
                 BoxIcon::Exclamation, BoxButtons::Ok);

  // Needs the loaded table, and fills ctx.files, from which LastFolder is taken next.
  if (!ReadStartupFiles(f, s.Arguments, s.Time, ctx.language, s.Boxes, ctx.files))
    return StartupResult::ConnectionFailed;
  ctx.LastFolder = ctx.files.commandLine.LastFolder;
  ctx.RefreshDownloads = 1;
  ctx.TrimFlag = 'Y';
  ctx.HelpFile = f.ProgramFolder + "/" + kHelpFileName;
  a.MarkerColour = RGB(255, 255, 0);
  a.CurrentTool = "MANO";
  return StartupResult::Ready;
}

void FinishStartup(ViewerContext& ctx, rpg_01& window, BusyPointer& busy) {
  AnnotationStartState& a = ctx.annotations;
  // The hand's own pointer is the page canvas's; until a tool is chosen the
  // page shows the ordinary arrow.
  a.ToolCursorFile = ctx.folders.ProgramFolder + "/hand.cur";
  window.p1->setCursor(Qt::ArrowCursor);
  a.AnnotationsVisible = 1;
  ctx.OpenDelimiter = '{';
  ctx.CloseDelimiter = '}';

  BarHeights& bars = ctx.bars;
  bars.StatusBarHeight = 390;
  bars.MainToolbarHeight = 360;
  bars.AddressBarHeight = static_cast<int32_t>(window.Toolbar2HeightTwips());
  bars.SectionBarHeight = 0;
  bars.TemplateBarHeight = 0;
  bars.AnnotationBarHeight = static_cast<int32_t>(window.Toolbar5HeightTwips());
  bars.HScrollHeight = 255;
  bars.VScrollWidth = 255;
  ctx.options.HandPanEnabled = 1;
  ctx.PrintRegion = 1;
  ctx.ShowNonPrinting = 1;
  ctx.options.MainWindowState = kWindowMaximised;

  std::string first = FirstReportFile(ctx.files.commandLine.ReportAddress,
                                      ctx.files.settings.OpenAtStart, ctx.folders.DataFolder);
  // With no first report the field gets ".kex" rather than an empty name.
  ctx.CurrentReportFile = first.empty() ? kNoReportFile : first;
  // Runs after the defaults above: the same options and bars are passed in, so setting the
  // defaults later would undo what a switch changed.
  ApplyStartupSwitches(ctx.files.commandLine.SwitchWord, ctx.files.settings.DefaultArguments,
                       ctx.options, ctx.bars, &window);
  SetBusyPointer(0, busy);
}

}  // namespace kex
