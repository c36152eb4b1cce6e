#include "interp/DrawCommand.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "common/Numbers.h"
#include "common/TextFile.h"
#include "interp/ChartCommands.h"
#include "interp/ColumnExpression.h"
#include "interp/CommandBlock.h"
#include "interp/LinkCommands.h"
#include "interp/MeasureReportLine.h"
#include "interp/PictureCommand.h"
#include "interp/ReportErrors.h"
#include "interp/ReportLineKind.h"
#include "interp/ShapeCommands.h"
#include "platform/Clock.h"
#include "platform/MessageBoxes.h"
#include "platform/Surface.h"

namespace kex {

namespace {

const std::unordered_map<std::string_view, DrawKeyword>& DrawKeywords() {
  static const std::unordered_map<std::string_view, DrawKeyword> keywords = {
      {"TEXT", DrawKeyword::Text},
      {"NUM", DrawKeyword::Num},
      {"REM", DrawKeyword::Rem},
      {"PAGE", DrawKeyword::Page},
      {"SUBSECTIONHEIGHT", DrawKeyword::SubsectionHeight},
      {"ANG", DrawKeyword::Ang},
      {"LINK", DrawKeyword::Link},
      {"POSTSHOW", DrawKeyword::PostShow},
      {"BARWIDTH", DrawKeyword::BarWidth},
      {"BARHEIGHT", DrawKeyword::BarHeight},
      {"EXEC", DrawKeyword::Exec},
      {"EXECUTE", DrawKeyword::Exec},
      {"TRIM", DrawKeyword::Trim},
      {"TR", DrawKeyword::Trim},
      {"A", DrawKeyword::Align},
      {"B", DrawKeyword::Bold},
      {"U", DrawKeyword::Underline},
      {"I", DrawKeyword::Italic},
      {"ST", DrawKeyword::Strikethrough},
      {"F", DrawKeyword::Font},
      {"CHARSET", DrawKeyword::Charset},
      {"CS", DrawKeyword::Charset},
      {"S", DrawKeyword::Size},
      {"C", DrawKeyword::Colour},
      {"W", DrawKeyword::PenWidth},
      {"SPACING", DrawKeyword::Spacing},
      {"SND", DrawKeyword::Sound},
      {"PIC", DrawKeyword::Picture},
      {"TAB", DrawKeyword::Tab},
      {"CIRCLE", DrawKeyword::Circle},
      {"CIRC", DrawKeyword::Circ},
      {"CHECK", DrawKeyword::Check},
      {"TNOTE", DrawKeyword::TNote},
      {"TNOTETEXT", DrawKeyword::TNoteText},
      {"TNOTECOLOR", DrawKeyword::TNoteColor},
      {"YNOTE", DrawKeyword::YNote},
      {"YNOTETEXT", DrawKeyword::YNoteText},
      {"YNOTECOLOR", DrawKeyword::YNoteColor},
      {"MARKER", DrawKeyword::Marker},
      {"BOX", DrawKeyword::Box},
      {"BOXF", DrawKeyword::BoxFilled},
      {"LINE", DrawKeyword::Line},
      {"XYLINE", DrawKeyword::XyLine},
      {"ANYLINE", DrawKeyword::AnyLine},
      {"XY", DrawKeyword::Xy},
      {"FORMAT", DrawKeyword::Format},
      {"MASK", DrawKeyword::Format},
      {"UPPER", DrawKeyword::Upper},
      {"UCASE", DrawKeyword::Upper},
      {"LOWER", DrawKeyword::Lower},
      {"LCASE", DrawKeyword::Lower},
      {"FUP", DrawKeyword::FirstUp},
      {"FIRSTUP", DrawKeyword::FirstUp},
      {"BUILDGRAPH", DrawKeyword::BuildGraph},
  };
  return keywords;
}

const std::unordered_set<std::string>& ChartPropertyKeys() {
  static const std::unordered_set<std::string> keys = [] {
    std::unordered_set<std::string> k = {
        "GRAPH_BACKGROUND",         "GRAPH_TYPE",
        "GRAPH_TITLE",              "GRAPH_TITLE_FONT",
        "GRAPH_TITLE_FONTNAME",     "GRAPH_TITLE_FONTSIZE",
        "GRAPH_TITLE_FONTCOLOR",    "GRAPH_LAYOUT_VALUES",
        "GRAPH_LAYOUT_FONT",        "GRAPH_LAYOUT_FONTSIZE",
        "GRAPH_LAYOUT_FONTCOLOR",   "GRAPH_WIDTH",
        "GRAPH_HEIGHT",             "GRAPH_SHOWSERIESTITLES",
        "GRAPH_AXISCOLOR_1",        "GRAPH_AXISCOLOR_2",
        "GRAPH_SHOWAXISBACKGROUND", "GRAPH_SHOWAXIS",
        "GRAPH_SHOWVALUESFONT",     "GRAPH_SHOWVALUESFONTSIZE",
        "GRAPH_SHOWVALUESFONTCOLOR", "GRAPH_SERIES",
    };
    for (int n = 1; n <= 4; ++n) {
      for (const char* part : {"VALUES", "FORMAT", "COLOR", "TYPE", "SHOWVALUES", "NAME"})
        k.insert("GRAPH_SERIE_" + std::to_string(n) + "_" + part);
    }
    for (int n = 1; n <= 20; ++n) k.insert("GRAPH_PIE_COLOR_" + std::to_string(n));
    return k;
  }();
  return keys;
}

const std::unordered_map<std::string_view, BareWord>& BareWords() {
  static const std::unordered_map<std::string_view, BareWord> words = {
      {"TEXT", BareWord::Text},
      {"NUM", BareWord::Num},
      {"SHOWPOS", BareWord::ShowPos},
      {"VERT", BareWord::Vert},
      {"VERTICAL", BareWord::Vert},
      {"VERTBAR", BareWord::VertBar},
      {"NOPRINT", BareWord::NoPrint},
      {"PRINT", BareWord::Print},
      {"NOLINK", BareWord::NoLink},
      {"ENDLINK", BareWord::NoLink},
      {"TOP", BareWord::Top},
      {"TOPOFPAGE", BareWord::Top},
      {"\\NP", BareWord::NewPage},
      {"\\P", BareWord::PreviousLine},
      {"\\N", BareWord::NextLine},
      {"E", BareWord::E},
      {"T", BareWord::T},
      {"BAR", BareWord::Code39},
      {"B39", BareWord::Code39},
      {"B32", BareWord::Code32},
      {"B128B", BareWord::Code128B},
      {"BEAN128", BareWord::Ean128},
      {"BEAN128N", BareWord::Ean128N},
      {"B128C", BareWord::Code128C},
      {"EAN13", BareWord::Ean13},
      {"BEAN13", BareWord::Ean13},
      {"EAN8", BareWord::Ean8},
      {"BEAN8", BareWord::Ean8},
      {"B2OF5BAR", BareWord::TwoOfFiveBarre},
      {"B2OF5INT", BareWord::TwoOfFiveInterleaved},
      {"B2OF5IND", BareWord::TwoOfFiveIndustrial},
      {"NOBAR", BareWord::NoBar},
      {"PAG", BareWord::Pag},
      {"OFPAG", BareWord::OfPag},
      {"PAGAUX", BareWord::PagAux},
      {"PAGAUX_R", BareWord::PagAuxR},
      {"DATE", BareWord::Date},
      {"DAY", BareWord::Day},
      {"MONTH", BareWord::Month},
      {"YEAR", BareWord::Year},
      {"TIME", BareWord::Time},
      {"HOUR", BareWord::Hour},
      {"MINUTE", BareWord::Minute},
      {"SECOND", BareWord::Second},
  };
  return words;
}

bool IsBlank(std::string_view text) { return text.find_first_not_of(' ') == std::string_view::npos; }

// Y, 1: on; N, 0 or nothing: off; anything else is no switch value.
std::optional<bool> SwitchValue(const std::string& value) {
  const std::string v = Upper(value);
  if (v == "Y" || v == "1") return true;
  if (v == "N" || v == "0" || v.empty()) return false;
  return std::nullopt;
}

void SetTrim(InterpreterContext& ctx, std::string_view command, const std::string& value) {
  const std::string v = Upper(value);
  if (v == "N" || v == "0") {
    ctx.Layout.TrimFlag = 'N';
    return;
  }
  if (!(v == "Y" || v == "1" || v.empty())) ReportValueError(ctx, kTextWrongValue, kTextTrimValues, command);
  ctx.Layout.TrimFlag = 'Y';
}

void SetAlignment(InterpreterContext& ctx, std::string_view command, const std::string& value) {
  const std::string v = Upper(value);
  if (v == "R" || v == "C") {
    ctx.Layout.Alignment = v[0];
    return;
  }
  if (!(v == "L" || v.empty())) ReportValueError(ctx, kTextWrongValue, kTextAlignmentValues, command);
  ctx.Layout.Alignment = 'L';
}

// B, U, I and ST: a bad value is reported and turns the style off.
void SetStyle(InterpreterContext& ctx, std::string_view command, const std::string& value, bool& style,
              int before, int after, bool blank = false) {
  const std::optional<bool> on = SwitchValue(value);
  if (!on) ReportValueError(ctx, before, after, command, blank);
  style = on.value_or(false);
}

// A colour the page cannot take leaves the fore colour as it was.
void SetColour(InterpreterContext& ctx, std::string_view command, const std::string& value) {
  if (const std::optional<int32_t> colour = ColourOfValue(value)) {
    ctx.Page->ForeColor = *colour;
  } else {
    ShowCommandWarning(ctx, command);
  }
}

void SetPosition(InterpreterContext& ctx, const std::string& value) {
  LayoutState& l = ctx.Layout;
  Surface& page = *ctx.Page;
  const std::string_view xField = CommaField(value, 1);
  const double x = !xField.empty() && xField.front() == '$'
                       ? NumberFromText(EvaluateColumnExpression(ctx, xField))
                       : NumberFromText(xField);
  const double y = NumberFromText(CommaField(value, 2));
  if (x > 0 && x * l.ZoomFactor <= kMaxCoordinate) {
    page.CurrentX = x * l.ZoomFactor;
    l.CurrentX = page.CurrentX;
  }
  if (IsYPosition(y)) {
    page.CurrentY = y * l.ZoomFactor;
    l.CurrentY = y;
  }
}

// A position word: CurrentX only; the next run is placed there.
void SetColumn(LayoutState& l, double twips) {
  const double x = twips * l.ZoomFactor;
  if (std::abs(x) <= kMaxCoordinate) l.CurrentX = x;
}

// How the page prints a number: a blank (or the minus sign) before it and a
// blank after it.
std::string PrintedNumber(int64_t n) {
  return (n < 0 ? "" : " ") + std::to_string(n) + " ";
}

// Prints a page, date or time word at the drawing position; in a hidden
// non-printing region it only takes its room.
void PrintWord(InterpreterContext& ctx, const std::string& printed, std::string_view bare) {
  LayoutState& l = ctx.Layout;
  Surface& page = *ctx.Page;
  if (l.ShowNonPrinting == 1 || l.PrintRegion == 1) {
    page.Print(printed);
  } else {
    page.CurrentX += page.TextWidth(bare);
  }
  l.CurrentX = page.CurrentX;
}

void PrintNumberWord(InterpreterContext& ctx, int64_t n) {
  PrintWord(ctx, PrintedNumber(n), std::to_string(n));
}

void PrintTextWord(InterpreterContext& ctx, const std::string& text) { PrintWord(ctx, text, text); }

void ShowPosition(InterpreterContext& ctx) {
  const Surface& page = *ctx.Page;
  ctx.Boxes->Show("X: " + NumberToText(page.CurrentX) + " / Y: " + NumberToText(page.CurrentY),
                  kShowPositionTitle, BoxIcon::Information, BoxButtons::Ok);
}

void LineMove(InterpreterContext& ctx, bool down) {
  LayoutState& l = ctx.Layout;
  if (down) {
    MoveToNextLine(l);
  } else {
    MoveToPreviousLine(l);
  }
  ctx.Page->CurrentY = l.CurrentY * l.ZoomFactor;
  ctx.Page->CurrentX = kLineStartX;
}

}  // namespace

std::optional<DrawKeyword> FindDrawKeyword(std::string_view upperKey) {
  const auto& keywords = DrawKeywords();
  if (auto it = keywords.find(upperKey); it != keywords.end()) return it->second;
  if (upperKey.substr(0, 6) == "GRAPH_" && IsChartPropertyKey(upperKey))
    return DrawKeyword::ChartProperty;
  return std::nullopt;
}

bool IsChartPropertyKey(std::string_view upperKey) {
  return ChartPropertyKeys().count(std::string(upperKey)) != 0;
}

std::optional<BareWord> FindBareWord(std::string_view upperWord) {
  const auto& words = BareWords();
  if (auto it = words.find(upperWord); it != words.end()) return it->second;
  return std::nullopt;
}

void ApplyDrawCommand(InterpreterContext& ctx, std::string_view command) {
  if (IsBlank(command)) return;
  CommandParts parts = SplitCommand(command);
  if (parts.bare) {
    ApplyBareWord(ctx, command);
    return;
  }
  std::optional<DrawKeyword> keyword = FindDrawKeyword(parts.key);
  if (!keyword) {
    ReportUnknownCommand(ctx, command);
    return;
  }
  LayoutState& l = ctx.Layout;
  Surface& page = *ctx.Page;
  const std::string& value = parts.value;
  switch (*keyword) {
    // Read by the measure pass only, or not at all: nothing to draw.
    case DrawKeyword::Text:
    case DrawKeyword::Num:
    case DrawKeyword::Rem:
    case DrawKeyword::Page:
    case DrawKeyword::Sound:
    case DrawKeyword::Check:
    case DrawKeyword::TNote:
    case DrawKeyword::TNoteText:
    case DrawKeyword::TNoteColor:
    case DrawKeyword::YNote:
    case DrawKeyword::YNoteText:
    case DrawKeyword::YNoteColor:
    case DrawKeyword::Marker:
      break;

    case DrawKeyword::SubsectionHeight:
      KeepTogether(l, NumberFromText(value));
      break;
    case DrawKeyword::Ang:
      SetAngle(l, value);
      break;
    case DrawKeyword::Trim:
      SetTrim(ctx, command, value);
      break;
    case DrawKeyword::Align:
      SetAlignment(ctx, command, value);
      break;
    case DrawKeyword::Bold:
      SetStyle(ctx, command, value, page.Font.bold, kTextBoldValue, kTextBoldValues);
      break;
    case DrawKeyword::Underline:
      SetStyle(ctx, command, value, page.Font.underline, kTextUnderlineValue, kTextUnderlineValues);
      break;
    case DrawKeyword::Italic:
      SetStyle(ctx, command, value, page.Font.italic, kTextItalicValue, kTextItalicValues);
      break;
    case DrawKeyword::Strikethrough:
      SetStyle(ctx, command, value, page.Font.strikethrough, kTextUnknownCommand, kTextUnknownCommandEnd,
               true);
      break;
    case DrawKeyword::Font:
    case DrawKeyword::Charset:
    case DrawKeyword::Size:
      if (!ApplyFontCommand(page.Font, *keyword, value, l.ZoomFactor)) ShowCommandWarning(ctx, command);
      break;
    case DrawKeyword::Colour:
      SetColour(ctx, command, value);
      break;
    case DrawKeyword::PenWidth: {
      double width = NumberFromText(value) * l.ZoomFactor;
      if (!(width >= 1)) width = 1;
      page.DrawWidth = static_cast<int>(RoundHalfEven(std::min(width, static_cast<double>(kMaxPenWidth))));
      break;
    }
    case DrawKeyword::Spacing:
      SetLineSpacing(l, NumberFromText(value));
      break;
    case DrawKeyword::Tab: {
      const double x = l.CurrentX + NumberFromText(value) * l.ZoomFactor;
      if (std::abs(x) > kMaxCoordinate) {
        ShowCommandWarning(ctx, command);
      } else {
        l.CurrentX = x;
      }
      break;
    }
    case DrawKeyword::Xy:
      SetPosition(ctx, value);
      break;
    case DrawKeyword::Format:
    case DrawKeyword::Upper:
    case DrawKeyword::Lower:
    case DrawKeyword::FirstUp:
      ApplyRunFilterCommand(l, *keyword, value);
      break;

    case DrawKeyword::Line:
    case DrawKeyword::XyLine:
    case DrawKeyword::AnyLine:
    case DrawKeyword::Box:
    case DrawKeyword::BoxFilled:
    case DrawKeyword::Circle:
    case DrawKeyword::Circ:
      ApplyShapeCommand(ctx, *keyword, command, value);
      break;

    case DrawKeyword::Link:
      ApplyLinkCommand(ctx, value);
      break;
    case DrawKeyword::PostShow:
      QueuePostShow(ctx, value);
      break;
    case DrawKeyword::BarWidth:
      SetBarWidth(ctx, value);
      break;
    case DrawKeyword::BarHeight:
      SetBarHeight(ctx, value);
      break;
    case DrawKeyword::Exec:
      ApplyExecCommand(ctx, value);
      break;
    case DrawKeyword::Picture:
      DrawPictureCommand(ctx, value);
      break;
    case DrawKeyword::BuildGraph:
      BuildGraph(ctx, value);
      break;
    case DrawKeyword::ChartProperty:
      SetChartProperty(ctx, parts.key, value);
      break;
  }
}

std::optional<std::string> DateWordText(BareWord word, Clock& clock) {
  const LocalDateTime now = clock.Now();
  switch (word) {
    case BareWord::Date: return TrimBlanks(clock.ShortDate(now));
    case BareWord::Time: return TrimBlanks(clock.LongTime(now));
    case BareWord::Day: return std::to_string(now.day);
    case BareWord::Month: return std::to_string(now.month);
    case BareWord::Year: return std::to_string(now.year);
    case BareWord::Hour: return std::to_string(now.hour);
    case BareWord::Minute: return std::to_string(now.minute);
    case BareWord::Second: return std::to_string(now.second);
    default: return std::nullopt;
  }
}

bool ApplyFontCommand(SurfaceFont& font, DrawKeyword keyword, const std::string& value, double zoom) {
  switch (keyword) {
    case DrawKeyword::Font:
      if (IsBlank(value)) return false;
      font.name = value;
      return true;
    case DrawKeyword::Charset: {
      const int64_t charset = RoundHalfEven(NumberFromText(value));
      if (charset < 0 || charset > kMaxCharset) return false;
      font.charset = static_cast<int>(charset);
      return true;
    }
    case DrawKeyword::Size: {
      const double size = NumberFromText(value) * zoom;
      if (!(size > 0 && size <= kMaxFontSize)) return false;
      font.size = size;
      return true;
    }
    default:
      return false;
  }
}

std::optional<int32_t> ColourOfValue(const std::string& value) {
  if (value.find(',') == std::string::npos) {
    const int64_t index = RoundHalfEven(NumberFromText(value));
    if (index < 0 || index >= static_cast<int64_t>(kColourIndexTable.size())) return std::nullopt;
    return kColourIndexTable[static_cast<size_t>(index)];
  }
  int component[3] = {0, 0, 0};
  for (int i = 0; i < 3; ++i) {
    const int64_t c = RoundHalfEven(NumberFromText(CommaField(value, i + 1)));
    if (c < 0) return std::nullopt;
    component[i] = c > 255 ? 255 : static_cast<int>(c);
  }
  return RGB(component[0], component[1], component[2]);
}

void ApplyRunFilterCommand(LayoutState& l, DrawKeyword keyword, const std::string& value) {
  switch (keyword) {
    case DrawKeyword::Format: l.FormatMask = value; break;
    case DrawKeyword::Upper: SetCaseFlag(l, value, l.UpperFlag); break;
    case DrawKeyword::Lower: SetCaseFlag(l, value, l.LowerFlag); break;
    case DrawKeyword::FirstUp: SetCaseFlag(l, value, l.FirstUpFlag); break;
    default: break;
  }
}

void SetCaseFlag(LayoutState& l, const std::string& value, std::string& flag) {
  const std::string v = Upper(TrimBlanks(value));
  if (!(v == "1" || v == "Y" || v == "S")) {
    flag = "N";
    return;
  }
  l.UpperFlag = "N";
  l.LowerFlag = "N";
  l.FirstUpFlag = "N";
  flag = "Y";
}

void SetAngle(LayoutState& l, const std::string& value) {
  const std::string_view v = TrimmedView(value);
  double angle = v.empty() ? 0 : NumberFromText(v);
  if (!(angle >= 0 && angle < 360)) angle = 0;
  l.Barcode.TextAngle = static_cast<int32_t>(RoundHalfEven(angle));
}

bool ApplyBarcodeWord(BarcodeFields& fields, BareWord word) {
  int16_t mode = kBarcodeNone;
  switch (word) {
    case BareWord::Code39: mode = kBarcodeCode39; break;
    case BareWord::Code32: mode = kBarcodeCode32; break;
    case BareWord::Code128B: mode = kBarcodeCode128B; break;
    case BareWord::Ean128: mode = kBarcodeEan128; break;
    case BareWord::Ean128N: mode = kBarcodeEan128N; break;
    case BareWord::Code128C: mode = kBarcodeCode128C; break;
    case BareWord::Ean13: mode = kBarcodeEan13; break;
    case BareWord::Ean8: mode = kBarcodeEan8; break;
    case BareWord::TwoOfFiveBarre: mode = kBarcode25Barre; break;
    case BareWord::TwoOfFiveInterleaved: mode = kBarcode25Interleaved; break;
    case BareWord::TwoOfFiveIndustrial: mode = kBarcode25Industrial; break;
    case BareWord::NoBar:
      fields.BarcodeMode = kBarcodeNone;
      fields.BarWidth = fields.DefaultBarWidth;
      fields.BarHeight = 0;
      return true;
    default:
      return false;
  }
  fields.BarcodeMode = mode;
  return true;
}

void ApplyBareWord(InterpreterContext& ctx, std::string_view word) {
  LayoutState& l = ctx.Layout;
  // Position words: "0" exactly, a number above 0 (page twips from the left
  // edge), or a column expression. "00", "-5" and "+0" are no positions.
  if (word == "0") {
    l.CurrentX = 0;
    return;
  }
  if (const double x = NumberFromText(word); x > 0) {
    SetColumn(l, x);
    return;
  }
  if (!word.empty() && word.front() == '$') {
    SetColumn(l, NumberFromText(EvaluateColumnExpression(ctx, word)));
    return;
  }

  std::optional<BareWord> bare = FindBareWord(Upper(std::string(word)));
  if (!bare) {
    ReportUnknownCommand(ctx, word);
    return;
  }
  const PageNumbering& pages = ctx.Pages;
  BarcodeFields& barcode = l.Barcode;
  switch (*bare) {
    case BareWord::Text:
    case BareWord::Num:
    case BareWord::E:
    case BareWord::T:
      break;  // accepted and ignored
    case BareWord::ShowPos:
      ShowPosition(ctx);
      break;
    case BareWord::Vert:
      barcode.TextAngle = 90;
      break;
    case BareWord::VertBar:
      barcode.TextAngle = 180;
      break;
    case BareWord::NoPrint:
      l.PrintRegion = 0;
      break;
    case BareWord::Print:
      l.PrintRegion = 1;
      break;
    case BareWord::NoLink:
      l.LinkPending = 0;
      break;
    case BareWord::Top:
      l.CurrentY = 0;
      ctx.Page->CurrentY = 0;
      break;
    case BareWord::NewPage:
      l.CurrentY = kPageFullY;
      break;
    case BareWord::PreviousLine:
      LineMove(ctx, false);
      break;
    case BareWord::NextLine:
      LineMove(ctx, true);
      break;
    case BareWord::Code39:
    case BareWord::Code32:
    case BareWord::Code128B:
    case BareWord::Ean128:
    case BareWord::Ean128N:
    case BareWord::Code128C:
    case BareWord::Ean13:
    case BareWord::Ean8:
    case BareWord::TwoOfFiveBarre:
    case BareWord::TwoOfFiveInterleaved:
    case BareWord::TwoOfFiveIndustrial:
    case BareWord::NoBar:
      ApplyBarcodeWord(barcode, *bare);
      break;
    case BareWord::Pag:
      PrintNumberWord(ctx, pages.CurrentPage);
      break;
    case BareWord::OfPag:
      if (pages.PageCount) {
        PrintNumberWord(ctx, *pages.PageCount);
      } else {
        PrintTextWord(ctx, pages.PageCountText());
      }
      break;
    case BareWord::PagAux:
      PrintNumberWord(ctx, static_cast<int64_t>(pages.CurrentPage) + pages.PageOffset);
      break;
    case BareWord::PagAuxR:
      PrintNumberWord(ctx, static_cast<int64_t>(pages.CurrentPage) + pages.RangePageOffset);
      break;
    case BareWord::Date:
    case BareWord::Time:
    case BareWord::Day:
    case BareWord::Month:
    case BareWord::Year:
    case BareWord::Hour:
    case BareWord::Minute:
    case BareWord::Second: {
      PrintTextWord(ctx, DateWordText(*bare, *ctx.Time).value_or(""));
      break;
    }
  }
}

}  // namespace kex
