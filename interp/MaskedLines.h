#pragma once
// The lines of a text told apart as TakeLfLines tells them, the masks of
// their bytes made in the same pass: a line's LineMasks are cut out of its
// blocks' rather than made again from its bytes, and most lines are told
// plain new lines (IsPlainNewLine) from the blocks' masks alone.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>

#include "common/TextFile.h"
#include "interp/CommandTally.h"
#include "interp/DrawCommand.h"
#include "interp/LineMasks.h"

namespace kex {

// The block masks of a text, made a few kilobytes at a time as a walk
// goes forwards; the last few blocks stay for a line begun in them.
class MaskedText {
 public:
  MaskedText(std::string_view text, char open, char close, char mark)
      : text_(text), openByte_(open), closeByte_(close), mark_(mark), common_(CommonDelimiters(open, close)) {}
  MaskedText(const MaskedText&) = delete;
  MaskedText& operator=(const MaskedText&) = delete;

  // The masks of bytes i..i+63 (i a multiple of 64, the bytes in the text);
  // asked in order.
  const BlockMasks& Block(size_t i) {
    const size_t j = i / 64;
    if (j >= end_) Make(j);
    asked_ = j;
    return held_[kKept + j - first_];
  }
  // The delimiters its masks are made under.
  bool Under(char open, char close) const { return open == openByte_ && close == closeByte_; }
  // The commands of the lines taken go to `tally` (under the mark "="
  // only): those of each batch made once the next is asked for, those of
  // the last, up to byte `taken`, by TallyTaken.
  void TallyInto(CommandTally* tally) { tally_ = tally; }
  void TallyTaken(size_t taken) {
    if (tally_) Tally(std::min(asked_ + 1, taken / 64 + 1), taken);
  }
  // The LineMasks of `line`, bytes of the text of at most 64 × kCommonWords;
  // false when its blocks are not held.
  bool Cut(std::string_view line, LineMasks& m) const {
    size_t from = 0;
    if (!Holds(line, from)) return false;
    CutLineMasks(held_ + kKept - (first_ - from), static_cast<size_t>(line.data() - text_.data()) - from * 64,
                 line.size(), m);
    return true;
  }
  // True when `line`, a whole line of the text, is a plain new line
  // (IsPlainNewLine) by its blocks' masks: a common line whose delimiters
  // take turns and of whose commands only one, a lone new line, may begin
  // a layout word. False when that is not known so.
  bool PlainNewLine(std::string_view line) const {
    return PlainNewLine(line, [](std::string_view) { return false; });
  }
  // PlainNewLine, where a command whose first two bytes may begin a layout
  // word (a letter or "\" and then a letter) is passed over when `passes`
  // says of the line's text from it on that no layout word begins there.
  // Font keys of two letters ("ST=") then leave a line plain.
  template <class Passes>
  bool PlainNewLine(std::string_view line, Passes&& passes) const {
    if (!common_ || !CommonLine(line)) return false;
    // Its blocks held and read from a line's beginning on, outside any
    // block; the line's end, read with it, must stand outside one too.
    const char* const p = line.data();
    const size_t at = static_cast<size_t>(p - text_.data()), last = at + line.size();
    if (at / 64 + kept_ < first_ || last / 64 >= end_ || (at != 0 && p[-1] != '\n') ||
        (p[line.size()] != '\r' && p[line.size()] != '\n'))
      return false;
    const Commands* c = commands_ + kKept + at / 64 - first_;
    const Commands* const end = commands_ + kKept + last / 64 - first_;
    uint64_t bytes = ~uint64_t{0} << (at % 64);
    bool newLine = false;
    for (;; ++c, bytes = ~uint64_t{0}) {
      if (c == end) bytes &= ~uint64_t{0} >> (63 - last % 64);
      const uint64_t newLines = c->newLines & bytes;
      if ((newLines & (newLines - 1)) != 0) return false;
      if (const uint64_t others = c->others & bytes; others != 0 && !OthersPass(c, others, line, passes))
        return false;
      if (newLines != 0) {
        if (newLine) return false;
        newLine = true;
      }
      if (c == end) return newLine;
    }
  }

 private:
  struct Commands;
  // Whether every command of `others`, bits of the block of `c`, is one
  // begun by a letter that `passes` lets by in `line`.
  template <class Passes>
  bool OthersPass(const Commands* c, uint64_t others, std::string_view line, Passes& passes) const {
    // A block read again from the next line: its bits tell no commands.
    if (c->unread == ~uint64_t{0}) return false;
    const char* const block = text_.data() + 64 * (first_ + static_cast<size_t>(c - commands_) - kKept);
    for (; others != 0; others &= others - 1) {
      const char* const command = block + __builtin_ctzll(others);
      if (*command == ' ') return false;
      const size_t at = static_cast<size_t>(command - line.data());
      if (at + 1 < line.size() && !passes(line.substr(at))) return false;
    }
    return true;
  }

