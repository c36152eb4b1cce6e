#include "common/Settings.h"

#include "common/TextFile.h"

namespace kex {

namespace {
// The trimmed line, and where its first "=" is; nothing for a comment or a
// line without one. A view of the line: a key is looked up in every line of
// a settings block, and most lines are not the one.
std::optional<std::pair<std::string_view, size_t>> KeyedLine(std::string_view line) {
  while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
  while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
  if (!line.empty() && line[0] == '#') return std::nullopt;
  size_t eq = line.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  return std::make_pair(line, eq);
}

std::string ValueAfter(std::string_view line, size_t eq) {
  size_t v = eq;
  while (v < line.size() && line[v] == '=') ++v;  // "KEY==abc" reads as "KEY=abc"
  return TrimBlanks(line.substr(v));
}

// `text` upper-cased as Upper does is `upper`.
bool IsUpperOf(std::string_view text, std::string_view upper) {
  if (text.size() != upper.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i] >= 'a' && text[i] <= 'z' ? static_cast<char>(text[i] - 32) : text[i];
    if (c != upper[i]) return false;
  }
  return true;
}
}  // namespace

std::optional<std::string> MatchSettingLine(std::string_view rawLine, std::string_view upperKey) {
  auto keyed = KeyedLine(rawLine);
  if (!keyed) return std::nullopt;
  const auto& [line, eq] = *keyed;
  if (!IsUpperOf(line.substr(0, eq), upperKey)) return std::nullopt;
  return ValueAfter(line, eq);
}

std::optional<std::string> ReadSettingValue(const std::string& path, std::string_view key) {
  return SettingsFile(path).Value(key);
}

SettingsFile::SettingsFile(const std::string& path) : path_(path) {
  LineReader reader(path);
  if (!reader.IsOpen()) return;
  std::string line;
  for (int count = 0; count < kSettingsWindowLines && reader.Next(line); ++count) {
    if (auto keyed = KeyedLine(line))
      entries_.emplace_back(Upper(std::string(keyed->first.substr(0, keyed->second))),
                            ValueAfter(keyed->first, keyed->second));
  }
  readable_ = !reader.Failed();
}

// A key found before a read error still answers, as the lookup stops there.
std::optional<std::string> SettingsFile::Value(std::string_view key) const {
  // The keys are kept upper-cased: the one asked for is compared as it
  // would read upper-cased, without making that copy for every look-up.
  auto same = [&](const std::string& upper) {
    if (upper.size() != key.size()) return false;
    for (size_t i = 0; i < key.size(); ++i) {
      const char c = key[i];
      if (upper[i] != (c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c)) return false;
    }
    return true;
  };
  for (const auto& [k, v] : entries_)
    if (same(k)) return v;
  if (!readable_) return std::nullopt;
  return std::string();
}

}  // namespace kex
