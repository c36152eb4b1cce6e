/*
 * Turns one command of a report line into a change of layout state, output on the page or a
 * reported error. ApplyDrawCommand cuts the text at "=": a known key goes to ApplyKeywordCommand,
 * a bare word to ApplyBareWord. Commands that only change state run through ApplyStateCommand and
 * ApplyStateWord, which take a layout and a surface instead of the whole context. The same word
 * tables feed LineStateChangeOf and its relatives, which tell what a command leaves for later
 * lines without carrying it out. Commands act on shared state, so their order matters.
 */
#include "interp/DrawCommand.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "common/Numbers.h"
#include "common/TextFile.h"
#include "interp/ChartCommands.h"
#include "interp/ColumnExpression.h"
#include "interp/CommandBlock.h"
#include "interp/DrawReportLine.h"
#include "interp/LinkCommands.h"
#include "interp/MeasureReportLine.h"
#include "interp/PictureCommand.h"
#include "interp/ReportErrors.h"
#include "interp/ReportLineKind.h"
#include "interp/ShapeCommands.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/MessageBoxes.h"
#include "platform/Surface.h"

namespace kex {

namespace {

// The keys are views of string literals, which live as long as the program; a key built at run
// time would dangle here. Lookup is exact, so callers upper-case first. Aliases such as EXEC and
// EXECUTE share one value, and code after the lookup cannot tell them apart.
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

// Holds std::string rather than views because the numbered keys are put together at run time and
// need storage of their own. The loops add GRAPH_SERIE_1_VALUES to GRAPH_SERIE_4_NAME (4 x 6 = 24
// keys) and GRAPH_PIE_COLOR_1 to GRAPH_PIE_COLOR_20.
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

// Words that stand without "=". TEXT and NUM are in the keyword table as well; whether the command
// holds a "=" decides which table is asked. A word added here also needs a case in ApplyBareWord
// or one of the functions it calls, and one in StateChangeOf if later lines feel its effect.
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

// Empty text is blank too. Only the space character counts, so a tab makes the text not blank.
bool IsBlank(std::string_view text) { return text.find_first_not_of(' ') == std::string_view::npos; }

// Y, 1: on; N, 0 or nothing: off; anything else is no switch value.
std::optional<bool> SwitchValue(const std::string& value) {
  // Compared without trimming: "y" is on, but "Y " is no switch value.
  const std::string v = Upper(value);
  if (v == "Y" || v == "1") return true;
  if (v == "N" || v == "0" || v.empty()) return false;
  return std::nullopt;
}

// B, U, I and ST: false for a value that is no switch, which turns the style off.
bool SetStyle(bool& style, const std::string& value) {
  const std::optional<bool> on = SwitchValue(value);
  // The style is written even when the value is refused; the return value only tells the caller to
  // report it.
  style = on.value_or(false);
  return on.has_value();
}

// A value outside a switch command's table is reported between entries
// `before` and `after`.
StateCommandOutcome SwitchOutcome(bool accepted, int before, int after) {
  if (accepted) return {};
  return {StateCommandOutcome::BadValue, before, after};
}

// BARWIDTH and BARHEIGHT take a number above 0, no further than any page
// reaches; anything else changes nothing.
void SetBarSize(double& size, const std::string& value) {
  const double n = NumberFromText(value);
  // A refused value leaves `size` untouched, and StateChangeOf relies on that to find out whether
  // a value would be taken.
  if (n > 0 && n <= kMaxCoordinate) size = n;
}

// Prints a page, date or time word at the drawing position; in a hidden
// non-printing region it only takes its room.
void PrintWord(InterpreterContext& ctx, const PrintingWordText& text) {
  LayoutState& l = ctx.Layout;
  Surface& page = *ctx.Page;
  SearchState& search = ctx.Search;
  // Counted before the region is tested, so a word in a hidden region uses up an ordinal as well.
  // ShownWords refers to words by this number, and skipping some would shift the highlight to the
  // wrong word.
  const int ordinal = search.WordsPrinted++;
  if (RegionPrints(l)) {
    // A part of what find found in what the line shows.
    if (std::find(search.ShownWords.begin(), search.ShownWords.end(), ordinal) != search.ShownWords.end()) {
      // HighlightBehind runs before the word is printed, so the word lands on top of the
      // highlight. The colour it returns goes into ForeColor only after printing.
      const int32_t foreColor = HighlightBehind(page, search, text.printed, page.TextWidth(text.printed));
      page.Print(text.printed);
      page.ForeColor = foreColor;
      search.CountHit();
    } else {
      page.Print(text.printed);
    }
  } else {
    page.CurrentX += page.TextWidth(text.measured);
  }
  // The layout takes over where the page stopped, so the next run starts behind this word.
  l.CurrentX = page.CurrentX;
}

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
  // The layout keeps Y without zoom and the page keeps it with zoom: 240 in the layout at a zoom
  // of 1.5 is 360 on the page. The two have to be set together after a move.
  ctx.Page->CurrentY = l.CurrentY * l.ZoomFactor;
  ctx.Page->CurrentX = kLineStartX;
}

}  // namespace

