/*
 * Rebuilds the whole template in memory with the current column values, and writes it only after
 * every line was read without error.
 */
#include "viewer/TemplateSave.h"

#include "common/Fields.h"
#include "common/TextFile.h"

namespace kex {

bool SaveTemplateInPlace(const std::string& templateFile, const ColumnValueLookup& columnValue,
                         std::string* error) {
  LineReader in(templateFile);
  if (!in.IsOpen()) {
    if (error) *error = "cannot read " + templateFile;
    return false;
  }
  std::string out, line;
  while (in.Next(line)) {
    const std::string trimmed = TrimBlanks(line);
    if (!trimmed.empty() && trimmed[0] == '$') {
      const std::string name = NthField(trimmed, 1, "=");
      // The lookup gets the upper-cased name, while the file keeps the name's own case.
      if (auto value = columnValue(Upper(name))) {
        out += name + "=" + *value + "\r\n";
        continue;
      }
    }
    out += line + "\r\n";
  }
  // A read error also ends the loop; writing then would cut the template short.
  if (in.Failed()) {
    if (error) *error = "cannot read " + templateFile;
    return false;
  }
  return WriteFileAtomically(templateFile, out, error);
}

}  // namespace kex
