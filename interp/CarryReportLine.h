#pragma once
// The draw pass over report lines cut down to what one line leaves for the
// next: the state a page walked in order leaves for the page after it, found
// without drawing, so pagination can record every page's start as it lays
// the report out.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "interp/DrawCommand.h"
#include "interp/InterpreterContext.h"

namespace kex {

// Carries lines through the state of the context's layout and surface as
// DrawReportLine leaves it, drawing nothing on most: where no block is open
// and no text run can change that state (no pending link, no angle or bar
// height waiting for a barcode run), only the commands that set it count,
// and of those only the last to set each part is carried out, when the
// state is asked for; other lines are drawn for real on the context's page.
// The context is the caller's to set up aside: its page a surface that
// keeps nothing, nothing shown or run.
class LineCarry {
 public:
  // `styles`: the font styles (bold, italic, underline, strikethrough) are
  // carried too. They begin every page afresh, so only lines carried
  // within a page, to be drawn on from, need them.
  explicit LineCarry(InterpreterContext& ctx, bool styles = false);
  // `line`, trimmed as the page walks read lines, as DrawReportLine draws it.
  void Line(std::string_view line);
  // The first of the lines of `text` (each ended by CR LF), at most `most`,
  // that can be carried without a look at their text runs, as Line carries
  // them; how many were, `whole` telling whether they were all the text
  // holds, `used` how many bytes they take. The text is read many bytes at a time: a line read otherwise (a
  // marker, a heading, a line beginning with a blank or longer than a
  // record, one whose blocks do not take turns or run on past its end, one
  // that would be drawn) and whatever follows it are left to Line.
  size_t Lines(std::string_view text, size_t most, bool& whole, size_t& used);
  // Whether Lines may take lines now: as Line takes lines a block at a
  // time.
  bool Bulk();
  // The context's state as the lines carried so far leave it.
  void Settle();
  // What carrying `line` by Line would set, nothing carried: the parts
  // (kCarried... fields) its blocks set, and those blocks in order appended
  // to `blocks`. False when Line would not read it block by block in the
  // quiet the state is in now (a block waits for the runs after it or is
  // left open).
  bool SetsOf(std::string_view line, uint32_t& fields, std::string& blocks);

 private:
  // The commands of a block that set state, and what they set.
  struct Block {
    std::string text;
    std::vector<PreparedDrawCommand> commands;
    uint32_t fields = 0;
    bool follower = false;  // a command that waits for the runs after it
    uint64_t seen = 0;      // when it was met last, by line and block
    uint64_t line = 0;      // the line it was met in last
  };
  // Lines may be carried a block at a time: nothing waits for a text run,
  // delimiters that differ.
  bool Quiet() const;
  void Draw(std::string_view line);
  // Notes a block of the line being read; false when the line must be
  // drawn: a command waits for the runs after it.
  bool Take(std::string_view block);
  // The blocks of the line noted set what they set.
  void EndLine();
  Block& Known(std::string_view block);
  // Whether a block set by the lines carried is the last to set a part.
  bool Waiting(const Block& b) const;

  InterpreterContext& ctx_;
  const bool styles_;
  std::array<bool, 256> starts_{};  // MayBeginLineStateCommand, and the styles' first letters
  // Reports turn through many fonts, sizes and styles, a block for each:
  // room for as many as a dense report's lines take turns with.
  std::array<Block, 128> known_;
  size_t next_ = 0;
  std::array<Block*, 256> placed_{};  // blocks of known_ by a hash of their text
  uint64_t clock_ = 0;
  uint64_t lines_ = 1;
  // By part of the state: the last block to set it, not yet carried out.
  // The styles come after the kCarried... fields.
  static constexpr int kStyleFields = 4;
  std::array<Block*, kCarriedFieldCount + kStyleFields> setBy_{};
  std::vector<Block*> pending_;  // blocks of the line, to be noted
  std::vector<Block*> waiting_;  // Settle's
  size_t met_ = 0;               // blocks of the line looked up
};

}  // namespace kex