// Only N and 0 turn trimming off. An unknown value such as "X" turns it on and returns false, so
// the caller reports an error although the flag has been set.
bool SetTrim(LayoutState& l, const std::string& value) {
  const std::string v = Upper(value);
  if (v == "N" || v == "0") {
    l.TrimFlag = 'N';
    return true;
  }
  l.TrimFlag = 'Y';
  return v == "Y" || v == "1" || v.empty();
}

// A value that is not R or C falls back to 'L', also an unknown one; false then only means that it
// should be reported.
bool SetAlignment(LayoutState& l, const std::string& value) {
  const std::string v = Upper(value);
  if (v == "R" || v == "C") {
    l.Alignment = v[0];
    return true;
  }
  l.Alignment = 'L';
  return v == "L" || v.empty();
}

std::optional<DrawKeyword> FindDrawKeyword(std::string_view upperKey) {
  const auto& keywords = DrawKeywords();
  if (auto it = keywords.find(upperKey); it != keywords.end()) return it->second;
  // The prefix is tested first because the chart lookup has to build a std::string; other unknown
  // keys skip that cost. substr on a shorter key just gives the whole key, which does not match.
  if (upperKey.substr(0, 6) == "GRAPH_" && IsChartPropertyKey(upperKey))
    return DrawKeyword::ChartProperty;
  return std::nullopt;
}

bool IsAnnotationKeyword(DrawKeyword keyword) {
  switch (keyword) {
    case DrawKeyword::Check:
    case DrawKeyword::TNote:
    case DrawKeyword::TNoteText:
    case DrawKeyword::TNoteColor:
    case DrawKeyword::YNote:
    case DrawKeyword::YNoteText:
    case DrawKeyword::YNoteColor:
    case DrawKeyword::Marker:
      return true;
    default:
      return false;
  }
}

bool IsChartPropertyKey(std::string_view upperKey) {
  return ChartPropertyKeys().count(std::string(upperKey)) != 0;
}

// Expects the word upper-cased and without blanks around it, since the lookup is exact.
std::optional<BareWord> FindBareWord(std::string_view upperWord) {
  const auto& words = BareWords();
  if (auto it = words.find(upperWord); it != words.end()) return it->second;
  return std::nullopt;
}

