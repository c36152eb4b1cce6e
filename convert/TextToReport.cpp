#include "convert/TextToReport.h"

#include <cctype>
#include <cmath>
#include <functional>
#include <optional>
#include <vector>

#include "common/Fields.h"
#include "common/Folders.h"
#include "common/LanguageTable.h"
#include "common/Numbers.h"
#include "common/PaperTable.h"
#include "common/Paths.h"
#include "common/ReportPage.h"
#include "common/Settings.h"
#include "common/TextFile.h"
#include "common/ViewerSettings.h"
#include "convert/ConversionContext.h"
#include "convert/ConversionTable.h"
#include "convert/WorkFiles.h"
#include "document/DownloadCache.h"
#include "interp/DrawCommand.h"
#include "interp/ReportErrors.h"
#include "platform/MessageBoxes.h"
#include "platform/Surface.h"

namespace kex {

namespace {

const std::string kOpen(1, kTextOpenDelimiter);
const std::string kClose(1, kTextCloseDelimiter);

std::string Command(std::string_view command) { return kOpen + std::string(command) + kClose; }

bool IsSectionMarker(const std::string& upperTrimmed) {
  return upperTrimmed == "[HEADER]" || upperTrimmed == "[DATA]" || upperTrimmed == "[FOOTER]";
}

// The report command of a whole-line dot command or printer escape pair.
const char* DotCommand(const std::string& upperTrimmed) {
  static const struct {
    const char* line;
    const char* command;
  } kTable[] = {
      {".\\NP", "\\NP"}, {".NP", "\\NP"}, {"\f", "\\NP"},
      {".B=Y", "B=Y"},   {"\x1b<", "B=Y"}, {".B=N", "B=N"}, {"\x1b" "F", "B=N"},
      {".I=Y", "I=Y"},   {"\x1b" "4", "I=Y"}, {".I=N", "I=N"}, {"\x1b" "5", "I=N"},
      {".U=Y", "U=Y"},   {".U=N", "U=N"},
  };
  for (const auto& row : kTable)
    if (upperTrimmed == row.line) return row.command;
  return nullptr;
}

void ReplaceAll(std::string& text, std::string_view find, std::string_view replace) {
  size_t pos = 0;
  while ((pos = text.find(find, pos)) != std::string::npos) {
    text.replace(pos, find.size(), replace);
    pos += replace.size();
  }
}

// One line of text as a report line starting at `start`. A form feed in it
// ends the page: the page break stands on a line of its own and the text
// after it starts the next page at `start` again.
std::string TextLine(std::string text, std::string_view start) {
  // Stray delimiter bytes in printer output would open command blocks.
  for (char& c : text)
    if (c == kTextOpenDelimiter || c == kTextCloseDelimiter) c = ' ';
  if (text.find("{{") != std::string::npos) {
    ReplaceAll(text, "{{", kOpen);
    ReplaceAll(text, "}}", kClose);
  }
  ReplaceAll(text, "\f", "\r\n" + Command("\\NP") + "\r\n" + Command(start));
  return Command(start) + text + Command(kListingLineEnd);
}

// The longest of the lines `text` makes: a form feed in a listing's line
// puts the text after it on lines of its own.
size_t LongestLine(std::string_view text) {
  size_t longest = 0;
  for (size_t from = 0;;) {
    const size_t end = text.find("\r\n", from);
    longest = std::max(longest, (end == std::string_view::npos ? text.size() : end) - from);
    if (end == std::string_view::npos) return longest;
    from = end + 2;
  }
}

// A settings line a listing passes through: KEY=value, the key a word of
// letters, digits and "_", "$", "#", "-" or ".".
bool IsSettingsLine(std::string_view line) {
  const std::string text = TrimBlanks(line);
  const size_t eq = text.find('=');
  if (eq == std::string::npos) return false;
  const std::string key = TrimBlanks(std::string_view(text).substr(0, eq));
  if (key.empty()) return false;
  for (char c : key) {
    const bool word = std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '#' ||
                      c == '-' || c == '.';
    if (!word) return false;
  }
  return true;
}

struct PageTexts {
  std::string length, width, fontSize;
};

// The profile's page and font size; a value that is no positive number,
// or a font size no page's font takes, takes A4 portrait or 10 points, so
// the report can still be laid out, and one given so is told (`refused`,
// with its key's end and the value as given): the report made of it holds
// no value the user never wrote for the page to leave out.
PageTexts ProfileNumbers(const std::string& length, const std::string& width, const std::string& size,
                         const std::function<void(const char* key, const std::string& value)>& refused) {
  double a4Width = 0, a4Length = 0;
  int32_t code = 0;
  SetPaperSize("A4", a4Width, a4Length, code);
  auto takenOr = [&](const char* key, const std::string& text, bool taken, double fallback) {
    if (taken) return text;
    if (!TrimBlanks(text).empty()) refused(key, text);
    return NumberToText(fallback);
  };
  auto positive = [](const std::string& text) {
    const double value = NumberFromText(text);
    return value > 0 && std::isfinite(value);
  };
  return {takenOr("LENGTH", length, positive(length), a4Length), takenOr("WIDTH", width, positive(width), a4Width),
          takenOr("FONTSIZE", size, IsFontSize(NumberFromText(size)), kDefaultListingFontSize)};
}

TextReportSettings SettingsFrom(const std::string& title, int orientation, const PageTexts& n,
                                const TextInputProfile& p) {
  TextReportSettings s;
  s.Title = title;
  s.Orientation = orientation;
  s.PageLength = n.length;
  s.PageWidth = n.width;
  s.FontName = p.FontName;
  s.FontSize = n.fontSize;
  s.Bold = p.FontBold;
  s.Italic = p.FontItalic;
  s.Underline = p.FontUnderline;
  s.LeftMargin = p.LeftMargin;
  s.TopMargin = p.TopMargin;
  s.BottomMargin = p.BottomMargin;
  s.ProfilePrefix = p.Prefix;
  s.Printer = p.Printer;
  return s;
}

std::string FitRun() { return std::string(kFitRunLength, '='); }

// The title of a listing: a copy fetched from the web is named after the
// address it came from, without the cache's distinguishing prefix.
std::string ListingTitle(const std::string& input, const Folders& folders) {
  std::string title = TextReportTitle(input);
  if (title.size() <= kCacheHashDigits + 1 || title[kCacheHashDigits] != '-') return title;
  for (size_t i = 0; i < kCacheHashDigits; ++i)
    if (!std::isxdigit(static_cast<unsigned char>(title[i]))) return title;
  // Looked up only for a name shaped as the cache's.
  if (input.rfind(WorkSubfolder(folders, "Cache") + "/", 0) != 0) return title;
  return title.substr(kCacheHashDigits + 1);
}

}  // namespace

std::string TextReportTitle(const std::string& input) {
  if (input.find_first_of("\\/") == std::string::npos) return input;
  std::string path = input;
  for (char& c : path)
    if (c == '/') c = '\\';
  return LastField(path, "\\");
}

double MillimetresInTwips(int32_t millimetres) {
  return static_cast<double>(millimetres) * kTenthTwipsPerMillimetre / 10;
}

int64_t MillimetresToTwips(int32_t millimetres) { return RoundHalfEven(MillimetresInTwips(millimetres)); }

bool WriteTextReport(const std::string& input, const std::string& output,
                     const TextReportSettings& settings, const TextReportStyle& style,
                     MessageBoxes& boxes, const LanguageTable& language, std::string& error) {
  // ">" lines carry report lines of their own; when some of them are section
  // markers the listing brings its own header. Without markers, its settings
  // lines lead the settings block, in their order.
  bool passThrough = false, ownMarkers = false;
  std::vector<std::string> listingSettings;
  // A listing opens at any size, as a report does.
  LineReader reader(input, kMaxTextLineBytes, kLineReaderBlock, kAnySize);
  if (!reader.IsOpen()) {
    error = reader.Error().empty() ? input + ": cannot be read." : reader.Error();
    return false;
  }
  const std::string_view start = style.Margins ? kListingMarginStart : kListingPlainStart;
  // The report line (or lines) an input line makes: a ">" line as it
  // stands past its ">", a dot command, or text.
  auto convert = [&](const std::string& line) {
    if (style.PassThrough && !line.empty() && line[0] == '>') return line.substr(1);
    if (const char* command = DotCommand(Upper(TrimBlanks(line)))) return Command(command);
    return TextLine(line, start);
  };
  // A line no report holds: the report made of the listing is refused at
  // it, and the lines after it are not read. Told without converting the
  // many lines too short to make one.
  const size_t made = Command(start).size() + Command(kListingLineEnd).size();
  auto tooLong = [&](const std::string& line) {
    return line.size() + made > kMaxReportLineLength && LongestLine(convert(line)) > kMaxReportLineLength;
  };
  if (style.PassThrough) {
    std::string line;
    while (!ownMarkers && reader.Next(line) && !tooLong(line)) {
      if (line.empty() || line[0] != '>') continue;
      passThrough = true;
      std::string rest = line.substr(1);
      ownMarkers = IsSectionMarker(Upper(TrimBlanks(rest)));
      if (IsSettingsLine(rest)) listingSettings.push_back(std::move(rest));
    }
  }
  const bool ownHeader = passThrough && ownMarkers;
  if (ownHeader) listingSettings.clear();

  // The page the lines fill is the listing's own when it gives one.
  auto listingValue = [&](std::string_view key, const std::string& fallback) {
    for (const auto& line : listingSettings)
      if (std::optional<std::string> value = MatchSettingLine(line, key)) return *value;
    return fallback;
  };
  auto tell = [&](const std::string& setting) {
    boxes.Show(SettingLeftOut(setting, language), language(kTextBoxTitle), BoxIcon::Exclamation, BoxButtons::Ok);
  };
  // A page side of the user's settings that no page has gives way to A4's
  // and is told by its own key, so the report made of it holds no value
  // the user never wrote for the page to leave out.
  std::string pageLength = settings.PageLength, pageWidth = settings.PageWidth;
  if (style.Margins) {
    double a4Width = 0, a4Length = 0;
    int32_t code = 0;
    SetPaperSize("A4", a4Width, a4Length, code);
    auto side = [&](const char* key, std::string& text, std::string_view reportKey, double a4) {
      if (!listingValue(reportKey, "").empty() || IsPageSide(NumberFromText(text))) return;
      tell(settings.ProfilePrefix + key + "=" + TrimBlanks(text));
      text = NumberToText(a4);
    };
    side("LENGTH", pageLength, "PAGELENGTH", a4Length);
    side("WIDTH", pageWidth, "PAGEWIDTH", a4Width);
  }
  const double length = NumberFromText(listingValue("PAGELENGTH", pageLength));
  const double width = NumberFromText(listingValue("PAGEWIDTH", pageWidth));
  const int orientation =
      NumberFromText(listingValue("ORIENTATION", std::to_string(settings.Orientation))) == 2 ? 2 : 1;
  const double fontSize = NumberFromText(settings.FontSize);
  const double down = orientation == 2 ? width : length, across = orientation == 2 ? length : width;
  // Margins the page can take, as a report's are taken; any other is told.
  int64_t left = 0, top = 0;
  double bottomMargin = kBottomReservePerPoint * fontSize;
  if (style.Margins) {
    auto refuse = [&](const char* key, int32_t millimetres) {
      tell(settings.ProfilePrefix + key + "=" + std::to_string(millimetres));
    };
    left = MillimetresToTwips(settings.LeftMargin);
    if (!MarginFits(static_cast<double>(left), across)) {
      refuse("LEFT_MARGIN", settings.LeftMargin);
      left = 0;
    }
    top = MillimetresToTwips(settings.TopMargin);
    if (!MarginFits(static_cast<double>(top), down)) {
      refuse("TOP_MARGIN", settings.TopMargin);
      top = 0;
    }
    if (settings.BottomMargin != 0) {
      // A foot narrower than a line leaves the page's last line cut by its edge.
      const double foot = MillimetresInTwips(settings.BottomMargin);
      if (MarginFits(foot, down - static_cast<double>(top)) && foot >= kSpacingPerPoint * fontSize)
        bottomMargin = foot;
      else
        refuse("BOTTOM_MARGIN", settings.BottomMargin);
    }
  }
  std::vector<std::string> head;
  head.push_back("ORIENTATION=" + std::to_string(settings.Orientation == 2 ? 2 : 1));
  head.push_back("REPORT_TITLE=" + settings.Title);
  head.push_back("PAGELENGTH=" + pageLength);
  head.push_back("PAGEWIDTH=" + pageWidth);
  head.push_back("SPACING=" + NumberToText(kSpacingPerPoint * fontSize));
  if (style.Margins) head.push_back("$A=" + std::to_string(left));
  const double bottom = down - bottomMargin;
  // A font of the user's settings too large for any foot on the page
  // leaves the page its own; the host of TxtToKex gets what it asked for.
  if (bottom > 0 || !style.Margins) head.push_back("MAXY=" + NumberToText(bottom));
  if (style.PrinterLine && !settings.Printer.empty()) head.push_back("PRINTER=" + settings.Printer);
  head.push_back("OPEN=" + kOpen);
  head.push_back("CLOSE=" + kClose);
  if (style.FitLines) {
    head.push_back("DES=" + settings.WidthRatio);
    head.push_back("DES2=" + NumberToText(settings.FitExcess));
  }

  AtomicLineWriter out(output);
  if (!out.IsOpen()) {
    error = out.Error();
    return false;
  }
  if (!ownHeader) {
    // The listing's settings come first, so they win over the converter's.
    for (const auto& line : listingSettings) out.Line(line);
    for (const auto& line : head) out.Line(line);
    out.Line("[HEADER]");
    if (style.FullHeader) out.Line(Command("C=0"));
    out.Line(Command("Trim=N"));
    out.Line(Command("F=" + settings.FontName + ";S=" + settings.FontSize));
    if (style.FullHeader)
      out.Line(Command("B=" + settings.Bold + ";U=" + settings.Underline + ";I=" + settings.Italic));
    if (style.Margins)
      out.Line(Command("SPACING=" + std::to_string(top) + ";\\N"));
    else
      out.Line(Command("\\N"));
    out.Line("[DATA]");
  }

  // The lines are read from the start again, from the one opening.
  if (style.PassThrough && !reader.Rewind()) {
    error = input + ": read error.";
    return false;
  }
  if (reader.Size() == 0) {
    boxes.Show(language(kTextEmptyInput), language(kTextEmptyInputTitle), BoxIcon::Critical, BoxButtons::Ok);
    return out.Commit(error);
  }

  // With its own header, the listing's lines before its first marker lead
  // the settings block, so its settings come before the converter's and win.
  std::vector<std::string> leading;
  bool headWritten = !ownHeader;
  auto writeHead = [&] {
    for (const auto& l : leading) out.Line(l);
    for (const auto& l : head) out.Line(l);
    leading.clear();
    headWritten = true;
  };
  auto emit = [&](std::string line, bool marker) {
    if (!headWritten) {
      if (!marker) {
        leading.push_back(std::move(line));
        return;
      }
      writeHead();
    }
    out.Line(line);
  };
  std::string line;
  int64_t at = 0;  // of the line read
  bool ended = false;
  while (!ended && reader.Next(line)) {
    ++at;
    if (tooLong(line)) {
      if (!style.KeepsLongLine) {
        error = input + ": line " + std::to_string(at) + " is longer than a report line may be (" +
                std::to_string(kMaxReportLineLength) + " characters); nothing was written.";
        return false;
      }
      ended = true;
    }
    if (style.PassThrough && !line.empty() && line[0] == '>') {
      std::string rest = line.substr(1);
      if (!ownHeader && IsSettingsLine(rest) && !ended) continue;  // in the settings block already
      bool marker = IsSectionMarker(Upper(TrimBlanks(rest)));
      emit(std::move(rest), marker || ended);
      continue;
    }
    emit(convert(line), ended);
  }
  if (reader.Failed()) {
    error = input + ": read error.";
    return false;
  }
  if (!headWritten) writeHead();
  return out.Commit(error);
}

std::optional<int64_t> MeasurePrintWidthRatio(const std::string& text, const std::string& fontName,
                                              double fontSize, const std::string& bold,
                                              Surface& printer, Surface& page) {
  auto measure = [&](Surface& s) {
    const SurfaceFont saved = s.Font;
    s.Font.name = fontName;
    s.Font.size = fontSize;
    s.Font.bold = bold == "Y";
    double w = s.TextWidth(text);
    s.Font = saved;
    return w;
  };
  const double onPrinter = measure(printer);
  const double onPage = measure(page);
  if (text.empty() || onPage == 0) return std::nullopt;
  return RoundHalfEven(100 * onPrinter / onPage);
}

namespace {

// Measures the text font, fills the fit values of `s` and the state.
void MeasureTextFont(const TextInputProfile& profile, double fontSize, TextReportSettings& s,
                     ConversionContext& ctx) {
  const std::string run = FitRun();
  double fitWidth = 0;
  if (Surface* page = ctx.PagePicture) {
    if (Surface* printer = ctx.Printer) {
      const SurfaceFont saved = printer->Font;
      printer->Font.name = kPrinterMeasureFont;
      printer->Font.size = kPrinterMeasureSize;
      if (auto ratio = MeasurePrintWidthRatio(run, profile.FontName, fontSize, profile.FontBold, *printer, *page))
        s.WidthRatio = std::to_string(*ratio);
      printer->Font = saved;
    }
    const SurfaceFont saved = page->Font;
    page->Font.name = profile.FontName;
    page->Font.size = fontSize;
    fitWidth = page->TextWidth(run);
    page->Font = saved;
  }
  double across = NumberFromText(s.Orientation == 2 ? s.PageLength : s.PageWidth);
  // Not 0 is what marks a converted text, even when the run fills the page.
  double excess = across - fitWidth;
  if (excess == 0) excess = 1;
  s.FitExcess = excess;
  ctx.State.TextFitWidth = fitWidth;
  ctx.State.TextFitExcess = excess;
}

bool ConvertByProfile(const std::string& input, const std::string& output, const TextInputProfile& given,
                      ConversionContext& ctx, bool viewer, std::string& error) {
  // Without a font of its own a listing would open with an empty F= command.
  TextInputProfile profile = given;
  if (TrimBlanks(profile.FontName).empty()) profile.FontName = kDefaultListingFontName;
  std::string source = input;
  if (!profile.Conversion.empty()) {
    std::string tablePath, fetchError;
    if (viewer)
      tablePath = ResolveConversionTable(profile.Conversion, ctx.Dirs, ctx.Net, &fetchError);
    else
      tablePath = DataFolderTable(ctx.Dirs.DataFolder, profile.Conversion);
    if (!ConvertIntoWorkCopy(input, ".txt", tablePath, fetchError, ctx, source, error)) return false;
  }
  const PageTexts n = ProfileNumbers(profile.Length, profile.Width, profile.FontSize,
                                     [&](const char* key, const std::string& value) {
                                       ctx.Boxes.Show(SettingLeftOut(profile.Prefix + key + "=" + TrimBlanks(value),
                                                                     ctx.Language),
                                                      ctx.Language(kTextBoxTitle), BoxIcon::Exclamation,
                                                      BoxButtons::Ok);
                                     });
  TextReportSettings s = SettingsFrom(ListingTitle(input, ctx.Dirs), profile.IsLandscape() ? 2 : 1, n, profile);
  TextReportStyle style;
  style.FitLines = viewer;
  if (viewer) MeasureTextFont(profile, NumberFromText(n.fontSize), s, ctx);
  return WriteTextReport(source, output, s, style, ctx.Boxes, ctx.Language, error);
}

}  // namespace

bool ConvertTextToReport(const std::string& input, const std::string& output,
                         const TextInputProfile& profile, ConversionContext& ctx, std::string& error) {
  return ConvertByProfile(input, output, profile, ctx, true, error);
}

bool ConvertTextByProfile(const std::string& input, const std::string& output,
                          const TextInputProfile& profile, ConversionContext& ctx, std::string& error) {
  return ConvertByProfile(input, output, profile, ctx, false, error);
}

bool TxtToKex(std::string& input, const std::string& output, const std::string& table,
              const std::string& orientation, const std::string& pageLength, const std::string& pageWidth,
              const std::string& fontName, const std::string& fontSize, ConversionContext& ctx,
              std::string& error) {
  // The host's values make the page: one that is no size ends the call
  // before anything is written, as arithmetic on it would.
  const struct {
    const char* argument;
    const std::string& value;
    const char* unit;
  } sizes[] = {{"KexPaperLength", pageLength, "twips"}, {"KexPaperWidth", pageWidth, "twips"},
               {"KexFontSize", fontSize, "points"}};
  for (const auto& size : sizes) {
    const std::optional<double> n = PlainNumberFromText(size.value);
    const bool font = &size.value == &fontSize;
    // The font size is taken 50 times for the foot of the page.
    if (n && *n > 0 && std::isfinite(*n * kBottomReservePerPoint) && (!font || IsFontSize(*n))) continue;
    error = std::string(size.argument) + " \"" + size.value + "\" is not a size: a number of " + size.unit +
            " above 0" + (font ? " up to " + NumberToText(kMaxFontSize) : std::string()) + " is needed; nothing was written.";
    return false;
  }
  const std::string title = TextReportTitle(input);
  if (!table.empty()) {
    std::string copy;
    if (!ConvertIntoWorkCopyBy(input, ".txt", table, ctx, copy, error)) return false;
    input = copy;
  }
  // Sizes the host gave were taken above as they are.
  const PageTexts n = ProfileNumbers(pageLength, pageWidth, fontSize, [](const char*, const std::string&) {});
  const bool landscape = NumberFromText(orientation) == 2 || Upper(TrimBlanks(orientation)) == "LANDSCAPE";
  TextInputProfile p;
  p.FontName = fontName;
  TextReportSettings s = SettingsFrom(title, landscape ? 2 : 1, n, p);
  TextReportStyle style{false, false, false, false, false, false};
  return WriteTextReport(input, output, s, style, ctx.Boxes, ctx.Language, error);
}

}  // namespace kex
