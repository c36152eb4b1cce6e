#pragma once
// Cutting delimited text into fields, and small text utilities.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kex {

constexpr int kSplitSlots = 200;
constexpr int kWideSplitSlots = 3000;

// Slot arrays that a split fills from slot 1 on (slot 0 is never written).
// Whoever splits owns the slots they pass; there is no process-wide copy, so
// an event handler splitting in the middle of a long operation cannot destroy
// that operation's fields.
// The slots grow as a split reaches them: most texts have a few fields, and
// a table of every slot cost more to make than the split.
template <int N>
struct FieldSlots {
  std::vector<std::string> fields;
  int count = 0;  // number of fields of the last split
  int used = 0;   // highest slot written since the last clearing
  const std::string& operator[](int i) const {
    static const std::string kNone;
    return i >= 0 && static_cast<size_t>(i) < fields.size() ? fields[static_cast<size_t>(i)] : kNone;
  }
};
using SplitSlots = FieldSlots<kSplitSlots>;
using WideSplitSlots = FieldSlots<kWideSplitSlots>;

// Fills slots 1.. with the fields of `text` at the one-character delimiter
// and sets the count; slots above the count are empty. A delimiter that is
// not one character never matches. More fields than slots: the slots hold the
// first ones and std::out_of_range is thrown, the count set as a split that
// stopped there would leave it.
void SplitIntoFields(std::string_view text, std::string_view delimiter, SplitSlots& slots);
void SplitIntoWideFields(std::string_view text, std::string_view delimiter, WideSplitSlots& slots);

// Field n (from 1) at a delimiter of any length; empty when there are fewer
// fields. An empty text has no fields. n below 1 throws std::out_of_range.
std::string NthField(std::string_view text, int n, std::string_view delimiter);

// The text after the last separator; the whole text when there is none.
std::string LastField(std::string_view text, std::string_view separator);

// 0 for a text of blanks, else 1 + the delimiter characters in the trimmed
// text; an empty delimiter stands for a blank.
int CountFields(std::string_view text, std::string_view delimiter);

// First character and every character after a blank or "." upper-cased,
// every other lower-cased.
std::string ProperCase(std::string_view text);

// Lines of a file (CR, CR LF or LF end a line); -1 when it cannot be read or is empty.
int64_t CountFileLines(const std::string& path);

// Trims and upper-cases `text` in place, then reads its last nine characters
// as hexadecimal; characters that are no hex digit count as 0.
int64_t HexToNumber(std::string& text);

}  // namespace kex
