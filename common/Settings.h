#pragma once
// KEY=value settings files: KEX.INI, ADSETTINGS.INI, COMMENTS.INI, activelang,
// maxpages.dat, E-PRINTER.INI, a report's settings block. No cache: every
// lookup reads the file anew, so outside changes are seen at once; a batch
// of lookups made together reads the file once (SettingsFile).
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kex {

// Only the first lines of a file are ever searched.
constexpr int kSettingsWindowLines = 200;

// The value of the first line among the first 200 whose key equals `key`
// ignoring case, trimmed of blanks; empty when no line matches. nullopt when
// the file cannot be opened or read, so callers can keep their old value.
std::optional<std::string> ReadSettingValue(const std::string& path, std::string_view key);

// The same rules applied to one line; nullopt when the line does not match.
std::optional<std::string> MatchSettingLine(std::string_view line, std::string_view upperKey);

// One reading of a settings file for many lookups: Value answers what
// ReadSettingValue answers for the file as it was read.
class SettingsFile {
 public:
  explicit SettingsFile(const std::string& path);
  std::optional<std::string> Value(std::string_view key) const;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  bool readable_ = false;
  // Upper-cased key and value of each line that has one, in file order.
  std::vector<std::pair<std::string, std::string>> entries_;
};

}  // namespace kex
