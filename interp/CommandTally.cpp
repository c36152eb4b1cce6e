#include "interp/CommandTally.h"

#include <array>
#include <cstring>

#include "interp/DrawCommand.h"

namespace kex {

namespace {
bool Letter(char c) { return static_cast<unsigned char>((c | 0x20) - 'a') < 26; }
unsigned char Up(char c) { return static_cast<unsigned char>(Letter(c) ? c & ~0x20 : c); }

// What a command may set by its first two bytes, upper-cased (the second
// the "=" of a key of one letter): what every key and word so begun may
// set, or kLookCloser where they differ or one of them is a Follower.
// Commands begin with a letter: a row of 256 for each, a table every
// program that reads a report makes at its start.
constexpr uint32_t kLookCloser = 1u << 31, kTold = 1u << 30;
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
      const uint32_t what = change.kind == LineStateChange::Follower ? kLookCloser : change.fields | kTold;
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
  return {change.fields, change.kind == LineStateChange::Follower};
}

void CommandTally::Command(const char* command, const char* end) {
  // Mostly the first two bytes tell.
  const uint32_t first = ByFirstBytes()[FirstBytesAt(Up(command[0]), command + 1 < end ? Up(command[1]) : 0)];
  if (!(first & kLookCloser)) {
    fields_ |= first & ~kTold;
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