namespace {
// A KEY=value command of a known keyword, `key` upper-cased.
void ApplyKeywordCommand(InterpreterContext& ctx, std::string_view command, DrawKeyword keyword,
                         const std::string& key, const std::string& value) {
  // Marks were read by the measure pass: nothing to draw.
  if (IsAnnotationKeyword(keyword)) return;
  LayoutState& l = ctx.Layout;
  Surface& page = *ctx.Page;
  switch (keyword) {
    // Read by the measure pass only, or not at all: nothing to draw.
    case DrawKeyword::Text:
    case DrawKeyword::Num:
    case DrawKeyword::Rem:
    case DrawKeyword::Page:
    case DrawKeyword::Sound:
      break;

    case DrawKeyword::PenWidth: {
      // A pen is a dot at the least: a width below one, none or no number
      // draws with one. Paper draws quarters of a dot (its dots are fine),
      // the window whole dots of its zoom; a pen wider than any page takes
      // is left out.
      const double width = NumberFromText(value);
      // Counted in quarter dots: a width of 2.5 gives 10, and 0.5 or no number gives the least, 4.
      // The limit is tested here, before paper and window part, so a pen too wide is refused on
      // both and DrawWidth stays as it was.
      const int64_t quarters = RoundHalfEven(width >= 1 ? width * 4 : 4);
      if (quarters > kMaxPenWidth) {
        ShowCommandWarning(ctx, command);
      } else if (ctx.Paper) {
        page.DrawWidth = static_cast<int>(quarters);
      } else {
        // Starts again from the width as written, because the window rounds to whole dots after
        // zooming. Width 3 at zoom 1.5 is 4.5 and rounds half to even, giving 4; width 1 at zoom
        // 0.5 is raised to 1.
        const double zoomed = width * l.ZoomFactor;
        const double dots = zoomed >= 1 ? std::min(zoomed, static_cast<double>(kMaxPenWidth)) : 1.0;
        page.DrawWidth = static_cast<int>(RoundHalfEven(dots));
      }
      break;
    }
    case DrawKeyword::Tab: {
      // Relative to the current position, which already includes the zoom, so only the distance is
      // scaled. A negative distance moves back. Only the layout's X changes; the page's own X is
      // left alone here.
      const double x = l.CurrentX + NumberFromText(value) * l.ZoomFactor;
      if (std::abs(x) > kMaxCoordinate) {
        ShowCommandWarning(ctx, command);
      } else {
        l.CurrentX = x;
      }
      break;
    }
    case DrawKeyword::Xy:
      ApplyXyCommand(l, page, value, l.ZoomFactor, ctx.Variables, ctx.ErrorBoxes());
      break;

    case DrawKeyword::Line:
    case DrawKeyword::XyLine:
    case DrawKeyword::AnyLine:
    case DrawKeyword::Box:
    case DrawKeyword::BoxFilled:
    case DrawKeyword::Circle:
    case DrawKeyword::Circ:
      ApplyShapeCommand(ctx, keyword, command, value);
      break;

    case DrawKeyword::Link:
      ApplyLinkCommand(ctx, value);
      break;
    case DrawKeyword::PostShow:
      // Paper has no display after which to run it.
      if (!ctx.Paper) QueuePostShow(ctx, value);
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
      // One keyword value stands for every chart key, so the key text goes along to tell which
      // property is meant.
      SetChartProperty(ctx, key, value);
      break;
    default: {
      // Keywords without a case above end here. An outcome of NotShared matches neither test below
      // and is passed over in silence.
      const StateCommandOutcome outcome = ApplyStateCommand(l, page, keyword, value, l.ZoomFactor);
      if (outcome.kind == StateCommandOutcome::BadValue) {
        ReportValueError(ctx, outcome.before, outcome.after, command);
      } else if (outcome.kind == StateCommandOutcome::Refused) {
        ShowCommandWarning(ctx, command);
      }
      break;
    }
  }
}

}  // namespace

void ApplyDrawCommand(InterpreterContext& ctx, std::string_view command) {
  // Two semicolons in a row, or an empty block, give an empty command; it is dropped here so that
  // it is not reported as unknown.
  if (IsBlank(command)) return;
  CommandParts parts = SplitCommand(command);
  if (parts.bare) {
    ApplyBareWord(ctx, command);
    return;
  }
  const std::optional<DrawKeyword> keyword = FindDrawKeyword(parts.key);
  if (!keyword) {
    ReportUnknownCommand(ctx, command);
    return;
  }
  ApplyKeywordCommand(ctx, command, *keyword, parts.key, parts.value);
}

// Does the cutting and the table lookup once, for a command that is applied repeatedly. The result
// owns copies of its texts, so it may outlive the line it came from. A bare word or an unknown key
// leaves `keyword` empty, and nothing is reported yet.
PreparedDrawCommand PrepareDrawCommand(std::string_view command) {
  PreparedDrawCommand prepared;
  prepared.command.assign(command);
  CommandParts parts = SplitCommand(command);
  if (parts.bare) return prepared;
  prepared.keyword = FindDrawKeyword(parts.key);
  prepared.key = std::move(parts.key);
  prepared.value = std::move(parts.value);
  return prepared;
}

