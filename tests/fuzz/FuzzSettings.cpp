// The settings files of the data folder: KEX.INI, activelang,
// ADSETTINGS.INI, COMMENTS.INI, dist.txt, the connection file, the page
// limit and the day of the last update check, read as at start-up and after
// the configuration program; then the command line and the viewer options.
// Parts, separated by lines "%%", in that order.
#include <cstdint>
#include <string>
#include <vector>

#include "common/CommandLine.h"
#include "common/Folders.h"
#include "common/LanguageTable.h"
#include "common/Settings.h"
#include "common/SideFiles.h"
#include "common/StartupFiles.h"
#include "common/StartupOptions.h"
#include "common/ViewerSettings.h"
#include "fuzz/FuzzSupport.h"
#include "platform/Clock.h"

namespace {

const char* const kFiles[] = {kex::kViewerSettingsFile, kex::kActiveLanguageFile, kex::kAdSettingsFile,
                              kex::kCommentsFile,       kex::kLogoCommandFile,    "conn.cnx",
                              "maxpages.dat",           kex::kUpdateCheckFile};
constexpr size_t kFileCount = sizeof(kFiles) / sizeof(kFiles[0]);

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string root = kexfuzz::TheScratch() / "settings";
  // The folders are made once: each input leaves them as they were made but
  // for the files the next one writes over.
  static const std::vector<std::string> written = [] {
    std::vector<std::string> names;
    for (const char* name : kFiles) names.push_back(std::string("data/") + name);
    return names;
  }();
  static const std::vector<std::string_view> inputFiles(written.begin(), written.end());
  static const std::vector<std::string_view> kept = {"program", "data"};
  static bool ready = false;
  kex::Folders folders;
  folders.ProgramFolder = root + "/program";
  folders.DataFolder = root + "/data";
  folders.WorkFolder = root + "/work";
  if (!ready) {
    kexfuzz::EmptyFolder(root);
    kexfuzz::MakeFolder(root);
    kexfuzz::MakeFolder(folders.ProgramFolder);
    kexfuzz::MakeFolder(folders.DataFolder);
  }

  const auto parts = kexfuzz::SplitParts(data, size, kFileCount + 2);
  for (size_t i = 0; i < kFileCount; ++i) kexfuzz::WriteFile(folders.DataFolder + "/" + kFiles[i], parts[i]);

  kex::LanguageTable language;
  kex::FixedClock clock{kex::LocalDateTime{2026, 3, 5, 9, 5, 3, 4}};
  kexfuzz::RefusingBoxes boxes;
  std::vector<std::string> args;
  for (auto& line : kexfuzz::Lines(parts[kFileCount], 8)) args.push_back(line);

  kex::StartupFiles files;
  kex::ReadActiveLanguage(folders.DataFolder, language);
  kex::ReadStartupFiles(folders, args, clock, language, boxes, files);
  files.notes.FontSizeNumber();
  files.notes.BackgroundColourNumber();
  files.notes.FontColourNumber();
  kex::WriteYellowNoteDefaults(folders.DataFolder, files.notes);
  kex::ReadYellowNoteDefaults(folders.DataFolder, files.notes);
  kex::ResolveDefaultEditor(files.settings.DefaultEditor);
  for (const auto& p : files.settings.TextInputProfiles) p.IsLandscape();

  kex::ConnectionState connection;
  kex::ReadConnectionFile("1", "xx" + folders.DataFolder + "/conn.cnx", kex::kReloadConnectionFields,
                          connection);
  kex::ReloadViewerSettings(folders.DataFolder, files.settings, language, files.connection, true, boxes);
  kex::ReadMailAsPdf(folders.DataFolder, true);
  kex::MaxPages(folders.DataFolder);
  kex::WorkFolder(folders.DataFolder);

  kex::StartupOptions options;
  kex::BarHeights bars;
  kex::ParseViewerOptions(parts[kFileCount + 1], options, bars);
  kex::ParseViewerOptions(files.commandLine.SwitchWord, options, bars);

  ready = kexfuzz::EmptyFolder(root, kept, inputFiles);
  return 0;
}
