#pragma once
// What the include passes of the viewer and of the control share: which line
// is an include line, which file may be taken in as report lines, and how
// large the copy that takes them in may grow.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/InputFile.h"

namespace kex {

class LineReader;

// The most the files a report includes may add to the copy of it the line
// store reads; the report's own bytes are not counted.
constexpr int64_t kMaxExpandedCopyBytes = kMaxInputFileBytes;
// The most lines a report may hold, its includes taken in: a line makes at
// most three records (a "[DATA]" line makes three), and records are
// numbered in 32 bits. Some 45 GB of lines of a usual length.
constexpr int64_t kMaxReportLines = 700'000'000;

// An include line: after its leading blanks, the open delimiter and "COPY="
// in any case.
inline bool IsIncludeLine(std::string_view line, char open) {
  auto up = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
  // Most lines are told by their first byte.
  if (line.empty() || (line[0] != ' ' && up(line[0]) != up(open))) return false;
  const size_t b = line.find_first_not_of(' ');
  if (b == std::string_view::npos || line.size() - b < 6 || up(line[b]) != up(open)) return false;
  constexpr std::string_view copy = "COPY=";
  for (size_t i = 0; i < copy.size(); ++i)
    if (up(line[b + 1 + i]) != copy[i]) return false;
  return true;
}

// The include line as a line of text that stays one: a copy that holds the
// lines of an included file keeps an include line among them as the text it
// was there, where it would otherwise take in a file when the copy is
// opened. An empty first command changes nothing the line draws.
std::string AsIncludedText(std::string_view line, char open);

// Whether the file open in `file` may be taken in as report lines: a pack,
// or a file of any other binary kind (a NUL byte among its first bytes), is
// no report text, and the include that names it fails as an unreadable one.
bool HoldsReportText(const LineReader& file);

// Why a copy of `report` is refused when its included files would add more
// than `cap` bytes to it.
std::string ExpandedTooLargeError(const std::string& report, int64_t cap);

}  // namespace kex