  static constexpr size_t kMade = 64;  // blocks made at once at most: 4 KB of text
  static constexpr size_t kKept = 4;   // blocks before them kept: most lines begin in them; others are masked alone

  // What the commands of a block are, read on from the blocks before.
  struct Commands {
    uint64_t newLines;  // the "\" of a lone new line block
    // Commands that may begin a layout word or begin with blanks; every
    // byte where the delimiters do not take turns or a line ends inside a
    // block.
    uint64_t others;
    // For a CommandTally, under the mark "=": the sizes and fonts ("S=",
    // "F="), and the other commands begun by a letter or a blank; every
    // byte of unread where others has them all; the commands begun by a
    // "\".
    uint64_t sizes, fonts, unread, backslashes;
  };

  bool Holds(std::string_view line, size_t& from) const {
    const size_t at = static_cast<size_t>(line.data() - text_.data());
    from = first_ - kept_;
    return !line.empty() && line.size() <= 64 * kCommonWords && at / 64 >= from &&
           (at + line.size() - 1) / 64 < end_;
  }

  // The commands of the blocks made up to block `end` (not included) not
  // told yet, and of no byte from byte `before` on, go to the tally.
  void Tally(size_t end, size_t before = SIZE_MAX) {
    const char* const stop = text_.data() + text_.size();
    uint64_t sizes = 0, fonts = 0;
    for (size_t j = std::max(tallied_, first_); j < std::min(end, end_); ++j) {
      const Commands& c = commands_[kKept + j - first_];
      const uint64_t bytes = before / 64 > j ? ~uint64_t{0} : before / 64 < j ? 0 : (uint64_t{1} << (before % 64)) - 1;
      sizes |= c.sizes & bytes;
      fonts |= c.fonts & bytes;
      for (uint64_t s = c.sizes & bytes; s != 0; s &= s - 1)
        tally_->Size(text_.data() + 64 * j + __builtin_ctzll(s), stop);
      for (uint64_t b = c.backslashes & bytes; b != 0; b &= b - 1)
        tally_->Backslash(text_, 64 * j + static_cast<size_t>(__builtin_ctzll(b)));
      if ((c.unread & bytes) == 0) continue;
      if (c.unread == ~uint64_t{0}) {
        tally_->SetIrregular();
        continue;
      }
      for (uint64_t u = c.unread & bytes; u != 0; u &= u - 1) {
        const char* const command = text_.data() + 64 * j + __builtin_ctzll(u);
        if (*command == ' ') tally_->SetIrregular();
        else tally_->Command(command, stop);
      }
    }
    tally_->Add((sizes != 0 ? kCarriedFontSize : 0) | (fonts != 0 ? kCarriedFontName : 0));
    tallied_ = std::max(tallied_, end);
  }

  void Make(size_t j) {
    // Every block made before was asked for: what they hold is told.
    if (tally_) Tally(end_);
    // The last blocks made stay before the new ones.
    kept_ = j == end_ ? std::min(kKept, end_ - first_) : 0;
    const size_t made = end_ - first_;
    std::memmove(held_ + kKept - kept_, held_ + kKept + made - kept_, kept_ * sizeof(BlockMasks));
    std::memmove(commands_ + kKept - kept_, commands_ + kKept + made - kept_, kept_ * sizeof(Commands));
    if (j != end_) read_ = {};
    first_ = j;
    const size_t blocks = text_.size() / 64;
    // A few blocks first: many walks end within a line or two. Then more at
    // a time, for less work each.
    end_ = std::min(j + batch_, blocks);
    batch_ = std::min(2 * batch_, kMade);
    // One block more, where there is one, for the bytes after the last.
    const size_t ahead = std::min(end_ + 1, blocks) - j;
    MaskBlocks(text_.data() + 64 * j, ahead, openByte_, closeByte_, mark_, held_ + kKept);
    // After the text's last block, none.
    if (ahead == end_ - j) held_[kKept + ahead] = BlockMasks{};
    // The state in registers through the blocks: the stores of their
    // commands may not be seen to leave a member be.
    ReadState state = read_;
    for (size_t k = 0; k < end_ - j; ++k) commands_[kKept + k] = Read(held_[kKept + k], held_[kKept + k + 1], state);
    read_ = state;
  }