void ApplyDrawCommand(InterpreterContext& ctx, const PreparedDrawCommand& command) {
  // Without a keyword the command is a bare word, blank or unknown. The original text then takes
  // the ordinary path, so an unknown command is reported each time it is applied, not when it is
  // prepared.
  if (command.keyword) ApplyKeywordCommand(ctx, command.command, *command.keyword, command.key, command.value);
  else ApplyDrawCommand(ctx, command.command);
}

namespace {
// LineStateChangeOf, or with `anyValue` what the command may do whatever
// its value.
LineStateChange StateChangeOf(std::string_view command, bool anyValue) {
  using K = LineStateChange;
  if (IsBlank(command)) return {};
  const size_t eq = command.find('=');
  // These tests mirror ApplyPositionWord but evaluate nothing, so no error box can open from here.
  // If the position forms change there, they have to change here too, or a word will be classed
  // differently from how it is applied.
  if (eq == std::string_view::npos) {
    // A position word is read first, as ApplyBareWord reads it.
    if (command == "0" || NumberFromText(command) > 0 || command.front() == '$') return {};
    const std::optional<BareWord> word = FindBareWord(Upper(std::string(command)));
    if (!word) return {};
    switch (*word) {
      case BareWord::Vert: case BareWord::VertBar:
        // VERT and VERTBAR set the text angle, which the runs after them read. A Follower names no
        // fields: its effect cannot be told by a list of carried ones.
        return {K::Follower, 0};
      case BareWord::NoPrint: case BareWord::Print:
        return {K::Setter, kCarriedRegion};
      case BareWord::NoLink:
        return {K::Setter, kCarriedLink};
      case BareWord::NoBar:
        // Two fields, since NOBAR also puts the bar width back to its default; the barcode words
        // below only choose the mode.
        return {K::Setter, kCarriedBarcode | kCarriedBarWidth};
      case BareWord::Code39: case BareWord::Code32: case BareWord::Code128B: case BareWord::Ean128:
      case BareWord::Ean128N: case BareWord::Code128C: case BareWord::Ean13: case BareWord::Ean8:
      case BareWord::TwoOfFiveBarre: case BareWord::TwoOfFiveInterleaved: case BareWord::TwoOfFiveIndustrial:
        return {K::Setter, kCarriedBarcode};
      default:
        return {};
    }
  }
  const std::optional<DrawKeyword> keyword = FindDrawKeyword(Upper(std::string(command.substr(0, eq))));
  // An unknown key is only reported when applied and leaves no state behind.
  if (!keyword) return {};
  // A value the page cannot take sets nothing.
  const std::string value = anyValue ? std::string() : SplitCommand(command).value;
  // SetBarSize writes nothing but numbers above 0, so a -1 that is still there afterwards means
  // the value was refused.
  double barWidth = -1;
  // Tries the value on a scratch font at zoom 1, so no surface is touched. With `anyValue` the
  // trial is skipped and the field is named regardless. A refused value is still a Setter, but one
  // with no fields.
  auto font = [&](uint32_t field) -> LineStateChange {
    SurfaceFont f;
    return {K::Setter, anyValue || ApplyFontCommand(f, *keyword, value, 1) ? field : 0};
  };
  switch (*keyword) {
    case DrawKeyword::Ang: case DrawKeyword::Link: case DrawKeyword::BarHeight:
      return {K::Follower, 0};
    case DrawKeyword::Font: return font(kCarriedFontName);
    case DrawKeyword::Size: return font(kCarriedFontSize);
    case DrawKeyword::Charset: return font(kCarriedCharset);
    case DrawKeyword::BarWidth:
      if (anyValue) return {K::Setter, kCarriedBarWidth};
      SetBarSize(barWidth, value);
      return {K::Setter, barWidth != -1 ? kCarriedBarWidth : 0};
    case DrawKeyword::ChartProperty: return {K::Setter, kCarriedChart};
    case DrawKeyword::Trim: return {K::Setter, kCarriedTrim};
    case DrawKeyword::Format: case DrawKeyword::Upper: case DrawKeyword::Lower: case DrawKeyword::FirstUp:
      return {K::Setter, kCarriedRunFilters};
    // Other known keywords, among them colour, bold, alignment and spacing, are told as no change.
    default:
      return {};
  }
}
}  // namespace

