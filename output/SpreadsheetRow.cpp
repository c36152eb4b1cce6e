/*
 * Turns one report line into one HTML table row, and on request into the same cells as structures
 * for a workbook. WriteSpreadsheetRow scans the line: each command block goes command by command
 * through ApplySpreadsheetCommand, which changes the cell state and the layout state, and text
 * runs are closed off as cells under the state reached by then. NormalizeNumber decides whether a
 * cell without a set type is a number. Cell state outlasts the line, so line order matters and
 * ResetForExport has to come before an export's first row.
 */
#include "output/SpreadsheetRow.h"

#include <cmath>

#include "barcode/ModuleEncoder.h"
#include "common/Fields.h"
#include "common/Numbers.h"
#include "common/TextFile.h"
#include "interp/ColumnExpression.h"
#include "interp/CommandBlock.h"
#include "interp/DrawCommand.h"
#include "interp/InterpreterContext.h"
#include "interp/LineScanner.h"
#include "interp/ReportErrors.h"
#include "interp/RunFilters.h"

namespace kex {

namespace {

constexpr unsigned char kPoundSign = 0xA3;  // in Windows-1252
constexpr unsigned char kEuroSign = 0x80;

// The caller trims and upper-cases first. The whole line has to match, so "[DATA]" inside other
// text is no marker.
bool IsMarkerLine(const std::string& upperTrimmed) {
  return upperTrimmed == "[DATA]" || upperTrimmed == "[HEADER]" || upperTrimmed == "[FOOTER]" ||
         upperTrimmed == "END_OF_FILE";
}

// Clamps to 0..255 and pads to two digits: "300" gives "FF", "-5" gives "00", and "10" gives the
// single digit "A", padded to "0A".
std::string HexComponent(const std::string& field) {
  const int64_t v = RoundHalfEven(NumberFromText(field));
  const int component = v < 0 ? 0 : v > 255 ? 255 : static_cast<int>(v);
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  if (component >= 16) hex += kDigits[component / 16];
  hex += kDigits[component % 16];
  return hex.size() == 1 ? "0" + hex : hex;
}

std::string FontPrefix(const SpreadsheetCells& cells, const std::string& htmlSize) {
  std::string p = "<FONT Face=\"" + HtmlEscape(cells.CellFontName) + "\"size=\"" + htmlSize +
                  "\" Color=\"" + cells.CellColour + "\">";
  if (cells.CellBold) p += "<b>";
  if (cells.CellUnderline) p += "<u>";
  if (cells.CellItalic) p += "<i>";
  return p;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Blanks between two digits are a thousands grouping only as one blank
// before exactly three digits ("1 234.5"); other blanks between digits part
// separate values, such as the columns of a listing line.
bool BlanksGroupThousands(const std::string& value) {
  for (size_t i = 1; i < value.size(); ++i) {
    // Later blanks of the same gap are skipped here too, since the character before them is a
    // blank and not a digit.
    if (value[i] != ' ' || !IsDigit(value[i - 1])) continue;
    size_t j = i;
    while (j < value.size() && value[j] == ' ') ++j;
    if (j == value.size() || !IsDigit(value[j])) continue;
    // Counts the whole digit run, so "1 2345" finds four digits and fails instead of passing on
    // its first three.
    size_t digits = 0;
    while (j + digits < value.size() && IsDigit(value[j + digits])) ++digits;
    if (j - i != 1 || digits != 3) return false;
  }
  return true;
}

}  // namespace

char ExportDecimalSeparator(const std::string& decimalPoint) {
  if (!decimalPoint.empty()) return decimalPoint.front();
  const std::string locale = LocaleSeparator("INT_DEC");
  return locale.empty() ? '.' : locale.front();
}

bool IsSpreadsheetName(const std::string& exportFileName) {
  const std::string u = Upper(exportFileName);
  auto endsWith = [&](const std::string& s) {
    // The length test comes first because the unsigned subtraction would wrap for a name shorter
    // than the ending.
    return u.size() >= s.size() && u.compare(u.size() - s.size(), s.size(), s) == 0;
  };
  return endsWith(".XLS") || endsWith(".XLSX");
}

std::string NormalizeNumber(std::string& value, const NumberRule& rule) {
  value = TrimBlanks(value);
  // Makes dates and the like fail as numbers: "12-05-2020" becomes "12/05/2020", and the slash is
  // then refused below. "-5" keeps its sign. The caller sees the rewritten text.
  if (value.find('-') != std::string::npos && value.front() != '-') {
    for (char& c : value)
      if (c == '-') c = '/';
  }
  value = TrimBlanks(value);
  if (value.empty()) return kNoNumber;
  if (!BlanksGroupThousands(value)) return kNoNumber;
  std::string result;
  for (char ch : value) {
    // Where char is signed, the pound and euro bytes are negative and would not equal the
    // constants without this cast.
    const auto u = static_cast<unsigned char>(ch);
    if ((ch >= '0' && ch <= '9') || ch == '-') {
      result += ch;
    } else if (ch == ',' || ch == '.') {
      if (ch == rule.DecimalSeparator) result += ch;
    } else if (ch == '$' || ch == ' ' || u == kPoundSign || u == kEuroSign) {
      // dropped
    } else {
      return kNoNumber;
    }
  }
  // Runs after the loop, when a comma can only be the decimal separator: with "," as separator
  // "1.234,5" has become "1234,5" and now turns into "1234.5".
  if (rule.CommaToPoint) {
    for (char& c : result)
      if (c == ',') c = '.';
  }
  return result;
}

void SpreadsheetCells::ResetForExport() {
  CellFontName = "arial";
  CellFontSize = 10;
  CellBold = CellUnderline = CellItalic = false;
  CellCharset = 0;
}

std::optional<int> HtmlFontSizeOf(double size) {
  static constexpr struct {
    double from, to;
    int html;
  } kRanges[] = {{0, 4, 1}, {5, 10, 2}, {11, 12, 3}, {13, 14, 4}, {15, 18, 5}, {19, 24, 6}, {25, 10000, 7}};
  // Bounds are inclusive with gaps between them: 12 gives 3, 13 gives 4, 12.5 gives nothing.
  for (const auto& r : kRanges)
    if (size >= r.from && size <= r.to) return r.html;
  return std::nullopt;
}

// Apply once per text: a second pass would turn "&amp;" into "&amp;amp;".
std::string HtmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string HtmlEscape(std::string_view text, int codePage) {
  if (codePage == kWesternCodePage) return HtmlEscape(text);
  std::string out;
  out.reserve(text.size());
  for (char32_t c : DecodeCodePage(text, codePage)) {
    // U+0416, for example, is written as "&#1046;".
    if (c < 0x80) out += HtmlEscape(std::string(1, static_cast<char>(c)));
    else out += "&#" + std::to_string(static_cast<uint32_t>(c)) + ";";
  }
  return out;
}

void ApplySpreadsheetCommand(InterpreterContext& ctx, SpreadsheetCells& cells, std::string_view command) {
  if (TrimBlanks(command).empty()) return;
  LayoutState& l = ctx.Layout;
  const size_t eq = command.find('=');
  if (eq != std::string_view::npos) {
    const std::string key = Upper(std::string(command.substr(0, eq)));
    const std::string value = NthField(command, 2, "=");
    // The value is not read, so "TEXT=" with anything after it acts like the bare word.
    if (key == "TEXT" || key == "NUM") {
      cells.CellType = key;
    } else if (key == "LINK") {
      // Taken from the command and not from the split value, so a target that holds "=" itself
      // stays whole. The key is matched untrimmed, so "LINK=" is exactly five characters.
      l.LinkTarget = std::string(command.substr(5));
      if (l.LinkCounter < INT32_MAX) ++l.LinkCounter;
      l.LinkPending = 1;
    } else if (key == "TRIM" || key == "TR" || key == "A") {
      ApplyDrawCommand(ctx, command);
    } else if (key == "B" || key == "U" || key == "I") {
      const std::string v = Upper(value);
      const bool on = v == "Y" || v == "1";
      (key == "B" ? cells.CellBold : key == "U" ? cells.CellUnderline : cells.CellItalic) = on;
    } else if (key == "F") {
      cells.CellFontName = value;
    } else if (key == "CHARSET" || key == "CS") {
      if (std::optional<int> charset = CharsetFromValue(value)) cells.CellCharset = *charset;
    } else if (key == "S") {
      const double size = NumberFromText(value) * l.ZoomFactor;
      // A size that is not finite leaves the old one in place. Zero passes here and is replaced by
      // the row writer.
      if (std::isfinite(size)) cells.CellFontSize = size;
      else ShowCommandWarning(ctx, command);
    } else if (key == "C") {
      // The page picture takes the colour as the screen's C command gives it.
      ApplyDrawCommand(ctx, command);
      // "255,0,10" gives "#FF000A"; a value without commas gives "#0".
      if (value.find(',') != std::string::npos) {
        cells.CellColour = "#";
        for (int i = 1; i <= 3; ++i) cells.CellColour += HexComponent(NthField(value, i, ","));
      } else {
        cells.CellColour = "#0";
      }
    }
    return;
  }
  const double number = NumberFromText(command);
  // Zero needs its own test, as the next branch takes only numbers above it.
  if (command == "0") {
    l.CurrentX = 0;
  } else if (number > 0) {
    l.CurrentX = number * l.ZoomFactor;
  } else if (command.front() == '$') {
    l.CurrentX = NumberFromText(EvaluateColumnExpression(ctx, command)) * l.ZoomFactor;
  } else {
    const std::string word = Upper(std::string(command));
    if (word == "\\NP") l.CurrentY = kPageFullY;
    else if (word == "TEXT" || word == "NUM") cells.CellType = word;
  }
}

std::optional<std::string> WriteSpreadsheetRow(InterpreterContext& ctx, SpreadsheetCells& cells,
                                               const NumberRule& rule, std::vector<SpreadsheetCell>* cellsOut) {
  LayoutState& l = ctx.Layout;
  const std::string trimmed = TrimBlanks(l.CurrentLine);
  // Returns before cellsOut is cleared, so a caller must not read the cells when there is no row.
  if (trimmed.empty() || IsMarkerLine(Upper(trimmed))) return std::nullopt;
  l.CurrentLine = trimmed + " ";
  const std::string line = l.CurrentLine;

  std::string row, run, prefix, htmlSize;
  CellFont prefixFont;
  bool written = false;
  if (cellsOut) cellsOut->clear();

  auto emitCell = [&]() {
    const int codePage = CodePageOfCharset(cells.CellCharset);
    // Field codes show their values, as on the page.
    if (run.find("@@") != std::string::npos) ReplaceFieldCodes(run, ctx.Pages, *ctx.Time, codePage);
    // NormalizeNumber rewrites its argument. Testing run and showing copy keeps "12-05" from
    // appearing as "12/05" in an untyped cell.
    std::string copy = run;
    if (!TrimBlanks(run).empty()) written = true;
    // An empty row means no block has come yet, so there is no prefix to carry.
    const bool withPrefix = cells.ExportWithFontFormat && !row.empty();
    const std::string p = withPrefix ? prefix : std::string();
    SpreadsheetCell cell;
    cell.CodePage = codePage;
    if (withPrefix) cell.Font = prefixFont;
    if (cells.CellType.empty()) {
      if (NormalizeNumber(run, rule) == kNoNumber) {
        cell.Shown = TrimBlanks(copy);
        row += ">" + p + HtmlEscape(cell.Shown, codePage) + "</TD>";
      } else {
        cell.Number = true;
        cell.Value = cell.Shown = NormalizeNumber(copy, rule);
        row += " x:num>" + p + cell.Value + "</TD>";
      }
    } else if (cells.CellType == "TEXT") {
      cell.Typed = true;
      cell.Shown = TrimBlanks(run);
      row += " class=xl28>" + p + HtmlEscape(cell.Shown, codePage) + "</TD>";
    } else if (cells.CellType == "NUM") {
      // NUM makes a number cell whatever the text: "abc" is shown as it is, with "00000" as its
      // value.
      cell.Typed = cell.Number = true;
      cell.Value = NormalizeNumber(copy, rule);
      cell.Shown = TrimBlanks(copy);
      row += " class=xl27 align=right x:num=" + cell.Value + ">" + p + HtmlEscape(cell.Shown, codePage) + "</TD>";
    }
    // A type serves one cell, even a blank one.
    if (cells.CellType == "TEXT" || cells.CellType == "NUM") cells.CellType.clear();
    if (cellsOut) cellsOut->push_back(std::move(cell));
    run.clear();
  };

  ScanReportLine(line, l, run, [&](bool) { emitCell(); }, [&] {
    SplitCommandBlock(l.CommandBlockText, l);
    for (int c = 1; c <= l.CommandCount; ++c) {
      ApplySpreadsheetCommand(ctx, cells, l.CommandArgs[static_cast<size_t>(c)]);
      if (cells.CellFontSize == 0) cells.CellFontSize = 10;
      // For a size in a gap htmlSize keeps its last value, which is empty at the start of each
      // line.
      if (std::optional<int> size = HtmlFontSizeOf(cells.CellFontSize)) htmlSize = std::to_string(*size);
      prefix = FontPrefix(cells, htmlSize);
      prefixFont = {cells.CellFontName, cells.CellFontSize, cells.CellColour,
                    cells.CellBold,     cells.CellUnderline, cells.CellItalic};
    }
    // Left open on purpose: emitCell adds the attributes and the ">" once it knows the cell's
    // kind.
    row += "<TD";
    l.CommandBlockText.clear();
  });
  // Only the row is dropped; what the line's commands changed stays in force for the lines after
  // it.
  if (!written) return std::nullopt;
  return row + "</TR>";
}

}  // namespace kex
