#include "output/dialogs/DialogSupport.h"

#include "common/Fields.h"
#include "common/LanguageTable.h"
#include "common/TextFile.h"
#include "platform/qt/Encoding.h"

namespace kex {

int Px(int twips) { return (twips + kDialogTwipsPerPixel / 2) / kDialogTwipsPerPixel; }

QFont DialogFont() {
  QFont font("Tahoma");
  font.setPointSizeF(8.25);
  return font;
}

QString LanguageText(const LanguageTable& language, int n) { return FromCp1252(language(n)); }

QStringList NameFiltersFromPairs(const std::string& pairs) {
  QStringList filters;
  const int count = CountFields(pairs, "|");
  for (int n = 1; n + 1 <= count; n += 2) {
    const std::string description = TrimBlanks(NthField(pairs, n, "|"));
    std::string pattern = TrimBlanks(NthField(pairs, n + 1, "|"));
    if (description.empty() && pattern.empty()) continue;
    for (char& c : pattern)
      if (c == ';') c = ' ';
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