// Judges the command with the value it has: "F=" has a blank font name, which is refused, so no
// field is named.
LineStateChange LineStateChangeOf(std::string_view command) { return StateChangeOf(command, false); }
// Judges the key alone: "F=" names the font field here, because some other value could set it.
LineStateChange MostLineStateChangeOf(std::string_view command) { return StateChangeOf(command, true); }

// Calls `take` for every entry of the three tables, in no fixed order, as they are hash tables.
// Keys are passed with their "=", bare words without. A key's text is a temporary, so `take` must
// copy what it wants to keep. The "1" merely completes the command; its value is not read.
void ForEachCommandWord(const std::function<void(std::string_view, const LineStateChange&)>& take) {
  for (const auto& [key, keyword] : DrawKeywords()) take(std::string(key) + "=", MostLineStateChangeOf(std::string(key) + "=1"));
  for (const std::string& key : ChartPropertyKeys()) take(key + "=", MostLineStateChangeOf(key + "=1"));
  for (const auto& [word, bare] : BareWords()) take(word, MostLineStateChangeOf(word));
}

// A quick filter on a command's first byte: false means that no known key or word starting so
// changes line state, and true only that one may. It is derived from the tables, so a new entry is
// picked up by itself. 'F' and 'f' are true because of "F="; 'D' is false, since DATE and DAY only
// print.
bool MayBeginLineStateCommand(char c) {
  static const std::array<bool, 256> starts = [] {
    std::array<bool, 256> first{};
    auto mark = [&](std::string_view command) {
      // The kind is tested and not the fields, because a Follower names none and a Setter names
      // none when the trial value 1 is refused.
      if (LineStateChangeOf(command).kind == LineStateChange::None) return;
      const auto upper = static_cast<unsigned char>(command.front());
      first[upper] = true;
      // Commands may be written in small letters, which lie 32 above the capitals; "\" has no such
      // partner.
      if (upper >= 'A' && upper <= 'Z') first[upper + 32] = true;
    };
    for (const auto& [key, keyword] : DrawKeywords()) mark(std::string(key) + "=1");
    for (const std::string& key : ChartPropertyKeys()) mark(key + "=1");
    for (const auto& [word, bare] : BareWords()) mark(word);
    return first;
  }();
  return starts[static_cast<unsigned char>(c)];
}

// The clock is read once per word, so two words on a line may straddle a second or a midnight.
// Date and time come as UTF-8 and are converted to the code page of the font's charset, as report
// text is single-byte. The other parts are plain digits without leading zeros: minute 5 gives "5".
// Any other word gives nullopt, which PrintingWord passes on.
std::optional<std::string> DateWordText(BareWord word, Clock& clock, int charset) {
  const LocalDateTime now = clock.Now();
  switch (word) {
    case BareWord::Date: return TrimBlanks(Utf8ToCodePage(clock.ShortDate(now), CodePageOfCharset(charset)));
    case BareWord::Time: return TrimBlanks(Utf8ToCodePage(clock.LongTime(now), CodePageOfCharset(charset)));
    case BareWord::Day: return std::to_string(now.day);
    case BareWord::Month: return std::to_string(now.month);
    case BareWord::Year: return std::to_string(now.year);
    case BareWord::Hour: return std::to_string(now.hour);
    case BareWord::Minute: return std::to_string(now.minute);
    case BareWord::Second: return std::to_string(now.second);
    default: return std::nullopt;
  }
}

std::optional<int> CharsetFromValue(std::string_view value) {
  // Mostly a few digits alone: read as the number they are.
  if (!value.empty() && value.size() <= 3 &&
      std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    // At most three digits, so the sum stays at 999 or below and cannot overflow before the range
    // test.
    int charset = 0;
    for (const char c : value) charset = charset * 10 + (c - '0');
    if (charset > kMaxCharset) return std::nullopt;
    return charset;
  }
  // Signs, fractions and longer texts are read here and rounded half to even: "2.5" gives 2. The
  // range is tested on the 64-bit value, before it is narrowed to int.
  const int64_t charset = RoundHalfEven(NumberFromText(value));
  if (charset < 0 || charset > kMaxCharset) return std::nullopt;
  return static_cast<int>(charset);
}

