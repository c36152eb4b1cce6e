/*
 * Runs the start-up readers one after another, each filling its part of the caller's StartupFiles,
 * and stops early when the connection file cannot be opened.
 */
#include "common/StartupFiles.h"

#include "common/Folders.h"
#include "common/LanguageTable.h"

namespace kex {

bool ReadStartupFiles(const Folders& folders, const std::vector<std::string>& args, Clock& clock,
                      const LanguageTable& language, MessageBoxes& boxes, StartupFiles& files) {
  const std::string& data = folders.DataFolder;
  files.commandLine = ReadCommandLine(args);
  ReadLogoCommand(data, files.LogoCommand);
  ReadYellowNoteDefaults(data, files.notes);
  ReadViewerSettings(data, files.settings);
  // Needs SearchUpdates from the settings read just above, and comes before the connection file,
  // so a start-up that ends there has still had its check.
  files.update = RunDailyUpdateCheck(files.settings.SearchUpdates, folders.ProgramFolder, data, clock);
  const ViewerSettings& s = files.settings;
  if (ReadConnectionFile(s.ConnectionCheckEvery, s.ConnectionFileSetting, kStartupConnectionFields,
                         files.connection) == ConnectionRead::CannotOpen) {
    ShowConnectionFailure(s.ConnectionFileSetting, language, boxes);
    // The drawing flags stay unread on this path.
    return false;
  }
  ReadDrawingFlags(data, files.settings);
  return true;
}

}  // namespace kex
