#include "interp/DrawCommand.h"

#include <string>
#include <unordered_map>
#include <unordered_set>

#include "common/Numbers.h"
#include "common/TextFile.h"
#include "interp/CommandBlock.h"
#include "interp/ReportErrors.h"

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

    // Known keywords whose handlers are not in place yet: accepted, and
    // nothing happens.
    case DrawKeyword::SubsectionHeight:
    case DrawKeyword::Ang:
    case DrawKeyword::Link:
    case DrawKeyword::PostShow:
    case DrawKeyword::BarWidth:
    case DrawKeyword::BarHeight:
    case DrawKeyword::Exec:
    case DrawKeyword::Trim:
    case DrawKeyword::Align:
    case DrawKeyword::Bold:
    case DrawKeyword::Underline:
    case DrawKeyword::Italic:
    case DrawKeyword::Strikethrough:
    case DrawKeyword::Font:
    case DrawKeyword::Charset:
    case DrawKeyword::Size:
    case DrawKeyword::Colour:
    case DrawKeyword::PenWidth:
    case DrawKeyword::Spacing:
    case DrawKeyword::Picture:
    case DrawKeyword::Tab:
    case DrawKeyword::Circle:
    case DrawKeyword::Circ:
    case DrawKeyword::Box:
    case DrawKeyword::BoxFilled:
    case DrawKeyword::Line:
    case DrawKeyword::XyLine:
    case DrawKeyword::AnyLine:
    case DrawKeyword::Xy:
    case DrawKeyword::Format:
    case DrawKeyword::Upper:
    case DrawKeyword::Lower:
    case DrawKeyword::FirstUp:
    case DrawKeyword::BuildGraph:
    case DrawKeyword::ChartProperty:
      break;
  }
}

void ApplyBareWord(InterpreterContext& ctx, std::string_view word) {
  // Position words: "0" exactly, a number above 0 (page twips from the left
  // edge), or a column expression. "00", "-5" and "+0" are no positions.
  if (word == "0") return;
  if (NumberFromText(word) > 0) return;
  if (!word.empty() && word.front() == '$') return;

  std::optional<BareWord> bare = FindBareWord(Upper(std::string(word)));
  if (!bare) {
    ReportUnknownCommand(ctx, word);
    return;
  }
  switch (*bare) {
    case BareWord::Text:
    case BareWord::Num:
    case BareWord::E:
    case BareWord::T:
      break;  // accepted and ignored

    // Known words whose handlers are not in place yet: accepted, and nothing
    // happens.
    default:
      break;
  }
}

}  // namespace kex
