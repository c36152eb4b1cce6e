#include "interp/CarryReportLine.h"

#include <algorithm>
#include <cstring>

#include "interp/CommandBlock.h"
#include "interp/DrawReportLine.h"
#include "interp/LineMasks.h"
#include "interp/MeasureReportLine.h"
#include "interp/ReportLineKind.h"
#include "platform/Surface.h"

namespace kex {

namespace {
// The longest line that makes one record.
constexpr size_t kOneRecord = 500;
}  // namespace

namespace {
// The field a font style command sets, after the kCarried... fields; 0
// for another command.
uint32_t StyleFieldOf(std::string_view command) {
  // Cut and looked up as the draw pass does.
  const std::optional<DrawKeyword> keyword = PrepareDrawCommand(command).keyword;
  if (!keyword) return 0;
  switch (*keyword) {
    case DrawKeyword::Bold: return 1u << kCarriedFieldCount;
    case DrawKeyword::Italic: return 1u << (kCarriedFieldCount + 1);
    case DrawKeyword::Underline: return 1u << (kCarriedFieldCount + 2);
    case DrawKeyword::Strikethrough: return 1u << (kCarriedFieldCount + 3);
    default: return 0;
  }
}
}  // namespace

LineCarry::LineCarry(InterpreterContext& ctx, bool styles) : ctx_(ctx), styles_(styles) {
  for (size_t c = 0; c < starts_.size(); ++c) starts_[c] = MayBeginLineStateCommand(static_cast<char>(c));
  if (styles)
    for (const char c : {'B', 'b', 'I', 'i', 'U', 'u', 'S', 's'}) starts_[static_cast<unsigned char>(c)] = true;
}

bool LineCarry::Quiet() const {
  const LayoutState& l = ctx_.Layout;
  return l.LinkPending == 0 && l.Barcode.TextAngle == 0 && l.Barcode.BarHeight == 0 &&
         l.CommandBlockText.empty() && l.OpenDelimiter != l.CloseDelimiter && l.OpenDelimiter != ' ' &&
         l.CloseDelimiter != ' ';
}

bool LineCarry::Bulk() { return Quiet(); }

void LineCarry::Settle() {
  // Each block that set a part last, in the order they were met: every part
  // ends as the last block to set it left it.
  waiting_.clear();
  for (Block* b : setBy_)
    if (b && std::find(waiting_.begin(), waiting_.end(), b) == waiting_.end()) waiting_.push_back(b);
  std::sort(waiting_.begin(), waiting_.end(), [](const Block* x, const Block* y) { return x->seen < y->seen; });
  for (const Block* b : waiting_)
    for (const PreparedDrawCommand& command : b->commands) ApplyDrawCommand(ctx_, command);
  setBy_.fill(nullptr);
}

bool LineCarry::Waiting(const Block& b) const {
  for (Block* s : setBy_)
    if (s == &b) return true;
  return false;
}

void LineCarry::Draw(std::string_view line) {
  Settle();
  std::string& current = ctx_.Layout.CurrentLine;
  if (line.data() != current.data() || line.size() != current.size()) current.assign(line);
  DrawReportLine(ctx_);
}

LineCarry::Block& LineCarry::Known(std::string_view block) {
  // Looked up first where its length and bytes next to its delimiters place it.
  const size_t n = block.size();
  Block*& placed = placed_[(n * 31 + static_cast<unsigned char>(block[1]) * 7 +
                            static_cast<unsigned char>(block[n > 2 ? n - 2 : 0])) % placed_.size()];
  if (placed && placed->text == block) {
    placed->line = lines_;
    return *placed;
  }
  for (Block& b : known_) {
    if (b.text == block) {
      b.line = lines_;
      placed = &b;
      return b;
    }
  }
  // Never one the line being read met, nor one waiting to be carried out.
  Block* slot = &known_[next_++ % known_.size()];
  while ((slot->line == lines_ && !slot->text.empty()) || Waiting(*slot)) slot = &known_[next_++ % known_.size()];
  Block& b = *slot;
  for (Block*& p : placed_)
    if (p == slot) p = nullptr;
  placed = slot;
  b.text.assign(block);
  b.commands.clear();
  b.fields = 0;
  b.follower = false;
  b.seen = 0;
  b.line = lines_;
  const LayoutState& l = ctx_.Layout;
  ForEachBlockCommand(block, l.OpenDelimiter, l.CloseDelimiter, [&](std::string_view command) {
    const LineStateChange change = LineStateChangeOf(command);
    if (change.kind == LineStateChange::Follower) b.follower = true;
    const uint32_t fields = change.fields | (styles_ && change.kind == LineStateChange::None ? StyleFieldOf(command) : 0);
    if (fields == 0) return;
    b.fields |= fields;
    b.commands.push_back(PrepareDrawCommand(command));
  });
  return b;
}

bool LineCarry::Take(std::string_view block) {
  // Only a block one of whose commands begins as a command that sets state does.
  bool may = false;
  for (size_t i = 1; i + 1 < block.size() && !may;) {
    while (i + 1 < block.size() && block[i] == ' ') ++i;
    may = i + 1 < block.size() && starts_[static_cast<unsigned char>(block[i])];
    while (i + 1 < block.size() && block[i] != ';') ++i;
    ++i;
  }
  if (!may) return true;
  // The blocks a line notes stay known while it is read: a line of more is drawn.
  if (++met_ > 12) return false;
  Block& b = Known(block);
  // What comes after it in the line is to be read as drawn, from the
  // line's start.
  if (b.follower) return false;
  if (!b.commands.empty()) pending_.push_back(&b);
  return true;
}

void LineCarry::EndLine() {
  for (Block* b : pending_) {
    b->seen = ++clock_;
    for (uint32_t fields = b->fields; fields != 0; fields &= fields - 1)
      setBy_[static_cast<size_t>(__builtin_ctz(fields))] = b;
  }
  pending_.clear();
  met_ = 0;
  ++lines_;
}

void LineCarry::Line(std::string_view line) {
  switch (ClassifyReportLine(line)) {
    case ReportLineKind::Ordinary:
      break;
    case ReportLineKind::Bracketed:
      // Read as a block holding only the new-line command: nothing to
      // carry unless something waits.
      if (!Quiet()) Draw(line);
      return;
    default:
      return;  // passed over by the draw pass
  }
  if (!Quiet()) {
    Draw(line);
    return;
  }
  const LayoutState& l = ctx_.Layout;
  const char open = l.OpenDelimiter, close = l.CloseDelimiter;
  pending_.clear();
  met_ = 0;
  ++lines_;
  // Each block from an open to the next close (a close outside any block
  // runs an empty one, which does nothing), read as ScanReportLine reads
  // them.
  const size_t n = line.size();
  size_t at = std::string_view::npos;  // where the block being read opened
  for (size_t i = 0; i < n; ++i) {
    if (at == std::string_view::npos) {
      if (line[i] == open) at = i;
      continue;
    }
    if (line[i] != close) continue;
    if (!Take(line.substr(at, i - at + 1))) {
      pending_.clear();
      Draw(line);
      return;
    }
    at = std::string_view::npos;
  }
  EndLine();
  if (at != std::string_view::npos) {
    // Runs on into the next line with the blank the draw pass puts after every line.
    std::string& carried = ctx_.Layout.CommandBlockText;
    carried.assign(line.substr(at));
    carried += ' ';
  }
}

bool LineCarry::SetsOf(std::string_view line, uint32_t& fields, std::string& blocks) {
  fields = 0;
  if (ClassifyReportLine(line) != ReportLineKind::Ordinary) return true;
  if (!Bulk()) return false;
  const LayoutState& l = ctx_.Layout;
  const char open = l.OpenDelimiter, close = l.CloseDelimiter;
  ++lines_;  // the blocks looked up stay known while it is read
  size_t met = 0;
  const char* const end = line.data() + line.size();
  for (const char* at = line.data();;) {
    const char* const opened = static_cast<const char*>(std::memchr(at, open, static_cast<size_t>(end - at)));
    if (!opened) break;
    // Blocks are short: their close is looked for byte by byte.
    const char* closed = opened + 1;
    while (closed < end && *closed != close) ++closed;
    if (closed == end) return false;  // left open
    const std::string_view block(opened, static_cast<size_t>(closed - opened) + 1);
    at = closed + 1;
    // As Take looks: only a block one of whose commands begins as a command
    // that sets state does.
    bool may = false;
    for (size_t k = 1; k + 1 < block.size() && !may;) {
      while (k + 1 < block.size() && block[k] == ' ') ++k;
      may = k + 1 < block.size() && starts_[static_cast<unsigned char>(block[k])];
      while (k + 1 < block.size() && block[k] != ';') ++k;
      ++k;
    }
    // Take draws a line of more.
    if (!may) continue;
    if (++met > 12) return false;
    const Block& b = Known(block);
    if (b.follower) return false;
    fields |= b.fields;
    if (b.fields != 0) blocks.append(block);
  }
  return true;
}

size_t LineCarry::Lines(std::string_view text, size_t most, bool& whole, size_t& used) {
  whole = false;
  used = 0;
  if (most == 0 || !Bulk()) return 0;
  const LayoutState& l = ctx_.Layout;
  const char open = l.OpenDelimiter, close = l.CloseDelimiter;
  if (!CommonDelimiters(open, close)) return 0;
  const char* const data = text.data();
  const size_t size = text.size();
  size_t lines = 0, lineStart = 0;
  pending_.clear();
  met_ = 0;
  ++lines_;
  // A line is read when it begins: one that would not be read as an
  // ordinary line of one record is left to Line.
  auto begins = [&](size_t at) {
    return at >= size || (data[at] != ' ' && data[at] != '[' && data[at] != ':');
  };
  if (!begins(0)) return 0;
  // Bit 63 of the last word: inside a block, a command begins at the next byte.
  uint64_t openCarry = 0, cutCarry = 0;
  size_t lastOpen = std::string_view::npos;  // of the block taken last
  // A few words first: a walk may stop at once. Then more at a time.
  size_t batch = 2;
  BlockMasks masks[64];
  for (size_t base = 0; base < size; base += 64 * batch, batch = std::min<size_t>(2 * batch, 64)) {
    const size_t bytes = std::min(64 * batch, size - base);
    const size_t full = bytes / 64, rest = bytes % 64;
    MaskBlocks(data + base, full, open, close, open, masks);
    if (rest != 0) {
      char tail[64] = {};
      std::memcpy(tail, data + base + 64 * full, rest);
      MaskBlocks(tail, 1, open, close, open, masks + full);
    }
    for (size_t k = 0; k < full + (rest != 0); ++k) {
      const BlockMasks& m = masks[k];
      // Where the delimiters take turns and no line ends inside a block,
      // each block's bits are its close less its open. Else the line is
      // left to Line.
      const uint64_t o = m.opens, c = m.closes;
      const uint64_t inside = c - o - openCarry;
      if ((inside ^ (inside << 1 | openCarry)) != (o | c) || (o & ~inside) != 0 || (c & inside) != 0 ||
          ((m.lfs | m.crs) & inside) != 0)
        return lines;
      const uint64_t cuts = o | m.semicolons;
      // The commands that begin with a letter or a blank: only such a one sets state.
      const uint64_t commands = ((cuts << 1) | cutCarry) & inside & ~o & (m.letters | m.blanks);
      openCarry = inside >> 63;
      cutCarry = cuts >> 63;
      uint64_t events = commands | m.lfs | m.crs;
      if (k == full) events &= ~uint64_t{0} >> (64 - rest);
      for (; events != 0; events &= events - 1) {
        const size_t at = base + 64 * k + static_cast<size_t>(__builtin_ctzll(events));
        const char ch = data[at];
        if (ch == '\n') {
          // A line of more than one record.
          if (at - lineStart > kOneRecord + 1 || (at - lineStart == kOneRecord + 1 && data[at - 1] != '\r'))
            return lines;
          EndLine();
          lineStart = at + 1;
          used = lineStart;
          ++lines;
          if (lineStart == size) whole = true;
          if (lines == most || !begins(lineStart)) return lines;
        } else if (ch == '\r') {
          if (at + 1 >= size || data[at + 1] != '\n') return lines;
        } else if (ch == ' ' || starts_[static_cast<unsigned char>(ch)]) {
          size_t from = at;
          while (data[from] != open) --from;
          if (from == lastOpen) continue;
          size_t end = at;
          while (end < size && data[end] != close) ++end;
          if (end == size) return lines;
          lastOpen = from;
          if (!Take(text.substr(from, end - from + 1))) return lines;
        }
      }
    }
  }
  return lines;
}

}  // namespace kex
