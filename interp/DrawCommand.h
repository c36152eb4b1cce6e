#pragma once
// The draw pass's interpreter of one command of a block: KEY=value commands
// by keyword, bare words by word.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "interp/InterpreterContext.h"

namespace kex {

class Clock;
class Surface;
struct SurfaceFont;

// Keywords of KEY=value commands, in the order the draw pass tests them.
// Keys are compared whole, so no keyword hides another (S and ST, XY and XYLINE).
enum class DrawKeyword {
  Text, Num, Rem, Page, SubsectionHeight, Ang, Link, PostShow, BarWidth, BarHeight,
  Exec,        // EXEC, EXECUTE
  Trim,        // TRIM, TR
  Align,       // A
  Bold,        // B
  Underline,   // U
  Italic,      // I
  Strikethrough,  // ST
  Font,        // F
  Charset,     // CHARSET, CS
  Size,        // S
  Colour,      // C
  PenWidth,    // W
  Spacing, Sound, Picture, Tab, Circle, Circ,
  Check, TNote, TNoteText, TNoteColor, YNote, YNoteText, YNoteColor, Marker,
  Box, BoxFilled, Line, XyLine, AnyLine, Xy,
  Format,      // FORMAT, MASK
  Upper,       // UPPER, UCASE
  Lower,       // LOWER, LCASE
  FirstUp,     // FUP, FIRSTUP
  BuildGraph,
  ChartProperty,  // the GRAPH_ keys
};

// Bare words, in the order the draw pass tests them after the position words.
enum class BareWord {
  Text, Num, ShowPos,
  Vert,       // VERT, VERTICAL
  VertBar, NoPrint, Print,
  NoLink,     // NOLINK, ENDLINK
  Top,        // TOP, TOPOFPAGE
  NewPage,    // \NP
  PreviousLine,  // \P
  NextLine,   // \N
  E, T,
  Code39,     // BAR, B39
  Code32, Code128B, Ean128, Ean128N, Code128C,
  Ean13,      // EAN13, BEAN13
  Ean8,       // EAN8, BEAN8
  TwoOfFiveBarre, TwoOfFiveInterleaved, TwoOfFiveIndustrial, NoBar,
  Pag, OfPag, PagAux, PagAuxR, Date, Day, Month, Year, Time, Hour, Minute, Second,
};

constexpr int32_t ColourOf(int r, int g, int b) { return r + 256 * g + 65536 * b; }

// The fore colours of C=0 .. C=15.
constexpr std::array<int32_t, 16> kColourIndexTable = {
    ColourOf(0, 0, 0),       ColourOf(0, 0, 128),     ColourOf(0, 128, 0),   ColourOf(0, 128, 128),
    ColourOf(128, 0, 0),     ColourOf(128, 0, 128),   ColourOf(128, 128, 0), ColourOf(192, 192, 192),
    ColourOf(128, 128, 128), ColourOf(0, 0, 255),     ColourOf(0, 255, 0),   ColourOf(0, 255, 255),
    ColourOf(255, 0, 0),     ColourOf(255, 0, 255),   ColourOf(255, 255, 0), ColourOf(255, 255, 255),
};

// What the page takes: font sizes above 0 up to this many points, character
// sets 0..255, pen widths from one up to this many quarters of a dot.
constexpr double kMaxFontSize = 2160;
constexpr int kMaxCharset = 255;
constexpr int kMaxPenWidth = 1000;
// A font size (points) the page takes.
constexpr bool IsFontSize(double size) { return size > 0 && size <= kMaxFontSize; }

// The drawing X after \N and \P, in surface units whatever the zoom.
constexpr double kLineStartX = 99;

constexpr const char* kShowPositionTitle = "Current position";

// The keyword of an upper-cased key; nullopt for a key no handler knows.
std::optional<DrawKeyword> FindDrawKeyword(std::string_view upperKey);
// The word of an upper-cased bare command; nullopt for none.
std::optional<BareWord> FindBareWord(std::string_view upperWord);
// The keys by which saved marks come back from a report: CHECK, the note
// keys and MARKER. Only the measure pass reads them.
bool IsAnnotationKeyword(DrawKeyword keyword);
// One of the 66 chart property keys (GRAPH_TITLE, GRAPH_SERIE_2_COLOR, ...).
bool IsChartPropertyKey(std::string_view upperKey);

// Carries out one command as SplitCommandBlock left it. An empty command does
// nothing; an unknown key or word is reported in the error box and skipped.
void ApplyDrawCommand(InterpreterContext& ctx, std::string_view command);
// A command cut and looked up once, to be carried out as ApplyDrawCommand
// carries it out, as often as it comes again.
struct PreparedDrawCommand {
  std::string command;
  std::optional<DrawKeyword> keyword;  // of a KEY=value command of a known key
  std::string key, value;              // the key upper-cased
};
PreparedDrawCommand PrepareDrawCommand(std::string_view command);
void ApplyDrawCommand(InterpreterContext& ctx, const PreparedDrawCommand& command);

// What a command does to the state the draw pass keeps from line to line
// that outlasts the line's own drawing: the font, the printing region, the
// barcode, the link and the chart properties, which outlast the page, and
// the trimming and run filters, by which a run takes a pending link. A
// Setter sets what it sets whatever the state before, so a second run of
// it changes nothing (at 100 per cent; a value the page cannot take sets
// nothing). A Follower sets what the text runs after it may
// change again (an angle, a bar height, a pending link): the runs must be
// read. None changes nothing such (positions, shapes, pictures, colours,
// font styles, queued commands).
struct LineStateChange {
  enum Kind { None, Setter, Follower } kind = None;
  uint32_t fields = 0;  // of kCarried..., what it may set
};
constexpr uint32_t kCarriedFontName = 1u << 0, kCarriedFontSize = 1u << 1, kCarriedCharset = 1u << 2,
                   kCarriedRegion = 1u << 3, kCarriedBarcode = 1u << 4, kCarriedBarWidth = 1u << 5,
                   kCarriedLink = 1u << 6, kCarriedChart = 1u << 7, kCarriedTrim = 1u << 8,
                   kCarriedRunFilters = 1u << 9;
constexpr int kCarriedFieldCount = 10;
LineStateChange LineStateChangeOf(std::string_view command);
// What a command of that key or word may do, whatever its value: the most
// LineStateChangeOf tells of any command so begun.
LineStateChange MostLineStateChangeOf(std::string_view command);
// Calls `take(word, change)` for every key (with its "=") and bare word a
// command may begin with, upper-cased, with what a command of it may do
// whatever its value (MostLineStateChangeOf).
void ForEachCommandWord(const std::function<void(std::string_view, const LineStateChange&)>& take);
// Whether a command beginning with `c` may be one LineStateChangeOf tells
// of (some others begin so too).
bool MayBeginLineStateCommand(char c);

// What a command read alike by the screen and the printer leaves for its
// interpreter to report, each in its own box.
struct StateCommandOutcome {
  enum Kind {
    Done,
    NotShared,  // a keyword each interpreter reads its own way
    BadValue,   // a value outside the command's table: reported, the fallback taken
    Refused,    // a value the surface cannot take: warned about, nothing changed
  } kind = Done;
  int before = 0, after = 0;  // BadValue: the language entries around the command
};

// The KEY=value commands that only set state, which the screen and the
// printer read alike: SUBSECTIONHEIGHT, ANG, BARWIDTH, BARHEIGHT, TRIM, A,
// B, U, I, ST, F, CHARSET, S, C, SPACING, FORMAT and the case filters. S is
// scaled by `zoom`.
StateCommandOutcome ApplyStateCommand(LayoutState& l, Surface& surface, DrawKeyword keyword,
                                      const std::string& value, double zoom);
// F (a face name, not blank), CHARSET/CS (0..255) and S (points, times
// `zoom`, above 0 up to the largest size): false for a value the page cannot
// take, which leaves the font as it was.
bool ApplyFontCommand(SurfaceFont& font, DrawKeyword keyword, const std::string& value, double zoom);
// The character set a CHARSET/CS value asks for; nullopt for one the page
// cannot take.
std::optional<int> CharsetFromValue(std::string_view value);

// C=: colour n of the colour table, or r,g,b mixed (a component above 255
// counts as 255); nullopt for a colour the page cannot take.
std::optional<int32_t> ColourOfValue(const std::string& value);

// FORMAT/MASK (the mask as written; empty turns it off) and the case
// filters UPPER, LOWER, FUP, which both interpreters read the same way.
void ApplyRunFilterCommand(LayoutState& l, DrawKeyword keyword, const std::string& value);

// TRIM: Y, 1 or nothing trims, N or 0 keeps the blanks; false for any
// other value, which trims.
bool SetTrim(LayoutState& l, const std::string& value);
// A: L or nothing, R, C; false for any other value, which aligns left.
bool SetAlignment(LayoutState& l, const std::string& value);

// UPPER, LOWER, FUP: at most one of the three case flags is on.
void SetCaseFlag(LayoutState& l, const std::string& value, std::string& flag);

// ANG: whole degrees from 0 to below 360; anything else, or nothing, is 0.
void SetAngle(LayoutState& l, const std::string& value);

// The barcode words select a barcode mode; NOBAR goes back to plain text
// with the report's bar width. False for any other word. Both interpreters,
// screen and printer, read them this way.
bool ApplyBarcodeWord(BarcodeFields& fields, BareWord word);

// The text a date or time word prints (DATE, TIME, DAY, MONTH, YEAR, HOUR,
// MINUTE, SECOND) with a font of character set `charset`: the clock read
// once, numbers without leading zeros, the regional short date and long time
// in the font's code page, without blanks around them. nullopt for any
// other word.
std::optional<std::string> DateWordText(BareWord word, Clock& clock, int charset);

// XY=x,y: an x above 0 (a "$" column expression allowed) moves the surface's
// X and CurrentX, a y above 0 the surface's Y and CurrentY; both scaled by
// `zoom`. A coordinate that is 0, negative, missing or off any page leaves
// its axis as it was.
void ApplyXyCommand(LayoutState& l, Surface& surface, std::string_view value, double zoom,
                    const ReportVariables& variables, const ReportErrorBoxes& boxes);

// The bare-word half: a command without "=".
void ApplyBareWord(InterpreterContext& ctx, std::string_view word);

// A position word: "0" exactly, a number above 0 (page twips from the left
// edge) or a "$" column expression sets CurrentX, scaled by `zoom`. "00",
// "-5" and "+0" are no positions. False for any other word.
bool ApplyPositionWord(LayoutState& l, std::string_view word, double zoom,
                       const ReportVariables& variables, const ReportErrorBoxes& boxes);

// The bare words that only set state, read alike by the screen and the
// printer: the text directions, the print regions, TOP (which also moves the
// surface to the top), \NP, E, T and the barcode words. False for any other.
bool ApplyStateWord(LayoutState& l, Surface& surface, BareWord word);

// A page, date or time word's text as printed, and as measured where a
// hidden region only takes its room: numbers print with a blank (or the
// minus sign) before them and a blank after, and measure as their digits.
struct PrintingWordText {
  std::string printed;
  std::string measured;
};
// Dates and times in the code page of character set `charset`; nullopt
// for a word that prints nothing.
std::optional<PrintingWordText> PrintingWord(BareWord word, const PageNumbering& pages, Clock& clock,
                                             int charset);

}  // namespace kex