// Returns false and leaves the font as it was when the value is refused or the keyword is no font
// command. StateChangeOf calls it on a scratch font to test values, so it must not have effects
// beyond `font`.
bool ApplyFontCommand(SurfaceFont& font, DrawKeyword keyword, const std::string& value, double zoom) {
  switch (keyword) {
    case DrawKeyword::Font:
      if (IsBlank(value)) return false;
      font.name = value;
      return true;
    case DrawKeyword::Charset: {
      const std::optional<int> charset = CharsetFromValue(value);
      if (!charset) return false;
      font.charset = *charset;
      return true;
    }
    case DrawKeyword::Size: {
      // The zoomed size is the one tested and stored: 10 at a zoom of 1.5 becomes 15. The same
      // value may therefore pass at one zoom and be refused at another.
      const double size = NumberFromText(value) * zoom;
      if (!IsFontSize(size)) return false;
      font.size = size;
      return true;
    }
    default:
      return false;
  }
}

// Without a comma the value is an index into the colour table, and one outside the table is
// refused. With a comma the first three fields are the components: "300,0,0" is held at 255 for
// the first, while a negative component refuses the whole colour.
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
    // The mask is kept as written, blanks included; an empty value clears it.
    case DrawKeyword::Format: l.FormatMask = value; break;
    case DrawKeyword::Upper: SetCaseFlag(l, value, l.UpperFlag); break;
    case DrawKeyword::Lower: SetCaseFlag(l, value, l.LowerFlag); break;
    case DrawKeyword::FirstUp: SetCaseFlag(l, value, l.FirstUpFlag); break;
    default: break;
  }
}

// `flag` must be one of the three case flags of `l`. Switching one on clears the others, so at
// most one case change is in force after it. Switching one off touches that flag alone: after
// UPPER=Y, LOWER=N leaves UPPER on. Unlike SwitchValue, this trims the value, takes S for yes, and
// treats an unknown value as off without reporting it.
void SetCaseFlag(LayoutState& l, const std::string& value, std::string& flag) {
  const std::string v = Upper(TrimBlanks(value));
  if (!(v == "1" || v == "Y" || v == "S")) {
    flag = "N";
    return;
  }
  l.UpperFlag = "N";
  l.LowerFlag = "N";
  l.FirstUpFlag = "N";
  // Has to come after the three resets, since `flag` is itself one of the flags just cleared.
  flag = "Y";
}

void SetAngle(LayoutState& l, const std::string& value) {
  const std::string_view v = TrimmedView(value);
  double angle = v.empty() ? 0 : NumberFromText(v);
  // Angles outside the range are not wrapped round: -90 and 360 both give 0. Written as a negated
  // test so that NaN also ends at 0.
  if (!(angle >= 0 && angle < 360)) angle = 0;
  l.Barcode.TextAngle = static_cast<int32_t>(RoundHalfEven(angle));
}

// Returns false with the fields untouched when the word has nothing to do with barcodes;
// ApplyStateWord hands that on, so the word can be tried as a printing word.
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
      // Leaves early because it resets the sizes as well. A word that chooses a barcode keeps
      // them, so BARWIDTH and BARHEIGHT work before it as well as after it.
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

