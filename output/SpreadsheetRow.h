#pragma once
// One report line as one row of the spreadsheet export's HTML table: text
// runs become cells, command blocks open the next cell and change a small
// cell font state. Also the number reading that the spreadsheet and the
// delimited-text exports share.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/CodePage.h"

namespace kex {

struct InterpreterContext;

// The text NormalizeNumber gives for a value that is no number.
constexpr const char* kNoNumber = "00000";

// How the exports read numbers.
struct NumberRule {
  char DecimalSeparator = '.';
  // A spreadsheet target takes "." as its decimal point whatever the locale.
  bool CommaToPoint = false;
};

// The decimal separator: the report's DECIMALPOINT when it gives one, else
// the one of the user's locale.
char ExportDecimalSeparator(const std::string& decimalPoint);

// True when `exportFileName`, upper-cased, ends in ".XLS" or ".XLSX".
bool IsSpreadsheetName(const std::string& exportFileName);

// The number form of `value`, or "00000" when it is no number. Rewrites
// `value`: trimmed, and every "-" turned into "/" when it holds one but does
// not begin with one. Digits and "-" are kept, the decimal separator kept,
// currency signs ($, pound, euro), blanks and the other separator dropped;
// any other character makes it no number.
std::string NormalizeNumber(std::string& value, const NumberRule& rule);

// The cell state; it lives for the whole run of the viewer.
struct SpreadsheetCells {
  std::string CellFontName = "arial";
  double CellFontSize = 10;  // points times the zoom
  bool CellBold = false;
  bool CellUnderline = false;
  bool CellItalic = false;
  int CellCharset = 0;  // CHARSET/CS: the code page the cells' bytes are read in
  // "#rrggbb" or "#0"; kept from one export to the next, empty before the
  // first colour command.
  std::string CellColour;
  std::string CellType;  // "TEXT", "NUM" or "" for the next cell only
  bool ExportWithFontFormat = false;

  // What every export starts with: face, size, character set and styles
  // (not the colour, not the type).
  void ResetForExport();
};

// The HTML size for a cell font size; nullopt for a size in no range (the
// size of the block before then stays).
std::optional<int> HtmlFontSizeOf(double cellFontSize);

// Applies one command of a block to the cell state; commands the row has no
// use for keep the layout state in step as the screen pass would.
void ApplySpreadsheetCommand(InterpreterContext& ctx, SpreadsheetCells& cells,
                             std::string_view command);

// The font a cell carries: the cell state at the block before it.
struct CellFont {
  std::string Name;
  double Size = 10;     // points times the zoom
  std::string Colour;   // "#rrggbb", "#0" or empty, as in the HTML
  bool Bold = false, Underline = false, Italic = false;
};

// One cell of a row as a workbook takes it, alike the HTML cell.
struct SpreadsheetCell {
  bool Number = false;  // a number cell: Value holds its number form
  bool Typed = false;   // the TEXT or NUM command chose the kind
  std::string Shown;    // the text the HTML cell shows
  std::string Value;    // the number form of a number cell (may be "00000" for NUM)
  int CodePage = kWesternCodePage;  // what the bytes of Shown are read in
  std::optional<CellFont> Font;  // when the cell carries the font prefix
};

// Turns Layout.CurrentLine into a row: the cells followed by "</TR>".
// Nothing (nullopt) for a blank line, a section marker, the end line, or a
// line whose text runs are all blank. Layout.CurrentLine becomes the line
// trimmed with one blank appended. With `cellsOut`, the same cells in order.
std::optional<std::string> WriteSpreadsheetRow(InterpreterContext& ctx, SpreadsheetCells& cells,
                                               const NumberRule& rule,
                                               std::vector<SpreadsheetCell>* cellsOut = nullptr);

// Text with "&", "<", ">" and the double quote written as HTML entities.
std::string HtmlEscape(std::string_view text);
// The same for bytes of `codePage` in a page that declares Windows-1252:
// a character outside ASCII of another code page is written as its number.
std::string HtmlEscape(std::string_view text, int codePage);

}  // namespace kex
