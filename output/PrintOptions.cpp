/*
 * Turns typed copy counts and page lists into numbers a print can use, with the parsing of items
 * left to the shared field and number helpers.
 */
#include "output/PrintOptions.h"

#include "common/Fields.h"
#include "common/Numbers.h"
#include "common/TextFile.h"

namespace kex {

std::optional<double> CopiesFromText(std::string_view text) {
  const std::string count = TrimBlanks(text);
  if (count.empty() || count.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  return NumberFromText(count);
}

int IsPageInList(int32_t page, const std::string& list) {
  const int count = CountFields(list, ",");
  for (int n = 1; n <= count; ++n) {
    const std::string item = NthField(list, n, ",");
    if (item.find('-') != std::string::npos) {
      const double lo = NumberFromText(NthField(item, 1, "-"));
      const double hi = NumberFromText(NthField(item, 2, "-"));
      // With "1-3,5", page 2 matches here in the first item; a reversed range such as "5-3"
      // matches no page.
      if (lo <= page && page <= hi) return 1;
    } else if (NumberFromText(item) == page && !TrimBlanks(item).empty()) {
      return 1;
    }
  }
  return 0;
}

}  // namespace kex
