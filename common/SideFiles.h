#pragma once
// The small files of the data folder that start-up reads besides KEX.INI:
// the yellow-note defaults (COMMENTS.INI, rewritten at exit), the logo
// command (dist.txt), the day of the last update check, and the optional
// connection file.
#include <array>
#include <cstdint>
#include <string>

namespace kex {

class Clock;
class MessageBoxes;
struct LanguageTable;

constexpr const char* kCommentsFile = "COMMENTS.INI";
constexpr const char* kLogoCommandFile = "dist.txt";
// Where the date of the last update check is kept between runs.
constexpr const char* kUpdateCheckFile = "updatecheck.dat";
constexpr const char* kUpdateCheckKey = "LASTCHECK";
// The updater in the program folder, started with this one argument.
constexpr const char* kUpdaterProgram = "kexupd";
constexpr const char* kUpdaterArgument = "silent";

constexpr const char* kDefaultNoteBackground = "8454143";  // &H80FFFF, RGB(255,255,128)
constexpr const char* kDefaultNoteFontColour = "0";
constexpr const char* kDefaultNoteFontName = "MS Sans Serif";
constexpr const char* kDefaultNoteFontSize = "8.25";

// The look of a new yellow note. Values are kept as text: one not changed
// during the run goes back into COMMENTS.INI exactly as it was read.
struct YellowNoteDefaults {
  std::string BackgroundColour = kDefaultNoteBackground;  // colour number as decimal text
  std::string FontColour = kDefaultNoteFontColour;
  std::string FontName = kDefaultNoteFontName;
  std::string FontSize = kDefaultNoteFontSize;  // points
  bool Bold = false;

  int32_t BackgroundColourNumber() const;
  int32_t FontColourNumber() const;
  double FontSizeNumber() const;
};

// Reads COMMENTS.INI of the data folder; what cannot be read keeps its default.
void ReadYellowNoteDefaults(const std::string& dataFolder, YellowNoteDefaults& notes);

// The seven CR LF lines of COMMENTS.INI for `notes`.
std::string YellowNoteDefaultsText(const YellowNoteDefaults& notes);

// Rewrites COMMENTS.INI of the data folder (through a temporary file, so a
// failure leaves the old file); false with `error` set on failure.
bool WriteYellowNoteDefaults(const std::string& dataFolder, const YellowNoteDefaults& notes,
                             std::string* error = nullptr);

// The second line of dist.txt into `logoCommand`; a missing file or one of
// fewer than two lines leaves it as it was.
void ReadLogoCommand(const std::string& dataFolder, std::string& logoCommand);

enum class UpdateCheck {
  Off,           // SearchUpdates is not "Y"
  AlreadyToday,  // the check ran today: nothing started or stored
  Started,       // the updater was started and today stored
  NoUpdater,     // no updater in the program folder; today stored all the same
  StartFailed,   // the updater would not start; today stored all the same
};

struct UpdateCheckResult {
  UpdateCheck outcome = UpdateCheck::Off;
  int32_t pid = -1;  // of the started updater
};

// Today as the eight digits yyyymmdd.
std::string UpdateCheckDay(Clock& clock);

// Once a day, when `searchUpdates` is "Y" (any case): starts the updater of
// the program folder, when it is there, without waiting for it, and stores
// today's date. Only a regular executable file in the program folder is ever
// started.
UpdateCheckResult RunDailyUpdateCheck(const std::string& searchUpdates,
                                      const std::string& programFolder,
                                      const std::string& dataFolder, Clock& clock);

constexpr int kStartupConnectionFields = 4;
constexpr int kReloadConnectionFields = 5;

// The deciphered fields of the connection file. Their meaning is not the
// viewer's business; they are never logged or shown.
struct ConnectionState {
  std::array<std::string, kReloadConnectionFields> ConnectionFields;
  int ConnectionLoaded = 0;
};

enum class ConnectionRead {
  NotConfigured,  // CHECK_EVERY not above 0, or CNX_FILE empty
  Loaded,
  Unusable,       // opened, but no first line that deciphers
  CannotOpen,
};

// The file CNX_FILE names: the setting trimmed, less its first two
// characters, ".cnx" added to a name without a dot; relative names are
// taken from the current folder.
std::string ConnectionFileName(const std::string& connectionFileSetting);

// Reads the connection file into `fields` fields of `state` (the others are
// cleared). Nothing in `state` changes unless the result is Loaded.
ConnectionRead ReadConnectionFile(const std::string& connectionCheckEvery,
                                  const std::string& connectionFileSetting, int fields,
                                  ConnectionState& state);

// Message 117, a blank, the setting as written, a carriage return, message
// 118, titled 92, with the critical icon.
void ShowConnectionFailure(const std::string& connectionFileSetting, const LanguageTable& language,
                           MessageBoxes& boxes);

}  // namespace kex
