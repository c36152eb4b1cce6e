#pragma once
// Program start of the viewer, from the folders to the shown main window.
#include <string>
#include <vector>

#include "viewer/HelpAndExit.h"

namespace kex {

class BusyPointer;
class Clock;
class MessageBoxes;
class rpg_01;
struct ViewerContext;

struct StartupServices {
  std::string ProgramFolder;
  std::vector<std::string> Arguments;  // after the program name
  MessageBoxes& Boxes;
  Clock& Time;
  BusyPointer& Busy;
};

enum class StartupResult {
  Ready,
  WorkFolderRefused,  // the work folder cannot be made or used
  LanguageMissing,    // the language file is missing or corrupt
  ConnectionFailed,   // a configured connection file cannot be opened
};

// The exit status of a program that stops at start-up.
int ExitCodeOf(StartupResult result);

// Everything before the main window exists: folders, the work folders and
// this viewer's lock in them, the annotation defaults, the language, the
// command line, the side files and the settings. Anything but Ready has
// already been told in a message box and ends the program.
StartupResult PrepareStartup(ViewerContext& context, const StartupServices& services);

// Everything after the main window was created: pointers and tools, the bar
// heights, the first report, the option switches and the window state.
// Does not show the window.
void FinishStartup(ViewerContext& context, rpg_01& window, BusyPointer& busy);

}  // namespace kex
