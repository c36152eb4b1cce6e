#pragma once
// The line writer of the delimited-text export: one stored report line
// interpreted into quoted fields, delimiters and line ends.
#include <string>
#include <string_view>

#include "output/SpreadsheetRow.h"
#include "platform/CodePage.h"

namespace kex {

struct InterpreterContext;

// The delimiter when DELIMITER_CHAR is empty.
constexpr const char* kDefaultCsvDelimiter = ",";

struct CsvLineWriter {
  InterpreterContext& Ctx;
  std::string Delimiter;  // DELIMITER_CHAR; nothing is written for an empty one
  NumberRule Rule;
  std::string& Out;  // what the line writes is appended here
  // For reports without "$" columns: fields end where a position command
  // moves right, and every row is a record a CSV reader can read.
  bool PositionFields = false;
  // CHARSET/CS: the code page dates and field codes are written in.
  int Charset = 0;
  // The row under way in that mode: the open field, whether the row holds
  // anything yet, and the last position the row moved to.
  std::string Field{};
  bool RowStarted = false;
  double RowX = 0;
  // With "$" columns, runs and values with no delimiter between them are
  // one field: whether one is open (its text in Field), also from one
  // report line into the next.
  bool FieldOpen = false;
};

// A field: the text between double quotes, quotes inside doubled.
std::string QuoteCsvField(std::string_view text);

// Writes Layout.CurrentLine: text runs that are not blank as quoted fields
// (numbers in their number form), "$" commands as delimiters, page, date and
// time words as quoted values followed by a delimiter, \N and \P as a line
// end, \NP as two. Runs and a value with no delimiter or line end between
// them make one field. "[DATA]" and "END_OF_FILE" write nothing.
void WriteCsvLine(CsvLineWriter& w);

// One command of a block, as the block split left it.
void ApplyCsvCommand(CsvLineWriter& w, std::string_view command);

// Ends the row under way with a line end, in the position mode, when it
// holds anything; with "$" columns, writes the open field.
void EndCsvRow(CsvLineWriter& w);

// True when a command block of `line` holds a column command (a bare word
// beginning with "$").
bool HasColumnCommand(std::string_view line, char openDelimiter, char closeDelimiter);

// CHARSET/CS in one command of a block: `charset` becomes the set it chooses.
void TakeCharsetCommand(std::string_view command, int& charset);

// The scan of a stored line that the text export and the older delimited
// convention make, starting inside a block or not: `text(ch)` takes each
// character outside blocks, `blockOpens()` is called at each open delimiter and
// `fieldCut()` where a command of a block reads "T" (any case) so far, and
// `commandEnds(command)` at the end of each command of a block. `charset`
// follows the CHARSET/CS commands.
template <class Text, class BlockOpens, class FieldCut, class CommandEnds = decltype([](std::string_view) {})>
void ScanExportLine(std::string_view line, char open, char close, bool inBlock, int& charset, Text text,
                    BlockOpens blockOpens, FieldCut fieldCut, CommandEnds commandEnds = {}) {
  std::string command;
  for (const char ch : line) {
    if (ch == open) {
      inBlock = true;
      command.clear();
      blockOpens();
    }
    if (!inBlock) text(ch);
    if (inBlock && (ch == ';' || ch == close)) {
      TakeCharsetCommand(command, charset);
      commandEnds(std::string_view(command));
    }
    if (ch == close) inBlock = false;
    if (ch == ';') command.clear();
    if (inBlock && ch != open && ch != ';' && ch != close) {
      command += ch;
      if (command == "T" || command == "t") fieldCut();
    }
  }
}

// One line of the older convention: the text outside blocks, a field cut at
// every command beginning with T; the line must begin with the open
// delimiter and E (the caller tests it).
// `charset` as ScanExportLine takes it.
std::string OldMethodCsvLine(std::string_view line, char openDelimiter, char closeDelimiter,
                             const std::string& delimiter, int& charset);

}  // namespace kex
