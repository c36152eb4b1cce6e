/*
 * Starts the helper programs that work beside the viewer and acts on what they leave behind. The
 * configuration program is waited for, and the viewer settings are then read again. An editor is
 * not waited for: once it has started, the user is asked whether to load the report again, and a
 * yes runs the refresh command. Both ways go through one start routine that reports failures in a
 * box, while the chart aid skips it and fails silently.
 */
#include "viewer/OutsidePrograms.h"

#include <QAction>

#include "common/Fields.h"
#include "common/LanguageTable.h"
#include "common/Paths.h"
#include "common/TextFile.h"
#include "common/ViewerSettings.h"
#include "platform/Desktop.h"
#include "platform/MessageBoxes.h"
#include "platform/Processes.h"
#include "platform/qt/Encoding.h"
#include "viewer/ReportCommands.h"
#include "viewer/ReportEngine.h"
#include "viewer/ViewerContext.h"
#include "viewer/WindowBars.h"
#include "viewer/commands/LaunchGate.h"

namespace kex {
namespace {
constexpr int kMessageTitle = 0;
constexpr int kReloadAfterEditQuestion = 195;
constexpr int kProgramNotInstalled = 483;
constexpr int kProgramNotStarted = 484;

// The outside programs, in the program folder.
constexpr const char* kConfigProgram = "kexconfig";
constexpr const char* kChartAidProgram = "graphaid";
constexpr const char* kReportEditorProgram = "kexedit";
constexpr const char* kPdfConverterProgram = "kex2pdf";
}  // namespace

// The bars, the commands and the event pump are kept as references, so they must outlive this
// object.
OutsidePrograms::OutsidePrograms(const WindowServices& services, WindowBars& bars, ReportCommands& commands,
                                 EventPump& events)
    : services_(services), bars_(bars), commands_(commands), events_(events) {}

// Only a name holding a slash is checked on disk first; a bare name such as "myedit" goes straight
// to StartProgram, whose failure is then shown with its error text on a second line. `pid` may be
// null and is written only on success.
bool OutsidePrograms::Start(const std::string& program, const std::vector<std::string>& arguments, int32_t* pid) {
  const LanguageTable& l = services_.ctx.language;
  MessageBoxes& boxes = services_.boxes;
  if (program.find('/') != std::string::npos && FileExists(program) != 1) {
    boxes.Show(l(kProgramNotInstalled) + " " + program, l(kMessageTitle), BoxIcon::Exclamation, BoxButtons::Ok);
    return false;
  }
  std::string error;
  const int32_t started = StartProgram(program, arguments, &error);
  if (started <= 0) {
    boxes.Show(l(kProgramNotStarted) + " " + program + (error.empty() ? "" : "\n" + error), l(kMessageTitle),
               BoxIcon::Exclamation, BoxButtons::Ok);
    return false;
  }
  if (pid) *pid = started;
  return true;
}

void OutsidePrograms::RunConfiguration() {
  ViewerContext& ctx = services_.ctx;
  int32_t pid = 0;
  if (!Start(ctx.folders.ProgramFolder + "/" + kConfigProgram, {}, &pid)) return;
  // The window keeps working while the settings are edited; they are read
  // again once the program has ended.
  WaitForProcess(pid, events_);
  // Looked up after the wait, so the settings are read with the program folder as it stands once
  // the configuration program has ended.
  const bool converter = FileExists(ctx.folders.ProgramFolder + "/" + kPdfConverterProgram) == 1;
  ReloadViewerSettings(ctx.folders.DataFolder, ctx.files.settings, ctx.language, ctx.files.connection, converter,
                       services_.boxes);
}

void OutsidePrograms::EditButton() {
  const ToolbarSlot& edit = bars_.Toolbar5Button(kEditButtonPosition);
  // A missing second entry and one with an empty text both fall back to the address of the report
  // shown.
  const std::string data = edit.Entry(2) ? PathFromQt(edit.Entry(2)->text()) : std::string();
  OpenInEditor(data.empty() ? services_.engine.ReportAddress() : data, false, true);
}

// An entry that the button does not hold is ignored. The report editor's file comes from the
// entry's data, the other templates' from the visible text.
void OutsidePrograms::EditEntry(int entry) {
  const ToolbarSlot& edit = bars_.Toolbar5Button(kEditButtonPosition);
  if (!edit.Entry(entry)) return;
  // The first entry shows the address without its login; the editor gets it whole.
  if (entry == kReportEditorEntry) OpenInEditor(PathFromQt(edit.Entry(entry)->data().toString()), true, false);
  else if (entry == 1) OpenInEditor(services_.engine.ReportAddress(), false, false);
  else OpenInEditor(PathFromQt(edit.Entry(entry)->text()), false, false);
}

void OutsidePrograms::StartChartAid() {
  // Calls StartProgram directly, since Start would show a box on failure.
  StartProgram(services_.ctx.folders.ProgramFolder + "/" + kChartAidProgram, {});
}

void OutsidePrograms::OpenInEditor(const std::string& file, bool reportEditor, bool interactive) {
  if (TrimBlanks(file).empty()) return;
  ViewerContext& ctx = services_.ctx;
  bool started = false;
  if (reportEditor) {
    // The template may hold blanks: one argument.
    started = Start(ctx.folders.ProgramFolder + "/" + kReportEditorProgram, {file}, nullptr);
  } else {
    // The setting may carry arguments: "myedit -n" with the file a.txt runs myedit with "-n" and
    // "a.txt". The file is added after the splitting, so blanks in its name do not break it up.
    std::vector<std::string> command = SplitCommandLine(ctx.files.settings.DefaultEditor);
    if (command.empty()) command = SplitCommandLine(ResolveDefaultEditor(""));
    if (command.empty()) return;
    const std::string program = command.front();
    command.erase(command.begin());
    command.push_back(file);
    started = Start(program, command, nullptr);
  }
  if (!started) return;
  const LanguageTable& l = ctx.language;
  if (services_.boxes.Show(l(kReloadAfterEditQuestion), l(kMessageTitle), BoxIcon::Question, BoxButtons::YesNo) !=
      BoxAnswer::Yes)
    return;
  // Set before the refresh command runs, and only for the edit button itself; its entries pass
  // false.
  if (interactive) ctx.flags.ReportReopened = 1;
  commands_.Run("ZulCmdRefresh");
}

}  // namespace kex
