/*
 * Moves values between small text files and objects the caller owns, and starts the updater. Note
 * defaults are looked up by key in one reading of their file, and are written back as a whole
 * file. The update check compares a stored day with today before it starts anything. A connection
 * file passes through three steps: ConnectionFileName makes its path, UnscrambleText deciphers its
 * first line, and NthField splits the result at "|".
 */
#include "common/SideFiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>

#include "common/Fields.h"
#include "common/LanguageTable.h"
#include "common/Numbers.h"
#include "common/Paths.h"
#include "common/Settings.h"
#include "common/Shift.h"
#include "common/TextFile.h"
#include "platform/Clock.h"
#include "platform/FileLookup.h"
#include "platform/MessageBoxes.h"
#include "platform/Processes.h"

namespace kex {
namespace {
// When no value comes because the file could not be read, the target stays as it was. A key
// missing or left empty in a readable file sets the fallback, replacing whatever the target held.
void ReadOrDefault(const SettingsFile& file, const char* key, std::string& target, const char* fallback) {
  if (auto value = file.Value(key)) target = value->empty() ? fallback : *value;
}

bool IsExecutableFile(const std::string& path) {
  struct stat st;
  // A folder can pass the X_OK test as well, so the regular-file test has to stay.
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// The updater's name in any letter case, as it lies in the program folder.
std::string UpdaterPath(const std::string& programFolder) {
  return FindFileAnyCase(programFolder + "/" + kUpdaterProgram);
}
}  // namespace

int32_t YellowNoteDefaults::BackgroundColourNumber() const { return ToWhole32(NumberFromText(BackgroundColour)); }
int32_t YellowNoteDefaults::FontColourNumber() const { return ToWhole32(NumberFromText(FontColour)); }
double YellowNoteDefaults::FontSizeNumber() const { return NumberFromText(FontSize); }

void ReadYellowNoteDefaults(const std::string& dataFolder, YellowNoteDefaults& notes) {
  const std::string path = dataFolder + "/" + kCommentsFile;
  const SettingsFile file(path);
  ReadOrDefault(file, "YELLOWN_BACKGROUNDCOLOR", notes.BackgroundColour, kDefaultNoteBackground);
  ReadOrDefault(file, "YELLOWN_FONTCOLOR", notes.FontColour, kDefaultNoteFontColour);
  ReadOrDefault(file, "YELLOWN_FONTNAME", notes.FontName, kDefaultNoteFontName);
  ReadOrDefault(file, "YELLOWN_FONTSIZE", notes.FontSize, kDefaultNoteFontSize);
  // A size written with a decimal comma, such as "8,25", is read as 8.25 and kept in the form
  // NumberToText gives it. Text without a comma is left untouched, so it can be written back as it
  // was read.
  if (notes.FontSize.find(',') != std::string::npos) {
    std::string point = notes.FontSize;
    for (char& c : point)
      if (c == ',') c = '.';
    notes.FontSize = NumberToText(NumberFromText(point));
  }
  // Cleared first, so a missing file or key means not bold; only a capital "Y" sets it.
  notes.Bold = false;
  if (FileExists(path)) notes.Bold = file.Value("YELLOWN_FONTBOLD").value_or("") == "Y";
}

std::string YellowNoteDefaultsText(const YellowNoteDefaults& notes) {
  std::string text;
  auto line = [&](const std::string& s) { text += s + "\r\n"; };
  line("#SETTINGS FOR COMMENTS. THIS FILE IS REGENERATED EACH TIME THE VIEWER TERMINATES.");
  line("#");
  line("YELLOWN_BACKGROUNDCOLOR=" + notes.BackgroundColour);
  line("YELLOWN_FONTCOLOR=" + notes.FontColour);
  line("YELLOWN_FONTNAME=" + notes.FontName);
  line(std::string("YELLOWN_FONTBOLD=") + (notes.Bold ? "Y" : "N"));
  line("YELLOWN_FONTSIZE=" + notes.FontSize);
  return text;
}

bool WriteYellowNoteDefaults(const std::string& dataFolder, const YellowNoteDefaults& notes,
                             std::string* error) {
  // Rewrite the file that is there, whatever its letter case.
  std::string target = FindFileAnyCase(dataFolder + "/" + kCommentsFile);
  return WriteFileAtomically(target, YellowNoteDefaultsText(notes), error);
}

void ReadLogoCommand(const std::string& dataFolder, std::string& logoCommand) {
  LineReader reader(dataFolder + "/" + kLogoCommandFile);
  std::string line;
  // The second call overwrites the first line, and logoCommand is assigned only once both have
  // succeeded.
  if (!reader.Next(line) || !reader.Next(line)) return;
  logoCommand = line;
}

std::string UpdateCheckDay(Clock& clock) {
  LocalDateTime now = clock.Now();
  char day[16];
  // Zero padding keeps every day the same length for the comparison with the stored one: year
  // 2001, month 3, day 7 give "20010307".
  std::snprintf(day, sizeof day, "%04d%02d%02d", now.year % 10000, now.month % 100, now.day % 100);
  return day;
}

UpdateCheckResult RunDailyUpdateCheck(const std::string& searchUpdates, const std::string& programFolder,
                                      const std::string& dataFolder, Clock& clock) {
  UpdateCheckResult result;
  if (Upper(searchUpdates) != "Y") return result;
  const std::string today = UpdateCheckDay(clock);
  const std::string store = dataFolder + "/" + kUpdateCheckFile;
  // A real date, so that no day of the month is ever skipped.
  if (ReadSettingValue(store, kUpdateCheckKey).value_or("") == today) {
    result.outcome = UpdateCheck::AlreadyToday;
    return result;
  }
  const std::string updater = UpdaterPath(programFolder);
  if (!IsExecutableFile(updater)) {
    result.outcome = UpdateCheck::NoUpdater;
  } else {
    result.pid = StartProgram(updater, {kUpdaterArgument});
    result.outcome = result.pid > 0 ? UpdateCheck::Started : UpdateCheck::StartFailed;
  }
  // Reached whatever the outcome above, so once this is written a failed start is not tried again
  // until the date changes.
  WriteFileAtomically(FindFileAnyCase(store), std::string(kUpdateCheckKey) + "=" + today + "\r\n");
  return result;
}

std::string ConnectionFileName(const std::string& setting) {
  std::string name = TrimBlanks(setting);
  // "1;sales" becomes "sales" and then "sales.cnx". A setting of two characters or fewer leaves an
  // empty name, which ReadConnectionFile reports as CannotOpen.
  name = name.size() > 2 ? name.substr(2) : std::string();
  if (!name.empty() && name.find('.') == std::string::npos) name += ".cnx";
  return name;
}

ConnectionRead ReadConnectionFile(const std::string& checkEvery, const std::string& setting, int fields,
                                  ConnectionState& state) {
  // Written as a negated "above 0" so that a value that is not a number would count as not
  // configured too.
  if (!(NumberFromText(checkEvery) > 0) || setting.empty()) return ConnectionRead::NotConfigured;
  std::string name = ConnectionFileName(setting);
  if (name.empty()) return ConnectionRead::CannotOpen;
  LineReader reader(name);
  if (!reader.IsOpen()) return ConnectionRead::CannotOpen;
  std::string line;
  if (!reader.Next(line) || line.empty()) return ConnectionRead::Unusable;
  // The first character tells how many leading characters form the key.
  size_t keyLength = static_cast<size_t>(ToWhole32(NumberFromText(line.substr(0, 1))));
  // The key includes the count character itself: "312abc" has the key "312" and the text "abc",
  // which deciphers to "dce". The limit keeps substr within a line shorter than its count. A
  // length of 0 gives an empty key, for which UnscrambleText uses its default.
  if (keyLength > line.size()) keyLength = line.size();
  std::string plain;
  try {
    plain = UnscrambleText(std::string_view(line).substr(keyLength), line.substr(0, keyLength));
  } catch (const std::exception&) {
    // Both exceptions the shift throws end here, before any field of state has been written.
    return ConnectionRead::Unusable;
  }
  if (fields > kReloadConnectionFields) fields = kReloadConnectionFields;
  // Runs over all five fields whatever was asked for, so an earlier read leaves nothing behind:
  // with four wanted, the fifth becomes empty. NthField is asked for field i + 1 because the array
  // counts from 0.
  for (int i = 0; i < kReloadConnectionFields; ++i)
    state.ConnectionFields[static_cast<size_t>(i)] = i < fields ? NthField(plain, i + 1, "|") : std::string();
  state.ConnectionLoaded = 1;
  return ConnectionRead::Loaded;
}

void ShowConnectionFailure(const std::string& setting, const LanguageTable& language, MessageBoxes& boxes) {
  boxes.Show(language(117) + " " + setting + "\r" + language(118), language(92), BoxIcon::Critical,
             BoxButtons::Ok);
}

}  // namespace kex
