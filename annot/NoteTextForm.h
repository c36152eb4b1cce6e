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

// The field a note's command ends with when its text is escaped.
constexpr const char* kEscapedNoteText = "1";

struct NoteTextPieces {
  std::vector<std::string> Pieces;  // one command's text each, in order
  bool Escaped = false;
};

// The pieces of a note's text (bytes of code page `codePage`): a yellow
// note's lines, which the reader joins with CR LF, or a text note's, which
// it joins with a blank.
NoteTextPieces NoteTextInPieces(std::string_view text, bool yellow, char open, char close, int codePage);

// A note's text as read from its pieces (joined as the reader joins them),
// back from the escaped form.
std::string UnescapedNoteText(std::string_view joined, bool yellow);

}  // namespace kex
