// Marks among blocks a report carries from one line into the next: where
// the passes read a mark, and what the copy keeps of such a line.
#include "annot/CarriedBlocks.h"

#include <string>

#include "annot/AnnotatedReport.h"
#include "common/TextFile.h"
#include "document/LineStore.h"
#include "interp/CommandBlock.h"
#include "interp/MeasureReportLine.h"

namespace kex::carried {

// Exactly what the measure pass reads back as a mark: a command it would not
// read is no mark to clear.
bool IsMarkCommand(std::string_view command) { return AnnotationCommandOf(command).has_value(); }

// Where `open` or `close` first stands in `line` from `from`; npos when
// nowhere. Searched for together, as every line of a save is.
size_t FirstDelimiter(std::string_view line, char open, char close, size_t from) {
  if (from >= line.size()) return std::string_view::npos;
  const char* const end = line.data() + line.size();
  const char* const at = FindEitherByte(line.data() + from, end, open, close);
  return at == end ? std::string_view::npos : static_cast<size_t>(at - line.data());
}

// The place in `line` where a block carried into it from the lines before
// ends: the passes carry it to the first delimiter that closes it, taking
// in a block opened before that whole. npos while it stays open.
size_t CarriedBlockEnd(std::string_view line, char open, char close) {
  const size_t first = FirstDelimiter(line, open, close);
  if (first == std::string_view::npos || line[first] == close) return first;
  return line.find(close, first + 1);
}

// Where the block left open at the end of `line` begins: npos when none.
size_t OpenBlockStart(std::string_view line, char open, char close) {
  // The first open delimiter after the last close one.
  if (open != close) {
    const size_t closed = line.rfind(close);
    return line.find(open, closed == std::string_view::npos ? 0 : closed + 1);
  }
  size_t start = std::string_view::npos;
  for (size_t i = 0; i < line.size(); ++i) {
    if (start == std::string_view::npos && line[i] == open) start = i;
    else if (line[i] == close) start = std::string_view::npos;
  }
  return start;
}

// Whether a block is open at the end of a report line the passes read,
// `carried` telling whether one was open where it began.
bool BlockOpenAfter(std::string_view line, char open, char close, bool carried) {
  // Most lines open no block and are carried none.
  if (!carried && line.find(open) == std::string_view::npos) return false;
  const ReportLineKind kind = ClassifyReportLine(TrimmedView(line));
  // A bracketed line is read as a block holding a new line: it closes one
  // carried into it.
  if (kind == ReportLineKind::Bracketed) return false;
  if (kind != ReportLineKind::Ordinary) return carried;
  size_t from = 0;
  if (carried) {
    const size_t end = CarriedBlockEnd(line, open, close);
    if (end == std::string_view::npos) return true;
    from = end + 1;
  }
  return OpenBlockStart(line.substr(from), open, close) != std::string_view::npos;
}

// The commands of one line's part of a block split over lines that are no
// marks, as a block of their own ("" when none): a block that goes for its
// mark keeps them. The command the line's end cuts is left out: the first
// of the part that closes the block (`closing`), else the last.
std::string OtherCommandsOfSplitBlock(std::string_view inner, bool closing, char open, char close) {
  std::vector<std::string_view> commands;
  for (size_t start = 0;;) {
    const size_t semicolon = inner.find(';', start);
    commands.push_back(inner.substr(start, semicolon == std::string_view::npos ? semicolon : semicolon - start));
    if (semicolon == std::string_view::npos) break;
    start = semicolon + 1;
  }
  if (closing) commands.erase(commands.begin());
  else commands.pop_back();
  std::string kept;
  for (std::string_view c : commands) {
    const std::string_view command = TrimmedView(c);
    if (command.empty() || AnnotationCommandOf(command)) continue;
    kept += (kept.empty() ? "" : ";") + std::string(command);
  }
  return kept.empty() ? kept : open + kept + close;
}

// `taken`, from its open delimiter on, a block that a block carried into
// its line takes in whole, without the marks read there: every command but
// the first, which that delimiter begins, so that it is no mark.
std::string WithoutMarksTakenIn(std::string_view taken) {
  size_t semicolon = taken.find(';');
  std::string kept(taken.substr(0, semicolon));
  while (semicolon != std::string_view::npos) {
    const size_t next = taken.find(';', semicolon + 1);
    const std::string_view command =
        taken.substr(semicolon + 1, next == std::string_view::npos ? next : next - semicolon - 1);
    if (!AnnotationCommandOf(TrimmedView(command))) kept += ";" + std::string(command);
    semicolon = next;
  }
  return kept;
}

// `taken` as WithoutMarksTakenIn keeps it, its first command gone too when
// a mark: the lines read outside the carried block read that one as a mark,
// and both readings run the commands kept.
std::string WithoutAnyMarkTakenIn(std::string_view taken) {
  std::string kept = WithoutMarksTakenIn(taken);
  const size_t semicolon = kept.find(';');
  const size_t length = semicolon == std::string::npos ? semicolon : semicolon - 1;
  if (AnnotationCommandOf(TrimmedView(std::string_view(kept).substr(1, length)))) kept.erase(1, semicolon);
  return kept;
}

// Whether a mark command's word stands anywhere in `line`, in any case:
// only such a line may hold a mark.
bool HoldsMarkWord(std::string_view line) {
  // Each word holds an E: most lines of a save hold few, found sixteen
  // bytes at a time, and each is looked at as a letter of every word.
  auto is = [&](size_t i, std::string_view word) {
    if (i > line.size() || line.size() - i < word.size()) return false;
    for (size_t k = 0; k < word.size(); ++k) {
      const char c = line[i + k];
      if ((c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c) != word[k]) return false;
    }
    return true;
  };
  const char* const begin = line.data();
  const char* const end = begin + line.size();
  for (const char* e = FindEitherByte(begin, end, 'E', 'e'); e != end; e = FindEitherByte(e + 1, end, 'E', 'e')) {
    const size_t i = static_cast<size_t>(e - begin);
    if (i >= 4 && is(i - 3, "NOT") && (is(i - 4, "Y") || is(i - 4, "T"))) return true;
    if (i >= 4 && is(i - 4, "MARKER")) return true;
    if (i >= 2 && is(i - 2, "CHECK")) return true;
  }
  return false;
}

// `line` without its empty blocks: an open delimiter met outside a block
// right before a close delimiter. Inside a block an open delimiter is a
// character of a command, and goes nowhere. An empty block between two
// runs of text stays: they would be drawn as one without it.
std::string WithoutEmptyBlocks(std::string_view line, char open, char close) {
  // Without the two delimiters side by side no block is empty.
  const char empty[] = {open, close};
  if (line.find(std::string_view(empty, 2)) == std::string_view::npos) return std::string(line);
  std::string out;
  out.reserve(line.size());
  size_t from = 0;  // what is kept and not yet taken, up to the next empty block
  size_t blockEnd = std::string::npos;  // where the last block kept ends in `out`
  bool in = false;
  for (size_t i = FirstDelimiter(line, open, close); i != std::string_view::npos;
       i = FirstDelimiter(line, open, close, i)) {
    const char c = line[i];
    if (!in && c == open && i + 1 < line.size() && line[i + 1] == close) {
      out.append(line.substr(from, i - from));
      if (!out.empty() && out.size() != blockEnd && i + 2 < line.size() && line[i + 2] != open) {
        out.append(empty, 2);
        blockEnd = out.size();
      }
      from = i += 2;
      continue;
    }
    if (!in && c == open) {
      in = true;
    } else if (c == close) {
      if (in) blockEnd = out.size() + (i + 1 - from);
      in = false;
    }
    ++i;
  }
  out.append(line.substr(from));
  return out;
}


// `line` as the copy holds it, its saved marks cleared exactly where the
// passes read them. `inBlock` tells whether they carry a block into the
// line, and is left telling whether they carry one out of it; `dropped`,
// whether that block held a mark and went from the line before (what it
// takes of this line goes with it). A block left open on the line that
// ends a page is never read: the next page opens with its own. In a footer,
// which pages read after headers that leave no block open too, a block the
// carried block takes in keeps only its commands that are no mark: closing
// the block where it did, read alike by either.
std::string WithoutReadMarks(std::string_view line, char open, char close, bool endsPage, bool& inBlock,
                             bool& dropped, bool footer) {
  const bool carriedIn = inBlock;
  inBlock = BlockOpenAfter(line, open, close, carriedIn);
  std::string head;
  if (carriedIn) {
    // What stands before its first delimiter is none of its commands.
    const size_t first = FirstDelimiter(line, open, close);
    const size_t end = CarriedBlockEnd(line, open, close);
    // A block it takes in whole adds its commands, marks among them.
    const bool takesBlock = !dropped && !footer && first != std::string_view::npos && line[first] == open;
    if (end == std::string_view::npos) {
      if (takesBlock) return std::string(line.substr(0, first)) + WithoutMarksTakenIn(line.substr(first));
      // A footer reads every command of the block it takes in, its first too.
      if (!dropped && footer && first != std::string_view::npos && line[first] == open && HoldsMarkWord(line))
        return std::string(line.substr(0, first)) + WithoutAnyMarkTakenIn(line.substr(first));
      return std::string(dropped ? line.substr(0, first) : line);
    }
    // The tail of a mark split over lines that the closing delimiter ends
    // is drawn as it stands: with the mark's first part gone it closes
    // nothing, and stays.
    head = dropped && line[first] == open ? line.substr(0, first) : line.substr(0, end + 1);
    if (takesBlock)
      head = std::string(line.substr(0, first)) + WithoutMarksTakenIn(line.substr(first, end - first)) + close;
    if (!dropped && footer && line[first] == open &&
        BlockHoldsSavedMark(line.substr(first, end - first + 1), open, close))
      head = std::string(line.substr(0, first)) + WithoutAnyMarkTakenIn(line.substr(first, end - first)) + close;
    if (dropped && line[first] == open)
      head += OtherCommandsOfSplitBlock(line.substr(first + 1, end - first - 1), true, open, close);
    line.remove_prefix(end + 1);
    // The runs of text on either side of the part that went stay two.
    if (dropped && !head.empty() && head.back() != close && !line.empty() && line.front() != open)
      head += std::string{open, close};
  }
  dropped = false;
  std::string_view unread;
  if (endsPage) {
    const size_t start = OpenBlockStart(line, open, close);
    if (start != std::string_view::npos) {
      unread = line.substr(start);
      line = line.substr(0, start);
    }
  }
  // A mark is a command of a block: a line opening none holds none.
  const bool marks = line.find(open) != std::string_view::npos && HoldsMarkWord(line);
  // The common line: nothing carried in or left open, no mark.
  if (head.empty() && unread.empty() && !marks) return WithoutEmptyBlocks(line, open, close);
  const std::string rest = marks ? StripAnnotationCommands(line, open, close, &dropped) : std::string(line);
  return head + WithoutEmptyBlocks(rest, open, close) + std::string(unread);
}

}  // namespace kex::carried
