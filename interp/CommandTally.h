#pragma once
// What the commands of many report lines may set of the state a line leaves
// for the lines and pages after it (LineStateChange), told from each
// command's key or word alone, its value unread: a walk that wants the
// state a page leaves then needs to read only the lines that set what the
// report's lines may set at all.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kex {

// Whether a command of `name` (its key without "=", or its word, in either
// case) may draw below the cell of its line's text: a picture, box, circle,
// line, chart or place of its own, a bar height, an angle, an upright
// barcode.
bool MayReachBelowItsLine(std::string_view name);
// Whether `command` moves to another line: "\N", "\NP" or "\P", in either
// case, blanks around.
bool IsLineMove(std::string_view command);
// Whether the rest of `line` from byte `at`, right after a move to another
// line, draws nothing: blocks of moves, spacings and sizes alone.
bool DrawsNothingAfterMove(std::string_view line, size_t at, char open, char close);

class CommandTally {
 public:
  CommandTally(char open, char close) : open_(open), close_(close) {}

  // kCarried... fields some command tallied may set.
  uint32_t Fields() const { return fields_; }
  // The largest font size a command tallied sets (0: none sets one).
  double MostSize() const { return size_ > smallSize_ ? size_ : smallSize_; }
  // Some command tallied may draw below the cell of its line's text
  // (MayReachBelowItsLine), or moves to another line with something drawn
  // after it on its line.
  bool Reaches() const { return reaches_; }
  // Some command's effect is read by the runs after it (a Follower), or
  // the lines could not be read block by block (a command begun by a blank,
  // delimiters that do not take turns, a block running over a line's end):
  // what a line leaves cannot be told from its own commands.
  bool Irregular() const { return irregular_; }

  // Every command of one line, read as the draw pass reads one-byte text.
  void Line(std::string_view line);
  // The command beginning at `command`, a letter, ending before the ";",
  // close or line end that ends it, or before `end`.
  void Command(const char* command, const char* end);
  void Add(uint32_t fields) { fields_ |= fields; }
  void SetIrregular() { irregular_ = true; }
  // The size command "S=" at `command`, its value ending before the ";",
  // close or line end that ends it, or before `end`.
  void Size(const char* command, const char* end) {
    // Mostly one or two digits, "S=9", told here: a line sets many.
    const char* const d = command + 2;
    if (end - d > 2 && Digit(d[0])) {
      const bool two = Digit(d[1]);
      if (const char after = d[two ? 2 : 1]; after == close_ || after == ';') {
        const int size = two ? (d[0] - '0') * 10 + (d[1] - '0') : d[0] - '0';
        if (size > smallSize_) smallSize_ = size;
        return;
      }
    }
    SizeRead(command, end);
  }
  // The command at byte `at` of `line` begins with "\": a move to another
  // line with something drawn after it reaches below.
  void Backslash(std::string_view line, size_t at);

 private:
  // What the command of one key or word may set, as LineStateChangeOf
  // tells it, whatever its value.
  struct Change {
    uint32_t fields = 0;
    bool follower = false;
    bool reaches = false;  // MayReachBelowItsLine
  };
  // `word` upper-cased, with its "=" when it has one.
  static Change ChangeOf(std::string_view word);
  static bool Digit(char c) { return static_cast<unsigned char>(c - '0') < 10; }
  // Size, of any other value.
  void SizeRead(const char* command, const char* end);

  // The keys and words met last, with what they may set: reports repeat a
  // few, most of them short. A short one is its bytes in a word, low first.
  struct Short {
    uint64_t word = 0;
    size_t length = 0;  // 0: none
    Change change;
  };
  struct Long {
    std::string word;
    Change change;
  };

  char open_, close_;
  uint32_t fields_ = 0;
  bool irregular_ = false;
  double size_ = 0;
  int smallSize_ = 0;  // the largest of one or two digits
  bool reaches_ = false;
  std::array<Short, 8> short_;
  std::array<Long, 4> long_;
  size_t nextShort_ = 0, nextLong_ = 0;
  // Past the longest key ("GRAPH_SHOWVALUESFONTCOLOR=") and then some.
  static constexpr size_t kLongest = 40;
};

}  // namespace kex
