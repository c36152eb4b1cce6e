#pragma once
// Writing the current column positions back into the template a report was
// merged from.
#include <functional>
#include <optional>
#include <string>

namespace kex {

// The current value of a column variable ("$NAME", upper-cased); nothing
// when the report does not know it.
using ColumnValueLookup = std::function<std::optional<std::string>(const std::string& name)>;

// Rewrites `templateFile`: a line whose first character after blanks is
// "$" becomes its name, "=" and the column's current value; every other
// line, and a column line whose variable is not known, is kept as it
// stands. Lines end with CR LF. The new text replaces the template in one
// step, so a failure leaves it as it was. False with `error` set on failure.
bool SaveTemplateInPlace(const std::string& templateFile, const ColumnValueLookup& columnValue,
                         std::string* error = nullptr);

}  // namespace kex
