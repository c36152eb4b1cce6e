#pragma once
// The measure pass: one report line laid out without drawing, so the page
// loops can tell where a page ends. It moves CurrentY exactly as the draw
// pass does, and besides registers section headings, counts the lines that
// hold the find text, records PAGE= labels and, while annotations are read,
// hands the saved marks to the host.
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "interp/InterpreterContext.h"
#include "interp/ReportLineKind.h"

namespace kex {

class MaskedText;

// How the blocks of a line are read. Common lets most lines take a short
// way beside the one every line can take, reading them as wide as the
// processor can; CommonNarrow reads sixteen bytes at a time, as on any
// processor; General takes the way of every line always. Tests hold the
// three alike.
enum class BlockReading { Common, CommonNarrow, General };

// Measures Layout.CurrentLine; a section heading loses its ":".
void MeasureReportLine(InterpreterContext& ctx, BlockReading reading);
inline void MeasureReportLine(InterpreterContext& ctx) { MeasureReportLine(ctx, BlockReading::Common); }

// Measures `line` as MeasureReportLine measures it in CurrentLine, which it
// leaves alone, when it is an ordinary line without blanks at either end
// and no find text is looked for; false, with nothing done, otherwise.
bool MeasureOrdinaryLine(InterpreterContext& ctx, std::string_view line);

// Whether measuring `line`, begun outside any block, can change no more
// than CurrentY, LineSpacing, MeasureCharset and CommandBlockText: no
// section heading, page label or saved mark. Some lines that could pass for
// such are taken as such.
bool MeasureMovesOnlyTheLayout(std::string_view line, char openDelimiter, char closeDelimiter);

// Whether measuring `line` (trimmed, as a page walk reads it) does nothing
// but one MoveToNextLine, whatever the state, when MeasuresPlainNewLines
// holds: an ordinary line whose one block with a command this pass may act
// on is a lone new line. Some such lines are taken as not.
// `masked`, when given, holds the masks of the text `line` lies in.
bool IsPlainNewLine(std::string_view line, char openDelimiter, char closeDelimiter,
                    const MaskedText* masked = nullptr);
// Whether no word of a command IsPlainNewLine looks for begins `command`,
// a command's text from its first byte on.
bool BeginsNoLayoutWord(std::string_view command);
// Whether the measure pass now measures every IsPlainNewLine line as that
// one move: no block carried in, no find text, a one-byte character set.
bool MeasuresPlainNewLines(const InterpreterContext& ctx);

// The character set a command of a block (cut and trimmed) chooses: a
// CS= or CHARSET= with a value the page takes; nullopt for any other.
std::optional<int> CharsetOfCommand(std::string_view command);

// Carries out one command of a block for the measure pass; commands that do
// not concern the layout are ignored.
void ApplyLayoutCommand(InterpreterContext& ctx, std::string_view command);

// The saved mark a command of a block (as SplitCommandBlock gives it) is
// read back as while annotations are read; nullopt for any other command.
// The writer of marks clears from a report exactly these.
std::optional<AnnotationCommandKind> AnnotationCommandOf(std::string_view command);

// Whether a command of `block` is a saved mark.
bool BlockHoldsSavedMark(std::string_view block, char openDelimiter, char closeDelimiter);

// Whether `line` lays nothing out on a page: blank, or blocks holding
// nothing but saved marks, and no bracketed line. Such a line never ends a page, so where marks
// are saved among a page's lines never moves a line to another page.
bool LaysNothingOut(std::string_view line, char openDelimiter, char closeDelimiter);

// The lines neither pass lays out: blank lines, section ends and section
// markers are passed over; a section heading is registered with the host
// (losing its ":") and brings up the section bar. False for any other kind.
bool PassOverLine(InterpreterContext& ctx, ReportLineKind kind, std::string& line);

// The vertical moves both passes make, in one place so they cannot drift apart.

// SPACING: the advance of the next \N or \P, kept within the page range so
// that no run of line moves can overflow CurrentY.
inline void SetLineSpacing(LayoutState& l, double spacing) {
  l.LineSpacing = std::clamp(spacing, -kMaxCoordinate, kMaxCoordinate);
}
// \N: one line down by LineSpacing; a SPACING value serves this one move.
inline void MoveToNextLine(LayoutState& l) {
  l.CurrentY += l.LineSpacing;
  l.LineSpacing = l.DefaultSpacing;
}
// \P: one line up.
inline void MoveToPreviousLine(LayoutState& l) {
  l.CurrentY -= l.LineSpacing;
  l.LineSpacing = l.DefaultSpacing;
}
// SUBSECTIONHEIGHT: when the next `height` twips would pass the bottom of the
// data area or come within one line of the footer, the page is full now.
inline void KeepTogether(LayoutState& l, double height) {
  const double end = l.CurrentY + height;
  if (end > l.MaxY || (l.FooterTop > 0 && end > l.FooterTop - l.LineSpacing)) l.CurrentY = kPageFullY;
}
// The y of an XY command moves the line only when it is a place on a page.
inline bool IsYPosition(double y) { return y > 0 && y <= kMaxCoordinate; }

}  // namespace kex
