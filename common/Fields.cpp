/*
 * Cuts delimited text into fields numbered from 1, and holds a few small text, file and hex
 * helpers. The split functions fill slots that the caller may pass again, clearing just what the
 * last split wrote. They do not trim, while CountFields does, so its count can be lower than
 * theirs for text with blanks at its ends.
 */
#include "common/Fields.h"

#include <stdexcept>

#include "common/TextFile.h"

namespace kex {
namespace {
template <int N>
void SplitInto(std::string_view text, std::string_view delimiter, FieldSlots<N>& slots) {
  // Only the slots an earlier split wrote can be non-empty.
  for (int i = 1; i <= slots.used; ++i) slots.fields[static_cast<size_t>(i)].clear();
  slots.used = 0;
  const bool oneChar = delimiter.size() == 1;
  const char d = oneChar ? delimiter[0] : 0;
  int n = 0;
  size_t start = 0;
  // Runs one step past the text so that its end closes the last field: "a;b;" gives three fields,
  // the last empty, and empty text gives one. A delimiter that is not one character leaves the
  // text whole.
  for (size_t i = 0; i <= text.size(); ++i) {
    bool end = i == text.size();
    if (!end && !(oneChar && text[i] == d)) continue;
    ++n;
    if (n > N) {
      if (end) slots.count = n;
      throw std::out_of_range("more than " + std::to_string(N) + " fields");
    }
    if (slots.fields.size() <= static_cast<size_t>(n)) slots.fields.resize(static_cast<size_t>(n) + 1);
    slots.fields[static_cast<size_t>(n)].assign(text.substr(start, i - start));
    // Kept up to date field by field, so after a throw the next split still clears all that was
    // written.
    slots.used = n;
    start = i + 1;
  }
  slots.count = n;
}
}  // namespace

void SplitIntoFields(std::string_view text, std::string_view delimiter, SplitSlots& slots) {
  SplitInto(text, delimiter, slots);
}

void SplitIntoWideFields(std::string_view text, std::string_view delimiter, WideSplitSlots& slots) {
  SplitInto(text, delimiter, slots);
}

std::string NthField(std::string_view text, int n, std::string_view delimiter) {
  if (n < 1) throw std::out_of_range("field number below 1");
  if (text.empty()) return {};
  if (delimiter.empty()) return n == 1 ? std::string(text) : std::string();
  size_t start = 0;
  for (int i = 1;; ++i) {
    size_t pos = text.find(delimiter, start);
    // For field 2 of "a--b" cut at "--", the first turn moves start to 3 and the second returns
    // "b". Past the last field the result is empty.
    if (i == n) return std::string(text.substr(start, pos == std::string_view::npos ? pos : pos - start));
    if (pos == std::string_view::npos) return {};
    start = pos + delimiter.size();
  }
}

std::string LastField(std::string_view text, std::string_view separator) {
  if (separator.size() != 1) return std::string(text);
  size_t pos = text.rfind(separator[0]);
  return std::string(pos == std::string_view::npos ? text : text.substr(pos + 1));
}

int CountFields(std::string_view text, std::string_view delimiter) {
  std::string t = TrimBlanks(text);
  if (t.empty()) return 0;
  char d = delimiter.empty() ? ' ' : delimiter[0];
  // A longer delimiter is not searched for; text that is not blank then counts as one field.
  if (delimiter.size() > 1) return 1;
  int count = 1;
  for (char c : t)
    if (c == d) ++count;
  return count;
}

std::string ProperCase(std::string_view text) {
  std::string out(text);
  for (size_t i = 0; i < out.size(); ++i) {
    // Only a blank or a dot begins a word, so "o'NEIL" becomes "O'neil".
    bool startOfWord = i == 0 || text[i - 1] == ' ' || text[i - 1] == '.';
    char c = out[i];
    if (startOfWord && c >= 'a' && c <= 'z') out[i] = static_cast<char>(c - 32);
    if (!startOfWord && c >= 'A' && c <= 'Z') out[i] = static_cast<char>(c + 32);
  }
  return out;
}

int64_t CountFileLines(const std::string& path) {
  LineReader reader(path);
  if (!reader.IsOpen() || reader.Size() == 0) return -1;
  int64_t count = 0;
  std::string line;
  while (reader.Next(line)) ++count;
  if (reader.Failed() || count == 0) return -1;
  return count;
}

int64_t HexToNumber(std::string& text) {
  text = Upper(TrimBlanks(text));
  int64_t value = 0;
  // Only the last nine digits count, 36 bits at most, so the value cannot overflow. Other
  // characters count as 0: "1G" gives 16.
  size_t from = text.size() > 9 ? text.size() - 9 : 0;
  for (size_t i = from; i < text.size(); ++i) {
    char c = text[i];
    int d = (c >= '0' && c <= '9') ? c - '0' : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : 0;
    value = value * 16 + d;
  }
  return value;
}

}  // namespace kex
