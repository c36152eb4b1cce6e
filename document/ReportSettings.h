#pragma once
// The settings block at the head of a report, as every reader of a report
// looks its keys up.
#include <string>
#include <vector>

namespace kex {
namespace loading {

// The value of `key` in a report's settings window (SettingsWindow).
std::string LookUp(const std::vector<std::string>& lines, const char* key);
// The lines of the settings block that its keys are looked up in.
std::vector<std::string> SettingsWindow(const std::string& path);
// The same window cut from the first lines of a report.
std::vector<std::string> SettingsWindow(const std::vector<std::string>& firstLines);
// A delimiter setting: its first character, else the default.
char Delimiter(const std::string& value, char fallback);

}  // namespace loading
}  // namespace kex