// Changes state but reports nothing itself: the outcome tells the caller whether to show a value
// error between two text entries, a warning, or nothing. Keywords that need more than a layout and
// a surface come back as NotShared. `zoom` applies to the font size alone.
StateCommandOutcome ApplyStateCommand(LayoutState& l, Surface& surface, DrawKeyword keyword,
                                      const std::string& value, double zoom) {
  SurfaceFont& font = surface.Font;
  switch (keyword) {
    case DrawKeyword::SubsectionHeight:
      KeepTogether(l, NumberFromText(value));
      break;
    case DrawKeyword::Ang:
      SetAngle(l, value);
      break;
    case DrawKeyword::BarWidth:
      SetBarSize(l.Barcode.BarWidth, value);
      break;
    case DrawKeyword::BarHeight:
      SetBarSize(l.Barcode.BarHeight, value);
      break;
    case DrawKeyword::Trim:
      return SwitchOutcome(SetTrim(l, value), kTextWrongValue, kTextTrimValues);
    case DrawKeyword::Align:
      return SwitchOutcome(SetAlignment(l, value), kTextWrongValue, kTextAlignmentValues);
    case DrawKeyword::Bold:
      return SwitchOutcome(SetStyle(font.bold, value), kTextBoldValue, kTextBoldValues);
    case DrawKeyword::Underline:
      return SwitchOutcome(SetStyle(font.underline, value), kTextUnderlineValue, kTextUnderlineValues);
    case DrawKeyword::Italic:
      return SwitchOutcome(SetStyle(font.italic, value), kTextItalicValue, kTextItalicValues);
    case DrawKeyword::Strikethrough:
      return SwitchOutcome(SetStyle(font.strikethrough, value), kTextUnknownCommand, kTextUnknownCommandEnd);
    case DrawKeyword::Font:
    case DrawKeyword::Charset:
    case DrawKeyword::Size:
      // Refused carries no text entries; ApplyKeywordCommand answers it with a warning about the
      // whole command.
      if (!ApplyFontCommand(font, keyword, value, zoom)) return {StateCommandOutcome::Refused};
      break;
    case DrawKeyword::Colour:
      // A colour the surface cannot take leaves the fore colour as it was.
      if (const std::optional<int32_t> colour = ColourOfValue(value)) {
        surface.ForeColor = *colour;
      } else {
        return {StateCommandOutcome::Refused};
      }
      break;
    case DrawKeyword::Spacing:
      SetLineSpacing(l, NumberFromText(value));
      break;
    case DrawKeyword::Format:
    case DrawKeyword::Upper:
    case DrawKeyword::Lower:
    case DrawKeyword::FirstUp:
      ApplyRunFilterCommand(l, keyword, value);
      break;
    default:
      return {StateCommandOutcome::NotShared};
  }
  return {};
}

// X and Y are judged separately, so one may move while the other stays. Only X may be a column
// expression. Y is stored without zoom in the layout but with zoom on the surface, while X is
// zoomed in both: "1000,2000" at zoom 1.5, if within bounds, gives the surface 1500 and 3000 and
// the layout 1500 and 2000.
void ApplyXyCommand(LayoutState& l, Surface& surface, std::string_view value, double zoom,
                    const ReportVariables& variables, const ReportErrorBoxes& boxes) {
  const double x = NumberFromText(ColumnFieldText(CommaField(value, 1), variables, boxes));
  const double y = NumberFromText(CommaField(value, 2));
  // An X of 0 or less does not move; the left edge is reached with the position word "0" instead.
  if (x > 0 && x * zoom <= kMaxCoordinate) {
    surface.CurrentX = x * zoom;
    l.CurrentX = surface.CurrentX;
  }
  if (IsYPosition(y)) {
    surface.CurrentY = y * zoom;
    l.CurrentY = y;
  }
}

// Returns whether the word has the form of a position, not whether anything moved. "0" is tested
// as text because a number of 0 could equally come from a word that is no number. A negative
// number is no position and goes on to the word table.
bool ApplyPositionWord(LayoutState& l, std::string_view word, double zoom,
                       const ReportVariables& variables, const ReportErrorBoxes& boxes) {
  double twips = 0;
  if (word == "0") {
    twips = 0;
  } else if (const double n = NumberFromText(word); n > 0) {
    twips = n;
  } else if (!word.empty() && word.front() == '$') {
    twips = NumberFromText(EvaluateColumnExpression(word, variables, boxes));
  } else {
    return false;
  }
  // Only CurrentX: the next run is placed there.
  const double x = twips * zoom;
  // A position too far out is dropped, yet the word still counts as handled, so it is not reported
  // as unknown.
  if (std::abs(x) <= kMaxCoordinate) l.CurrentX = x;
  return true;
}

