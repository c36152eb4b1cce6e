/*
 * Strips a listing's report line of the blocks written round its text and turns the remaining
 * delimiters into double braces.
 */
#include "common/ListingLines.h"

namespace kex {

std::string QuotedLine(std::string_view line, char open, char close) {
  if (open != kTextOpenDelimiter || close != kTextCloseDelimiter) return std::string(line);
  const auto block = [](std::string_view inner) {
    return std::string(1, kTextOpenDelimiter) + std::string(inner) + kTextCloseDelimiter;
  };
  for (std::string_view start : {kListingMarginStart, kListingPlainStart})
    if (line.starts_with(block(start))) {
      // The 2 counts the delimiters round the block: "$A" takes four characters off. At most one
      // start is removed.
      line.remove_prefix(start.size() + 2);
      break;
    }
  if (line.ends_with(block(kListingLineEnd))) line.remove_suffix(kListingLineEnd.size() + 2);
  std::string quoted;
  quoted.reserve(line.size());
  for (char c : line) {
    if (c == open) quoted += "{{";
    else if (c == close) quoted += "}}";
    else quoted += c;
  }
  return quoted;
}

}  // namespace kex