  // What Read carries from block to block.
  struct ReadState {
    uint64_t open, cut, openTop;
  };
  // The commands of block `b`, `next` the block after it, as CommandStarts
  // reads them, its state `s` carried over from block to block.
  static Commands Read(const BlockMasks& b, const BlockMasks& next, ReadState& s) {
    const uint64_t o = b.opens, c = b.closes, openBefore = o << 1 | s.openTop;
    s.openTop = o >> 63;
    const uint64_t inside = c - o - s.open;
    if ((inside ^ (inside << 1 | s.open)) != (o | c) || (o & ~inside) != 0 || (c & inside) != 0 ||
        ((b.lfs | b.crs) & inside) != 0) {
      // Read again from the next line's beginning, outside any block.
      s.open = s.cut = 0;
      return {0, ~uint64_t{0}, 0, 0, ~uint64_t{0}, 0};
    }
    s.open = inside >> 63;
    const uint64_t cuts = o | b.semicolons;
    const uint64_t begun = ((cuts << 1) | s.cut) & inside & ~o;
    const uint64_t commands = begun & b.words;
    s.cut = cuts >> 63;
    // Bit i: byte i + 1 is an "=".
    const uint64_t markAfter = b.marks >> 1 | next.marks << 63;
    const uint64_t keyed = begun & b.letters & markAfter;  // a key of one letter
    const uint64_t sizes = keyed & b.esses, fonts = keyed & b.effs;
    // Bit i: byte i + 1 is a letter, an "N"; byte i + 2 a close.
    const uint64_t letterAfter = b.letters >> 1 | next.letters << 63;
    const uint64_t enAfter = b.ens >> 1 | next.ens << 63;
    const uint64_t closeTwoAfter = c >> 2 | next.closes << 62;
    const uint64_t newLines = commands & b.backslashes & enAfter & closeTwoAfter & openBefore;
    // A command of neither: its word begins with no letter before a letter, never a layout word's.
    const uint64_t others = commands & (b.blanks | letterAfter) & ~newLines;
    // Keys of one letter set nothing carried but the size and the font.
    const uint64_t unread = begun & (b.letters | b.blanks) & ~keyed;
    return {newLines, others, sizes, fonts, unread, begun & b.backslashes};
  }

  std::string_view text_;
  char openByte_, closeByte_, mark_;
  bool common_;
  size_t first_ = 0, end_ = 0;  // the blocks made last
  size_t batch_ = 8;            // blocks the next Make makes
  size_t kept_ = 0;             // blocks held before them
  ReadState read_{};
  CommandTally* tally_ = nullptr;
  size_t asked_ = 0;    // the block asked for last
  size_t tallied_ = 0;  // blocks before it are told to the tally
  BlockMasks held_[kKept + kMade + 1];
  Commands commands_[kKept + kMade];
};

// TakeLfLines<Mark> of `text` whose `line(begin, end, masked)` may cut the
// LineMasks of a line (or part of one) out of `masked` under the
// delimiters `open` and `close`. With AfterLetters, `mark` hears only of
// the Mark bytes that follow two ASCII letters.
// With a `tally` (Mark "="), the commands of every line taken, and of the
// bytes of the last block read past them, go to it.
template <char Mark, bool AfterLetters = false, class Line, class OnMark>
size_t TakeMaskedLfLines(std::string_view text, char open, char close, Line&& line, OnMark&& mark,
                         CommandTally* tally = nullptr) {
  MaskedText masked(text, open, close, Mark);
  if (Mark == '=') masked.TallyInto(tally);
  uint64_t lettersBefore = 0;  // of the block before
  // The bytes of whole blocks: a line past them is told to the tally alone.
  const size_t whole = text.size() / 64 * 64;
  const size_t taken = TakeLfLinesOfBlocks<Mark>(
      text,
      [&](size_t i, uint64_t& lf, uint64_t& cr, uint64_t& mk) {
        const BlockMasks& b = masked.Block(i);
        lf = b.lfs;
        cr = b.crs;
        mk = b.marks;
        if (AfterLetters) {
          mk &= (b.letters << 1 | lettersBefore >> 63) & (b.letters << 2 | lettersBefore >> 62);
          lettersBefore = b.letters;
        }
      },
      [&](const char* b, const char* e) {
        // A line the whole blocks do not hold, past the last of them.
        if (Mark == '=' && tally && static_cast<size_t>(e - text.data()) > whole)
          tally->Line(std::string_view(b, static_cast<size_t>(e - b)));
        return line(b, e, static_cast<const MaskedText&>(masked));
      },
      [&](const char* at) {
        // The bytes after the last whole block are not masked.
        auto letter = [](char c) { return static_cast<unsigned char>((c | 0x20) - 'a') < 26; };
        if (AfterLetters && (at - text.data() < 2 || !letter(at[-1]) || !letter(at[-2]))) return true;
        return mark(at);
      });
  masked.TallyTaken(taken);
  return taken;
}

}  // namespace kex
