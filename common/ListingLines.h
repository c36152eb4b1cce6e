#pragma once
// The form of the report lines written from a plain-text listing's lines,
// and those lines read back as the listing holds them.
#include <string>
#include <string_view>

namespace kex {

// The report's command delimiters, so that braces in the text stay text.
constexpr char kTextOpenDelimiter = '\x01';
constexpr char kTextCloseDelimiter = '\x02';
// Where a text line starts: at the left margin, or at 50 twips where the
// report has no margins.
constexpr std::string_view kListingMarginStart = "$A";
constexpr std::string_view kListingPlainStart = "50";
// What ends a text line.
constexpr std::string_view kListingLineEnd = "\\N";

// A report line as a note quotes it, `open` and `close` the report's
// delimiters. A line of a report written from a listing is quoted as the
// listing holds it: without the start and the end written round its text,
// and with its command blocks in the listing's "{{" and "}}", for the
// delimiters themselves are no characters a reader sees.
std::string QuotedLine(std::string_view line, char open, char close);

}  // namespace kex
