#pragma once
// Named-value files (.KDN): a TEMPLATE= line, "@NAME=value" lines and a
// DOIT line; the merged report is the template with every placeholder
// "@NAME" replaced by its value.
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "convert/ConversionContext.h"

namespace kex {

constexpr int kMaxNamedValues = 1500;
// Placeholders are looked for within the first characters of a line only.
constexpr size_t kPlaceholderScanLength = 1000;
// A value may hold another placeholder, so lines are searched again after
// every replacement; these bound a line whose values refer to each other.
constexpr int kMaxReplacementsPerLine = 1000;
constexpr size_t kMaxMergedLineLength = 1 << 20;
constexpr const char* kKdnNotFoundTitle = "Error loading Kdn file";

// Merges the named values of `dataFile` into the template it names and
// writes the report to `outputFile`. True when written; `templateUsed` then
// names the template (its web address for a web template). False when
// nothing was written: with `error` set for the caller to show, or empty
// when a message box has told the user already.
bool MergeVariablesIntoTemplate(const std::string& dataFile, const std::string& outputFile,
                                const MergeRequest& request, ConversionContext& ctx,
                                std::string& templateUsed, std::string& error);

// One template line with its placeholders filled from `values` (names
// upper-cased, each with its "@"): trailing blanks become one blank.
class NamedValues;
std::string FillPlaceholders(std::string line, const NamedValues& values);

class NamedValues {
 public:
  // Adds or replaces; a new name beyond kMaxNamedValues is ignored.
  void Set(const std::string& name, const std::string& value);
  const std::string* Find(std::string_view name) const;
  size_t Count() const { return values_.size(); }

 private:
  std::unordered_map<std::string, std::string> values_;  // by upper-cased name
  size_t longest_ = 0;
};

}  // namespace kex