// Handles words that change state without printing. Returns false for the rest, which
// ApplyBareWord then offers to PrintingWord.
bool ApplyStateWord(LayoutState& l, Surface& surface, BareWord word) {
  switch (word) {
    case BareWord::E:
    case BareWord::T:
      return true;  // accepted and ignored
    case BareWord::Vert:
      l.Barcode.TextAngle = 90;
      return true;
    case BareWord::VertBar:
      l.Barcode.TextAngle = 180;
      return true;
    case BareWord::NoPrint:
      l.PrintRegion = 0;
      return true;
    case BareWord::Print:
      l.PrintRegion = 1;
      return true;
    case BareWord::Top:
      l.CurrentY = 0;
      surface.CurrentY = 0;
      return true;
    case BareWord::NewPage:
      // Only the layout's Y is moved, to the mark for a full page; the surface keeps its position,
      // and nothing is printed or ejected here.
      l.CurrentY = kPageFullY;
      return true;
    default:
      return ApplyBarcodeWord(l.Barcode, word);
  }
}

std::optional<PrintingWordText> PrintingWord(BareWord word, const PageNumbering& pages, Clock& clock,
                                             int charset) {
  // Gives the number in two forms, with a blank or minus sign in front and a blank behind, and
  // bare: 7 gives " 7 " and "7", -7 gives "-7 " and "-7".
  const auto number = [](int64_t n) {
    return PrintingWordText{(n < 0 ? "" : " ") + std::to_string(n) + " ", std::to_string(n)};
  };
  switch (word) {
    case BareWord::Pag:
      return number(pages.CurrentPage);
    case BareWord::OfPag:
      if (const std::optional<int32_t> count = pages.PrintedPageCount()) return number(*count);
      // With no page count to be had, the text from PageCountText serves as both forms, without
      // the padding that numbers get.
      return PrintingWordText{pages.PageCountText(), pages.PageCountText()};
    case BareWord::PagAux:
      // Widened to 64 bits before the offset is added, so a large page number does not overflow 32
      // bits.
      return number(static_cast<int64_t>(pages.CurrentPage) + pages.PageOffset);
    case BareWord::PagAuxR:
      return number(static_cast<int64_t>(pages.CurrentPage) + pages.RangePageOffset);
    default:
      if (std::optional<std::string> text = DateWordText(word, clock, charset)) return PrintingWordText{*text, *text};
      return std::nullopt;
  }
}

// The order of attempts decides the meaning: a position first, then the word table, then the cases
// here, then state words, and printing words last. StateChangeOf depends on positions coming
// before the table. A word that is in no table is reported as unknown.
void ApplyBareWord(InterpreterContext& ctx, std::string_view word) {
  LayoutState& l = ctx.Layout;
  if (ApplyPositionWord(l, word, l.ZoomFactor, ctx.Variables, ctx.ErrorBoxes())) return;

  std::optional<BareWord> bare = FindBareWord(Upper(std::string(word)));
  if (!bare) {
    ReportUnknownCommand(ctx, word);
    return;
  }
  switch (*bare) {
    case BareWord::Text:
    case BareWord::Num:
      break;  // accepted and ignored
    case BareWord::ShowPos:
      // A question for whoever lays the report out, at the window.
      if (!ctx.Paper) ShowPosition(ctx);
      break;
    case BareWord::NoLink:
      // Ends the pending link, so the runs that follow are no longer part of it.
      l.LinkPending = 0;
      break;
    case BareWord::PreviousLine:
      LineMove(ctx, false);
      break;
    case BareWord::NextLine:
      LineMove(ctx, true);
      break;
    default:
      // Printing words are tried only when the state functions decline, so a state word never
      // reads the clock or the page numbers. The charset is the page font's at this moment: a CS
      // command before DATE affects the date, one after it does not.
      if (ApplyStateWord(l, *ctx.Page, *bare)) break;
      if (const std::optional<PrintingWordText> text = PrintingWord(*bare, ctx.Pages, *ctx.Time, ctx.Page->Font.charset))
        PrintWord(ctx, *text);
      break;
  }
}

}  // namespace kex
