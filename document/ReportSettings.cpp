/*
 * Gathers the settings lines at the head of a report, from a path or from lines already read, and
 * looks keys up in them. Both ways end the window just after the header marker or at
 * kSettingsWindowLines, so keep them alike: otherwise a key could be found one way and missed the
 * other.
 */
#include "document/ReportSettings.h"

#include <cstddef>

#include "common/Settings.h"
#include "common/TextFile.h"
#include "document/LineStore.h"

namespace kex {

namespace loading {

std::string LookUp(const std::vector<std::string>& lines, const char* key) {
  // The first matching line wins; no match gives "", which Delimiter turns into its fallback.
  const std::string upperKey = Upper(key);
  for (size_t i = 0; i < lines.size() && i < static_cast<size_t>(kSettingsWindowLines); ++i)
    if (auto v = MatchSettingLine(lines[i], upperKey)) return *v;
  return {};
}

std::vector<std::string> SettingsWindow(const std::string& path) {
  std::vector<std::string> lines;
  LineReader reader(path, kMaxReportLineLength, kLineReaderBlock, kAnySize);
  std::string line;
  // A line too long refuses the report: none after it is read.
  while (lines.size() < static_cast<size_t>(kSettingsWindowLines) && reader.Next(line)) {
    lines.push_back(line);
    if (SectionMarkerOf(line) == SectionMarker::Header || reader.TooLong()) break;
  }
  return lines;
}

std::vector<std::string> SettingsWindow(const std::vector<std::string>& firstLines) {
  size_t end = 0;
  // The index moves on before the test, so a header marker at index 4 gives a window of five
  // lines, itself included.
  while (end < firstLines.size() && end < static_cast<size_t>(kSettingsWindowLines))
    if (SectionMarkerOf(firstLines[end++]) == SectionMarker::Header) break;
  return {firstLines.begin(), firstLines.begin() + static_cast<std::ptrdiff_t>(end)};
}

char Delimiter(const std::string& value, char fallback) { return value.empty() ? fallback : value[0]; }

}  // namespace loading

}  // namespace kex
