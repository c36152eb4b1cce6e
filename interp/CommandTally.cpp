#include "interp/CommandTally.h"

#include <array>
#include <cstring>

#include "common/Numbers.h"
#include "interp/DrawCommand.h"
#include "interp/ReportLineKind.h"

namespace kex {

bool MayReachBelowItsLine(std::string_view name) {
  static constexpr std::string_view kTall[] = {"PIC",  "BOX",    "BOXF",       "CIRCLE",    "CIRC", "ANYLINE",
                                               "XYLINE", "XY",   "BUILDGRAPH", "BARHEIGHT", "ANG"};
  for (const std::string_view tall : kTall)
    if (EqualsUpper(name, tall)) return true;
  return StartsWithUpper(name, "VERT");
}

bool IsLineMove(std::string_view command) {
  const std::string_view c = TrimmedView(command);
  return EqualsUpper(c, "\\N") || EqualsUpper(c, "\\NP") || EqualsUpper(c, "\\P");
}

bool DrawsNothingAfterMove(std::string_view line, size_t at, char open, char close) {
  auto lineEnd = [](char c) { return c == '\n' || c == '\r'; };
  bool inBlock = true;
  for (size_t i = at; i < line.size() && !lineEnd(line[i]); ++i) {
    const char c = line[i];
    if (c == ' ') continue;
    if (!inBlock) {
      if (c != open) return false;  // text below the line's top
      inBlock = true;
      continue;
    }
    if (c == close) {
      inBlock = false;
      continue;
    }
    if (c == ';') continue;
    // A command of a block: a move, a spacing or a size alone.
    size_t end = i;
    while (end < line.size() && line[end] != ';' && line[end] != close && !lineEnd(line[end])) ++end;
    const std::string_view command = line.substr(i, end - i);
    if (!IsLineMove(command) && !StartsWithUpper(command, "SPACING=") && !StartsWithUpper(command, "S=")) return false;
    i = end - 1;
  }
  return true;
}

namespace {
bool Letter(char c) { return static_cast<unsigned char>((c | 0x20) - 'a') < 26; }
unsigned char Up(char c) { return static_cast<unsigned char>(Letter(c) ? c & ~0x20 : c); }

// What a command may set by its first two bytes, upper-cased (the second
// the "=" of a key of one letter): what every key and word so begun may
// set, or kLookCloser where they differ or one of them is a Follower.
// Commands begin with a letter: a row of 256 for each, a table every
// program that reads a report makes at its start.
constexpr uint32_t kLookCloser = 1u << 31, kTold = 1u << 30, kReaches = 1u << 29;
using FirstBytes = std::array<uint32_t, 26 * 256>;
unsigned FirstBytesAt(unsigned char first, unsigned char second) { return (first - 'A') << 8 | second; }
const FirstBytes& ByFirstBytes() {
  static const FirstBytes table = [] {
    FirstBytes t{};
    auto tell = [&](unsigned at, uint32_t what) {
      if ((t[at] & kTold) != 0 && t[at] != what) what = kLookCloser;
      if ((t[at] & kLookCloser) == 0) t[at] = what;
    };
    ForEachCommandWord([&](std::string_view word, const LineStateChange& change) {
      // Words begun otherwise are never a command's.
      if (word[0] < 'A' || word[0] > 'Z') return;
      const std::string_view name = word.back() == '=' ? word.substr(0, word.size() - 1) : word;
      const uint32_t what = change.kind == LineStateChange::Follower
                                ? kLookCloser
                                : change.fields | kTold | (MayReachBelowItsLine(name) ? kReaches : 0);
      const auto first = static_cast<unsigned char>(word[0]);
      if (word.size() > 1) return tell(FirstBytesAt(first, static_cast<unsigned char>(word[1])), what);
      // A word of one byte: followed by whatever ends a command.
      for (unsigned second = 0; second < 256; ++second)
        if (!Letter(static_cast<char>(second)) && (second < '0' || second > '9') && second != '=')
          tell(FirstBytesAt(first, static_cast<unsigned char>(second)), what);
    });
    return t;
  }();
  return table;
}
}  // namespace

CommandTally::Change CommandTally::ChangeOf(std::string_view word) {
  // The key alone: what it may set, whatever the value after it.
  std::string command(word);
  if (!command.empty() && command.back() == '=') command += '1';
  const LineStateChange change = MostLineStateChangeOf(command);
  const std::string_view name = !word.empty() && word.back() == '=' ? word.substr(0, word.size() - 1) : word;
  return {change.fields, change.kind == LineStateChange::Follower, MayReachBelowItsLine(name)};
}

void CommandTally::Command(const char* command, const char* end) {
  // Mostly the first two bytes tell.
  const uint32_t first = ByFirstBytes()[FirstBytesAt(Up(command[0]), command + 1 < end ? Up(command[1]) : 0)];
  if (!(first & kLookCloser)) {
    fields_ |= first & ~(kTold | kReaches);
    if (first & kReaches) reaches_ = true;
    if (Up(command[0]) == 'S' && command + 1 < end && command[1] == '=') Size(command, end);
    return;
  }
  // Its key with its "=", or its word, upper-cased. Longer than any key or
  // word there is, it is none.
  char upper[kLongest];
  size_t n = 0;
  for (const char* c = command; c < end; ++c) {
    const char ch = *c;
    if (ch == ';' || ch == close_ || ch == '\r' || ch == '\n') break;
    // A blank inside or after it may be read otherwise than as it stands.
    if (ch == ' ' || ch == open_) {
      irregular_ = true;
      return;
    }
    if (n == kLongest) return;
    upper[n++] = Letter(ch) ? static_cast<char>(ch & ~0x20) : ch;
    if (ch == '=') break;
  }
  const std::string_view key(upper, n);
  const Change* change = nullptr;
  if (n <= 8) {
    uint64_t word = 0;
    std::memcpy(&word, upper, n);
    for (const Short& k : short_)
      if (k.word == word && k.length == n) change = &k.change;
    if (!change) {
      Short& k = short_[nextShort_++ % short_.size()];
      k.word = word;
      k.length = n;
      k.change = ChangeOf(key);
      change = &k.change;
    }
  } else {
    for (const Long& k : long_)
      if (k.word == key) change = &k.change;
    if (!change) {
      Long& k = long_[nextLong_++ % long_.size()];
      k.word.assign(key);
      k.change = ChangeOf(key);
      change = &k.change;
    }
  }
  fields_ |= change->fields;
  if (change->follower) irregular_ = true;
  if (change->reaches) reaches_ = true;
}

void CommandTally::SizeRead(const char* command, const char* end) {
  const char* e = command + 2;
  while (e < end && *e != ';' && *e != close_ && *e != '\r' && *e != '\n') ++e;
  const std::string_view value(command + 2, static_cast<size_t>(e - command - 2));
  const double size = NumberFromText(value.substr(0, value.find('=')));
  if (size > 0 && size <= kMaxFontSize && size > size_) size_ = size;
}

void CommandTally::Backslash(std::string_view line, size_t at) {
  if (reaches_) return;
  // Mostly a line's last block: "\N" and its end.
  if (at + 2 < line.size() && (line[at + 1] | 0x20) == 'n' && line[at + 2] == close_ &&
      (at + 3 == line.size() || line[at + 3] == '\r' || line[at + 3] == '\n'))
    return;
  size_t end = at;
  while (end < line.size() && line[end] != ';' && line[end] != close_ && line[end] != '\r' && line[end] != '\n') ++end;
  if (IsLineMove(line.substr(at, end - at)) && !DrawsNothingAfterMove(line, end, open_, close_)) reaches_ = true;
}

void CommandTally::Line(std::string_view line) {
  const char* p = line.data();
  const char* const end = p + line.size();
  while (p < end) {
    const void* found = std::memchr(p, open_, static_cast<size_t>(end - p));
    if (!found) return;
    // Each command of the block, to its close.
    const char* c = static_cast<const char*>(found) + 1;
    while (true) {
      if (c == end) {
        irregular_ = true;  // left open at the line's end
        return;
      }
      if (*c == ' ') {
        irregular_ = true;
        return;
      }
      if (Letter(*c)) Command(c, end);
      else if (*c == '\\') Backslash(line, static_cast<size_t>(c - line.data()));
      while (c < end && *c != ';' && *c != close_ && *c != open_) ++c;
      if (c == end || *c == open_) {
        irregular_ = true;
        return;
      }
      if (*c++ == close_) break;
    }
    p = c;
  }
}

}  // namespace kex
