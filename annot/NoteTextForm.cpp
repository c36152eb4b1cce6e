#include "annot/NoteTextForm.h"

#include <algorithm>

#include "common/TextFile.h"
#include "platform/CodePage.h"

namespace kex {

namespace {

constexpr const char* kCrLf = "\r\n";

// The plain form inside a block, where the close delimiter and ";" would
// end or cut it.
std::string PlainPiece(std::string_view text, char close) {
  std::string out(text);
  for (char& c : out) {
    if (c == close) c = ')';
    else if (c == ';') c = ':';
  }
  return out;
}

// A text note's text on as few lines as fit: the reader joins them with a
// blank, so a cut at a blank comes back exactly.
std::vector<std::string> TextNotePlainPieces(std::string text) {
  for (char& c : text)
    if (c == '\r' || c == '\n') c = ' ';
  std::vector<std::string> pieces;
  std::string_view rest(text);
  while (rest.size() > kMaxNotePieceLength) {
    size_t blank = rest.rfind(' ', kMaxNotePieceLength);
    if (blank == std::string_view::npos || blank == 0) {
      pieces.emplace_back(rest.substr(0, kMaxNotePieceLength));
      rest.remove_prefix(kMaxNotePieceLength);
    } else {
      pieces.emplace_back(rest.substr(0, blank));
      rest.remove_prefix(blank + 1);
    }
  }
  pieces.emplace_back(rest);
  return pieces;
}

// What the reader makes of pieces: each command loses the blanks at its
// end, and the pieces are joined.
std::string ReadBack(const std::vector<std::string>& pieces, bool yellow) {
  std::string out;
  for (size_t i = 0; i < pieces.size(); ++i) {
    std::string_view piece = pieces[i];
    while (!piece.empty() && piece.back() == ' ') piece.remove_suffix(1);
    // A text note's empty first piece leaves the text empty for the next.
    if (i > 0 && (yellow || !out.empty())) out += yellow ? kCrLf : " ";
    out += piece;
  }
  return out;
}

std::string Hex(unsigned char b) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  return {'%', kDigits[b >> 4], kDigits[b & 0xF]};
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// One line in the escaped form, cut between characters into pieces of at
// most 350 bytes; each piece but the last ends in "%".
void AppendEscapedPieces(std::string_view line, char open, char close, int codePage,
                         std::vector<std::string>& pieces) {
  // Each character as the commands carry it, kept whole in one piece.
  std::vector<std::string> units;
  for (size_t i = 0; i < line.size();) {
    const size_t length = std::clamp<size_t>(CharacterLength(line, i, codePage), 1, line.size() - i);
    std::string unit;
    for (size_t k = i; k < i + length; ++k) {
      const auto b = static_cast<unsigned char>(line[k]);
      const bool lost = b == '%' || b == static_cast<unsigned char>(open) || b == static_cast<unsigned char>(close) ||
                        b == ';' || b < 0x20 || b == 0x7F;
      unit += lost ? Hex(b) : std::string(1, line[k]);
    }
    units.push_back(std::move(unit));
    i += length;
  }
  // A blank at either end of a piece would be trimmed from its command.
  auto closePiece = [&](std::vector<std::string>& at, bool last) {
    if (!at.empty() && at.front() == " ") at.front() = Hex(' ');
    if (!at.empty() && at.back() == " ") at.back() = Hex(' ');
    std::string piece;
    for (const std::string& u : at) piece += u;
    if (!last) piece += '%';
    pieces.push_back(std::move(piece));
    at.clear();
  };
  std::vector<std::string> current;
  size_t bytes = 0;
  for (std::string& unit : units) {
    if (!current.empty() && bytes + unit.size() > kNotePieceLength) {
      closePiece(current, false);
      bytes = 0;
    }
    bytes += unit.size();
    current.push_back(std::move(unit));
  }
  closePiece(current, true);
}

}  // namespace

NoteTextPieces NoteTextInPieces(std::string_view text, bool yellow, char open, char close, int codePage) {
  NoteTextPieces plain;
  if (yellow) {
    // A yellow note's line each on one line of its own: the reader takes a
    // cut for a line break.
    plain.Pieces = TextLines(text);
    if (std::any_of(plain.Pieces.begin(), plain.Pieces.end(),
                    [](const std::string& line) { return line.size() > kNotePieceLength; }))
      plain.Pieces.clear();
  } else {
    plain.Pieces = TextNotePlainPieces(std::string(text));
  }
  for (std::string& piece : plain.Pieces) piece = PlainPiece(piece, close);
  // An open delimiter, which readers take for a character inside a block,
  // is escaped as well: a block cut over lines would take it for a block's.
  if (!plain.Pieces.empty() && text.find(open) == std::string_view::npos && ReadBack(plain.Pieces, yellow) == text)
    return plain;

  NoteTextPieces escaped;
  escaped.Escaped = true;
  if (yellow) {
    for (size_t from = 0;;) {
      const size_t end = text.find(kCrLf, from);
      AppendEscapedPieces(text.substr(from, end == std::string_view::npos ? end : end - from), open, close, codePage,
                          escaped.Pieces);
      if (end == std::string_view::npos) break;
      from = end + 2;
    }
  } else {
    AppendEscapedPieces(text, open, close, codePage, escaped.Pieces);
  }
  return escaped;
}

std::string UnescapedNoteText(std::string_view joined, bool yellow) {
  const std::string_view joint = yellow ? kCrLf : " ";
  std::string out;
  for (size_t i = 0; i < joined.size(); ++i) {
    const char c = joined[i];
    if (c == '%' && i + 2 < joined.size() && HexValue(joined[i + 1]) >= 0 && HexValue(joined[i + 2]) >= 0) {
      out += static_cast<char>(HexValue(joined[i + 1]) * 16 + HexValue(joined[i + 2]));
      i += 2;
    } else if (c == '%' && joined.substr(i + 1, joint.size()) == joint) {
      i += joint.size();
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace kex
