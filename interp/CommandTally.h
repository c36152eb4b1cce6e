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

class CommandTally {
 public:
  CommandTally(char open, char close) : open_(open), close_(close) {}

  // kCarried... fields some command tallied may set.
  uint32_t Fields() const { return fields_; }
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

 private:
  // What the command of one key or word may set, as LineStateChangeOf
  // tells it, whatever its value.
  struct Change {
    uint32_t fields = 0;
    bool follower = false;
  };
  // `word` upper-cased, with its "=" when it has one.
  static Change ChangeOf(std::string_view word);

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
  std::array<Short, 8> short_;
  std::array<Long, 4> long_;
  size_t nextShort_ = 0, nextLong_ = 0;
  // Past the longest key ("GRAPH_SHOWVALUESFONTCOLOR=") and then some.
  static constexpr size_t kLongest = 40;
};

}  // namespace kex
