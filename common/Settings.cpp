#include "common/Settings.h"

#include "common/TextFile.h"

namespace kex {

std::optional<std::string> MatchSettingLine(std::string_view rawLine, std::string_view upperKey) {
  std::string line = TrimBlanks(rawLine);
  if (!line.empty() && line[0] == '#') return std::nullopt;
  size_t eq = line.find('=');
  if (eq == std::string::npos) return std::nullopt;
  if (eq != upperKey.size() || Upper(line.substr(0, eq)) != upperKey) return std::nullopt;
  size_t v = eq;
  while (v < line.size() && line[v] == '=') ++v;  // "KEY==abc" reads as "KEY=abc"
  return TrimBlanks(std::string_view(line).substr(v));
}

std::optional<std::string> ReadSettingValue(const std::string& path, std::string_view key) {
  const std::string upperKey = Upper(std::string(key));
  LineReader reader(path);
  if (!reader.IsOpen()) return std::nullopt;
  std::string line;
  for (int count = 0; count < kSettingsWindowLines && reader.Next(line); ++count) {
    if (auto value = MatchSettingLine(line, upperKey)) return value;
  }
  if (reader.Failed()) return std::nullopt;
  return std::string();
}

}  // namespace kex
