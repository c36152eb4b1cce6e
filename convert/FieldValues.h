#pragma once
// Putting a record's values in place of a section's field names.
#include <string>
#include <vector>

namespace kex {

// Replaces, for k = 1, 2, ..., every occurrence of field name k in `line`
// (letter case ignored) by value k, one name after the other over the whole
// line. Text a value put in is never searched again, so a value holding
// another field name arrives as it stands. Names beyond the values, and
// empty names, change nothing.
std::string PutFieldValues(const std::string& line, const std::vector<std::string>& fieldNames,
                           const std::vector<std::string>& values);

}  // namespace kex
