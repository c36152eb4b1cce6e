#pragma once
// The line writer of the delimited-text export: one stored report line
// interpreted into quoted fields, delimiters and line ends.
#include <string>
#include <string_view>

#include "output/SpreadsheetRow.h"

namespace kex {

struct InterpreterContext;

struct CsvLineWriter {
  InterpreterContext& Ctx;
  std::string Delimiter;  // DELIMITER_CHAR; nothing is written for an empty one
  NumberRule Rule;
  std::string& Out;  // what the line writes is appended here
};

// A field: the text between double quotes, quotes inside doubled.
std::string QuoteCsvField(std::string_view text);

// Writes Layout.CurrentLine: text runs that are not blank as quoted fields
// (numbers in their number form), "$" commands as delimiters, page, date and
// time words as quoted values followed by a delimiter, \N and \P as a line
// end, \NP as two. "[DATA]" and "END_OF_FILE" write nothing.
void WriteCsvLine(CsvLineWriter& w);

// One command of a block, as the block split left it.
void ApplyCsvCommand(CsvLineWriter& w, std::string_view command);

// One line of the older convention: the text outside blocks, a field cut at
// every command beginning with T; the line must begin with the open
// delimiter and E (the caller tests it).
std::string OldMethodCsvLine(std::string_view line, char openDelimiter, char closeDelimiter,
                             const std::string& delimiter);

}  // namespace kex
