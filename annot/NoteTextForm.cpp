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
std::vector<std::string> TextNotePlainPieces(std::string text, size_t longest) {
  for (char& c : text)
    if (c == '\r' || c == '\n') c = ' ';
  std::vector<std::string> pieces;
  std::string_view rest(text);
  while (rest.size() > longest) {
    size_t blank = rest.rfind(' ', longest);
    if (blank == std::string_view::npos || blank == 0) {
      pieces.emplace_back(rest.substr(0, longest));
      rest.remove_prefix(longest);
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

// A digit of the escaped form as written: hexadecimal letters in the case
// that is neither delimiter, upper where both cases would do.
char DigitWritten(const NoteEscape& escape, int value, char open, char close) {
  const char d = escape.Digits[static_cast<size_t>(value)];
  if (!escape.Hexadecimal() || d < 'A' || (d != close && d != open)) return d;
  const char lower = static_cast<char>(d + 32);
  return lower == close ? d : lower;
}

std::string Escaped(const NoteEscape& escape, unsigned char b, char open, char close) {
  return {escape.Sign, DigitWritten(escape, b >> 4, open, close), DigitWritten(escape, b & 0xF, open, close)};
}

int DigitValue(const NoteEscape& escape, char c) {
  if (escape.Hexadecimal() && c >= 'a' && c <= 'f') c = static_cast<char>(c - 32);
  const size_t at = escape.Digits.find(c);
  return at == std::string::npos ? -1 : static_cast<int>(at);
}

// Whether an escape may stand in a note's command: it holds neither
// delimiter, nor what ends a field or a command.
bool MayStand(char c, char open, char close) {
  return c != open && c != close && c != ';' && c != ',' && c != '=' && c != ' ' && c > 0x20 && c < 0x7F;
}

// The form whose sign and digits are neither delimiter: "%" and
// hexadecimal digits wherever they are, else the first of others.
NoteEscape EscapeFor(char open, char close) {
  NoteEscape escape;
  const bool hexadecimal = escape.Sign != close && !(close >= '0' && close <= '9');
  if (hexadecimal) return escape;
  static constexpr std::string_view kSigns = "%#~^!*@&?_", kDigits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  for (char sign : kSigns)
    if (MayStand(sign, open, close)) {
      escape.Sign = sign;
      break;
    }
  escape.Digits.clear();
  for (char d : kDigits)
    if (escape.Digits.size() < 16 && d != escape.Sign && MayStand(d, open, close)) escape.Digits += d;
  return escape;
}

// One line in the escaped form, cut between characters into pieces of at
// most 350 bytes; each piece but the last ends in the escape's sign.
void AppendEscapedPieces(std::string_view line, const NoteEscape& escape, char open, char close, int codePage,
                         std::vector<std::string>& pieces) {
  auto hex = [&](unsigned char b) { return Escaped(escape, b, open, close); };
  // Each character as the commands carry it, kept whole in one piece.
  std::vector<std::string> units;
  for (size_t i = 0; i < line.size();) {
    const size_t length = std::clamp<size_t>(CharacterLength(line, i, codePage), 1, line.size() - i);
    std::string unit;
    for (size_t k = i; k < i + length; ++k) {
      const auto b = static_cast<unsigned char>(line[k]);
      const bool lost = b == static_cast<unsigned char>(escape.Sign) || b == static_cast<unsigned char>(open) ||
                        b == static_cast<unsigned char>(close) || b == ';' || b < 0x20 || b == 0x7F;
      unit += lost ? hex(b) : std::string(1, line[k]);
    }
    units.push_back(std::move(unit));
    i += length;
  }
  // A blank at either end of a piece would be trimmed from its command.
  auto closePiece = [&](std::vector<std::string>& at, bool last) {
    if (!at.empty() && at.front() == " ") at.front() = hex(' ');
    if (!at.empty() && at.back() == " ") at.back() = hex(' ');
    std::string piece;
    for (const std::string& u : at) piece += u;
    if (!last) piece += escape.Sign;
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

std::optional<NoteEscape> NoteEscapeOfField(std::string_view field) {
  if (field == kEscapedNoteText) return NoteEscape{};
  constexpr size_t kNamed = 17;  // the sign and sixteen digits
  if (field.size() != kNamed) return std::nullopt;
  NoteEscape escape;
  escape.Sign = field[0];
  escape.Digits = std::string(field.substr(1));
  return escape;
}

NoteTextPieces NoteTextInPieces(std::string_view text, bool yellow, char open, char close, int codePage,
                                size_t longest) {
  NoteTextPieces plain;
  if (yellow) {
    // A yellow note's line each on one line of its own: the reader takes a
    // cut for a line break.
    plain.Pieces = TextLines(text);
    if (std::any_of(plain.Pieces.begin(), plain.Pieces.end(),
                    [](const std::string& line) { return line.size() > kNotePieceLength; }))
      plain.Pieces.clear();
  } else {
    plain.Pieces = TextNotePlainPieces(std::string(text), longest);
  }
  for (std::string& piece : plain.Pieces) piece = PlainPiece(piece, close);
  // An open delimiter, which readers take for a character inside a block,
  // is escaped as well: a block cut over lines would take it for a block's.
  if (!plain.Pieces.empty() && text.find(open) == std::string_view::npos && ReadBack(plain.Pieces, yellow) == text)
    return plain;

  NoteTextPieces escaped;
  escaped.Escaped = true;
  escaped.Escape = EscapeFor(open, close);
  if (yellow) {
    for (size_t from = 0;;) {
      const size_t end = text.find(kCrLf, from);
      AppendEscapedPieces(text.substr(from, end == std::string_view::npos ? end : end - from), escaped.Escape, open,
                          close, codePage, escaped.Pieces);
      if (end == std::string_view::npos) break;
      from = end + 2;
    }
  } else {
    AppendEscapedPieces(text, escaped.Escape, open, close, codePage, escaped.Pieces);
  }
  return escaped;
}

std::string UnescapedNoteText(std::string_view joined, bool yellow, const NoteEscape& escape) {
  const std::string_view joint = yellow ? kCrLf : " ";
  const char sign = escape.Sign;
  auto digit = [&](size_t i) { return DigitValue(escape, joined[i]); };
  std::string out;
  for (size_t i = 0; i < joined.size(); ++i) {
    const char c = joined[i];
    if (c == sign && i + 2 < joined.size() && digit(i + 1) >= 0 && digit(i + 2) >= 0) {
      out += static_cast<char>(digit(i + 1) * 16 + digit(i + 2));
      i += 2;
    } else if (c == sign && joined.substr(i + 1, joint.size()) == joint) {
      i += joint.size();
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace kex
