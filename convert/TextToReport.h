#pragma once
// Plain-text listings turned into reports: a settings block from the text
// profile, a header that sets the text font, and one report line per text
// line. Whole-line dot commands and printer escape pairs become report
// commands, form feeds new pages, "{{" and "}}" command delimiters, and
// lines beginning ">" are copied into the report as they stand.
#include <cstdint>
#include <optional>
#include <string>

#include "common/ListingLines.h"

namespace kex {

class MessageBoxes;
class Surface;
struct ConversionContext;
struct LanguageTable;
struct TextInputProfile;

// Millimetres to twips: 56.7 twips a millimetre, kept as tenths so whole
// millimetres convert exactly.
constexpr double kTenthTwipsPerMillimetre = 567;
// Without a bottom margin the last line keeps this many twips per point of
// the font size above the page's end.
constexpr double kBottomReservePerPoint = 50;
// Line spacing in twips per point of the font size.
constexpr double kSpacingPerPoint = 25;
// The run whose width is measured: 50 "=".
constexpr int kFitRunLength = 50;
// The printer font set before measuring.
constexpr const char* kPrinterMeasureFont = "courier new";
constexpr double kPrinterMeasureSize = 8;
// Used when a profile gives no usable number: A4 portrait, 10 points.
constexpr double kDefaultListingFontSize = 10;
// Used when a profile names no font: listings line up in a fixed-pitch face.
constexpr const char* kDefaultListingFontName = "courier new";
// Language entries: the empty-input box.
constexpr int kTextEmptyInputTitle = 42;
constexpr int kTextEmptyInput = 210;

// Which variant of the converter writes the report. The viewer writes
// margins, the printer and its font measurements; the control's profile
// converter writes margins and the printer; the control's TxtToKex writes
// neither and starts its lines at 50 twips.
struct TextReportStyle {
  bool Margins = true;      // "$A=", the bottom margin, the top spacing, lines at $A
  bool PrinterLine = true;  // "PRINTER=" when a printer is named
  bool FullHeader = true;   // colour, bold, underline and italic in the header
  bool PassThrough = true;  // ">" lines copied as report lines
  bool FitLines = true;     // "DES=" and "DES2="
  // A listing line making a report line longer than a report holds ends
  // the report there, for the reader of it to refuse; else nothing is
  // written and the conversion fails.
  bool KeepsLongLine = true;
};

struct TextReportSettings {
  std::string Title;
  int Orientation = 1;  // 2: landscape
  std::string PageLength, PageWidth;  // twips, as written
  std::string FontName;
  std::string FontSize;  // points, as written
  std::string Bold, Italic, Underline;
  int32_t LeftMargin = 0, TopMargin = 0, BottomMargin = 0;  // millimetres
  std::string ProfilePrefix;  // the keys' prefix of the profile the margins came from
  std::string Printer;
  std::string WidthRatio;  // "DES=": printer width per cent of screen width, "" when unmeasured
  double FitExcess = 0;    // "DES2="
};

// The report title of an input path: its file name, a "\" or "/" path taken
// after its last separator.
std::string TextReportTitle(const std::string& input);

// Twips of whole millimetres, unrounded, and rounded half to even (15 mm
// give 850.5 and 850).
double MillimetresInTwips(int32_t millimetres);
int64_t MillimetresToTwips(int32_t millimetres);

// Writes the report for the text file `input` (already converted by any
// table) into `output`. A margin no page of the listing can take gives way,
// as a report's page settings do: a top or left margin that leaves less than
// the smallest page side beyond it counts as none, a bottom margin that
// leaves less than that below the top margin, or is narrower than a line,
// as none given; the box tells which value, and the listing is written. An empty input shows the empty-input box and leaves
// the settings written so far; that is still a written report. False with
// `error` set when the input cannot be read or the output not written. No
// line after one making a report line too long is read (KeepsLongLine).
bool WriteTextReport(const std::string& input, const std::string& output,
                     const TextReportSettings& settings, const TextReportStyle& style,
                     MessageBoxes& boxes, const LanguageTable& language, std::string& error);

// The width of `text` on the printer as a whole per cent of its width on the
// page picture, both in the given font; nullopt for an empty text or a page
// width of 0. The fonts of both surfaces are as they were afterwards.
std::optional<int64_t> MeasurePrintWidthRatio(const std::string& text, const std::string& fontName,
                                              double fontSize, const std::string& bold,
                                              Surface& printer, Surface& page);

// The viewer's conversion of a listing with the text profile of its kind:
// applies the profile's table to a work copy, measures the text font, writes
// the report, and leaves TextFitWidth and TextFitExcess in the state.
bool ConvertTextToReport(const std::string& input, const std::string& output,
                         const TextInputProfile& profile, ConversionContext& ctx, std::string& error);

// The control library's converter of listings by profile: the same report
// without the font measurements; its table is always a table name in the
// data folder.
bool ConvertTextByProfile(const std::string& input, const std::string& output,
                          const TextInputProfile& profile, ConversionContext& ctx, std::string& error);

// The control's TxtToKex: page and font given by the host, no margins, no
// printer, ">" lines kept as text. The table may be a path, a name or a web
// address; when one is applied, `input` is set to the converted copy.
bool TxtToKex(std::string& input, const std::string& output, const std::string& table,
              const std::string& orientation, const std::string& pageLength, const std::string& pageWidth,
              const std::string& fontName, const std::string& fontSize, ConversionContext& ctx,
              std::string& error);

}  // namespace kex
