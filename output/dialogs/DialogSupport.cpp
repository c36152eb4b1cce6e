/*
 * Helpers for the output dialogs: sizes, font, texts, and the filters of save dialogs. Filter
 * pairs are one string cut at "|", descriptions in the odd fields and patterns in the even ones.
 * NameFiltersFromPairs turns them into what Qt shows, and the two WithFilterExtension functions
 * use the same pairs afterwards to complete the file name chosen.
 */
#include "output/dialogs/DialogSupport.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "common/Fields.h"
#include "common/LanguageTable.h"
#include "common/TextFile.h"
#include "platform/qt/Encoding.h"

namespace kex {

// Adding 7 before dividing by 15 rounds lengths from 0 up to the nearest pixel: 22 twips give 1,
// 23 give 2.
int Px(int twips) { return (twips + kDialogTwipsPerPixel / 2) / kDialogTwipsPerPixel; }

QFont DialogFont() {
  QFont font("Tahoma");
  font.setPointSizeF(8.25);
  return font;
}

QString LanguageText(const LanguageTable& language, int n) { return FromCp1252(language(n)); }

namespace {

// The extensions of a filter's pattern list, letters as written.
std::vector<std::string> PatternExtensions(const std::string& pattern) {
  std::vector<std::string> extensions;
  size_t at = 0;
  while (at < pattern.size()) {
    const size_t end = std::min(pattern.find_first_of("; ", at), pattern.size());
    const std::string one = pattern.substr(at, end - at);
    // Patterns with a further wildcard, such as "*.*", name no extension and are dropped, as are
    // the empty pieces between "; ".
    if (one.starts_with("*.") && one.size() > 2 && one.find_first_of("*?", 2) == std::string::npos)
      extensions.push_back(one.substr(2));
    at = end + 1;
  }
  return extensions;
}

}  // namespace

std::string FilterExtension(const std::string& pairs, int index) {
  // Filter 2 has its pattern in field 4.
  const std::vector<std::string> extensions = PatternExtensions(TrimBlanks(NthField(pairs, 2 * index, "|")));
  return extensions.empty() ? std::string() : extensions.front();
}

namespace {
// The extension of the file name of `path`, without its dot; nothing when
// it has none (a leading dot, or one at the end, starts none).
std::optional<std::string> NameExtension(const std::string& path) {
  // The folders are cut off first, so the dot in "/a.b/file" is not taken for an extension.
  const size_t slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) return std::nullopt;
  return name.substr(dot + 1);
}

std::string WithExtension(const std::string& path, const std::string& pairs, int index) {
  const std::string extension = FilterExtension(pairs, index);
  if (extension.empty() || path.empty() || path.back() == '/') return path;
  // A name typed as "report." gets no second dot.
  return path + (path.back() == '.' ? "" : ".") + extension;
}
}  // namespace

std::string WithFilterExtension(const std::string& path, const std::string& pairs, int index) {
  if (const std::optional<std::string> typed = NameExtension(path)) {
    // The patterns of all filters are tried, not just the chosen one, so a known extension is kept
    // even when it belongs to another filter.
    const int count = CountFields(pairs, "|");
    for (int n = 2; n <= count; n += 2)
      for (const std::string& offered : PatternExtensions(TrimBlanks(NthField(pairs, n, "|"))))
        if (Upper(offered) == Upper(*typed)) return path;
  }
  return WithExtension(path, pairs, index);
}

std::string WithFilterExtensionIfNone(const std::string& path, const std::string& pairs, int index) {
  // Any extension counts here, even one that no filter offers: "q1.final" stays as it is.
  return NameExtension(path) ? path : WithExtension(path, pairs, index);
}

QStringList NameFiltersFromPairs(const std::string& pairs) {
  QStringList filters;
  const int count = CountFields(pairs, "|");
  // A last description without a pattern field is left out.
  for (int n = 1; n + 1 <= count; n += 2) {
    const std::string description = TrimBlanks(NthField(pairs, n, "|"));
    std::string pattern = TrimBlanks(NthField(pairs, n + 1, "|"));
    if (description.empty() && pattern.empty()) continue;
    for (char& c : pattern)
      if (c == ';') c = ' ';
    // Built after ";" became a blank, the separator Qt expects. "Text" with "*.txt" becomes "Text
    // (*.txt)", while a description already ending so is not given it twice.
    const std::string tail = "(" + pattern + ")";
    if (description.size() >= tail.size() &&
        description.compare(description.size() - tail.size(), tail.size(), tail) == 0)
      filters << FromCp1252(description);
    else
      filters << FromCp1252(description + " " + tail);
  }
  return filters;
}

}  // namespace kex
