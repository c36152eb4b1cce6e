#pragma once
// How a note's text stands in the commands that carry it. The plain form,
// which every reader of reports knows, is written wherever it reads back
// letter for letter. A text it cannot carry (blanks at either end of a
// line, the delimiters and ";", lines longer than a command holds) goes in
// the escaped form: a byte the commands would lose or change as "%" and two
// hex digits, and a piece ending in a lone "%" going on in the next piece
// without a break. The note's own command says which form its text has, in
// a field after the character set.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kex {

// A yellow note's line longer than this goes escaped, in pieces of at
// most this many bytes, so no written line comes near the report's line
// limit.
constexpr size_t kNotePieceLength = 350;
// The longest piece of a text note's plain text: one with no blank to cut
// at is cut here.
constexpr size_t kMaxNotePieceLength = 900;

// The field a note's command ends with when its text is escaped with "%"
// and hexadecimal digits (of either case).
constexpr const char* kEscapedNoteText = "1";

// How escaped text writes a byte: a sign and two of sixteen digits, the
// first digit the byte's high half. Where the close delimiter is "%" or a
// digit, the sign and the digits are others, which the note's field names:
// the sign followed by the sixteen digits in order.
struct NoteEscape {
  char Sign = '%';
  std::string Digits = "0123456789ABCDEF";
  bool Hexadecimal() const { return Sign == '%' && Digits == "0123456789ABCDEF"; }
  // The field naming this form.
  std::string Field() const { return Hexadecimal() ? kEscapedNoteText : Sign + Digits; }
};

// The escaped form a note's field names; none for a plain text.
std::optional<NoteEscape> NoteEscapeOfField(std::string_view field);

struct NoteTextPieces {
  std::vector<std::string> Pieces;  // one command's text each, in order
  bool Escaped = false;
  NoteEscape Escape;  // the form of escaped pieces
};

// The pieces of a note's text (bytes of code page `codePage`): a yellow
// note's lines, which the reader joins with CR LF, or a text note's, which
// it joins with a blank. No piece holds the close delimiter or ";". Plain
// pieces of a text note are at most `longest` bytes.
NoteTextPieces NoteTextInPieces(std::string_view text, bool yellow, char open, char close, int codePage,
                                size_t longest = kMaxNotePieceLength);

// A note's text as read from its pieces (joined as the reader joins them),
// back from the escaped form `escape`.
std::string UnescapedNoteText(std::string_view joined, bool yellow, const NoteEscape& escape = {});

}  // namespace kex
