#pragma once
// The draw pass's interpreter of one command of a block: KEY=value commands
// by keyword, bare words by word.
#include <optional>
#include <string_view>

#include "interp/InterpreterContext.h"

namespace kex {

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

// The keyword of an upper-cased key; nullopt for a key no handler knows.
std::optional<DrawKeyword> FindDrawKeyword(std::string_view upperKey);
// The word of an upper-cased bare command; nullopt for none.
std::optional<BareWord> FindBareWord(std::string_view upperWord);
// One of the 66 chart property keys (GRAPH_TITLE, GRAPH_SERIE_2_COLOR, ...).
bool IsChartPropertyKey(std::string_view upperKey);

// Carries out one command as SplitCommandBlock left it. An empty command does
// nothing; an unknown key or word is reported in the error box and skipped.
void ApplyDrawCommand(InterpreterContext& ctx, std::string_view command);
// The bare-word half: a command without "=".
void ApplyBareWord(InterpreterContext& ctx, std::string_view word);

}  // namespace kex
