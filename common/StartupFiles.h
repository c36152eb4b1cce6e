#pragma once
// What the viewer reads at start-up after its language table is loaded and
// before its main window exists, in the order it must be read: the command
// line, dist.txt, COMMENTS.INI, KEX.INI, the daily update check, the
// connection file and the drawing flags of ADSETTINGS.INI.
#include <string>
#include <vector>

#include "common/CommandLine.h"
#include "common/SideFiles.h"
#include "common/ViewerSettings.h"

namespace kex {

class Clock;
class MessageBoxes;
struct Folders;
struct LanguageTable;

struct StartupFiles {
  CommandLine commandLine;  // ReportAddress, switch word, LastFolder
  std::string LogoCommand;
  YellowNoteDefaults notes;
  ViewerSettings settings;
  UpdateCheckResult update;
  ConnectionState connection;
};

// False when a configured connection file cannot be opened: the message box
// has been shown and the program is to end.
bool ReadStartupFiles(const Folders& folders, const std::vector<std::string>& args, Clock& clock,
                      const LanguageTable& language, MessageBoxes& boxes, StartupFiles& files);

}  // namespace kex
