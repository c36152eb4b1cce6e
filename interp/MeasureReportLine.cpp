#include "interp/MeasureReportLine.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <string>
#include <vector>

#include "common/Numbers.h"
#include "common/TextFile.h"
#include "interp/CommandBlock.h"
#include "interp/DrawCommand.h"
#include "interp/LineMasks.h"
#include "interp/LineSearch.h"
#include "interp/ShownText.h"
#include "interp/MaskedLines.h"
#include "interp/ReportLineKind.h"

namespace kex {

namespace {

// Whether a word of a command this pass acts on may begin `text`, in any
// case (a few more pass, never fewer: "Topaz" passes for TOP).
bool BeginsLayoutWord(std::string_view text, bool annotations) {
  switch (UpperAscii(text.front())) {
    case '\\': {
      // A line move (\N, \NP, \P).
      const char next = text.size() > 1 ? UpperAscii(text[1]) : '\0';
      return next == 'N' || next == 'P';
    }
    case 'S':
      return StartsWithUpper(text, "SPACING") || StartsWithUpper(text, "SUBSECTIONHEIGHT");
    case 'P':
      return StartsWithUpper(text, "PAGE");
    case 'T':
      return StartsWithUpper(text, "TOP") || (annotations && StartsWithUpper(text, "TNOTE"));  // TNOTETEXT, TNOTECOLOR
    case 'X':
      return StartsWithUpper(text, "XY");
    case 'Y':
      return annotations && StartsWithUpper(text, "YNOTE");
    case 'M':
      return annotations && StartsWithUpper(text, "MARKER");
    case 'C':
      return StartsWithUpper(text, "CS=") || StartsWithUpper(text, "CHARSET=") ||
             (annotations && StartsWithUpper(text, "CHECK"));
    default:
      return false;
  }
}

// The second letters of those words, by their first in capitals: bit i for
// letter "A" + i. A quick filter before BeginsLayoutWord.
constexpr auto kSecondLetters = [] {
  std::array<uint32_t, 256> second{};
  for (const std::string_view word : {"\\N", "\\P", "SP", "SU", "PA", "TO", "TN", "XY", "YN", "MA", "CS", "CH"})
    second[static_cast<unsigned char>(word[0])] |= uint32_t{1} << (word[1] - 'A');
  return second;
}();
bool MayBeginLayoutWord(char first, char second) {
  const unsigned letter = static_cast<unsigned char>(UpperAscii(second)) - 'A';
  return letter < 26 && (kSecondLetters[static_cast<unsigned char>(UpperAscii(first))] >> letter & 1);
}

// Whether the block holds a word of a command this pass acts on, anywhere
// and in any case. Only a filter: a font named "Topaz" passes too, and its
// commands are then ignored one by one. Never true of a block with no byte
// StartsLayoutWord.
bool HoldsLayoutWord(std::string_view block, bool annotations) {
  // Most bytes passed over by a look-up.
  for (size_t i = 0; i < block.size(); ++i)
    if (StartsLayoutWord(block[i]) && BeginsLayoutWord(block.substr(i), annotations)) return true;
  return false;
}

// The value of a KEY=value command: the text between the first and the
// second "=".
std::string_view SecondField(std::string_view command) {
  const size_t eq = command.find('=');
  if (eq == std::string_view::npos) return {};
  const std::string_view rest = command.substr(eq + 1);
  return rest.substr(0, rest.find('='));
}

struct AnnotationPrefix {
  std::string_view prefix;
  AnnotationCommandKind kind;
};
constexpr AnnotationPrefix kAnnotationPrefixes[] = {
    {"CHECK", AnnotationCommandKind::Check},
    {"YNOTETEXT", AnnotationCommandKind::YNoteText},
    {"TNOTETEXT", AnnotationCommandKind::TNoteText},
    {"YNOTECOLOR", AnnotationCommandKind::YNoteColor},
    {"TNOTECOLOR", AnnotationCommandKind::TNoteColor},
    {"TNOTE=", AnnotationCommandKind::TNote},
    {"YNOTE=", AnnotationCommandKind::YNote},
    {"MARKER", AnnotationCommandKind::Marker},
};
// The letters the marks' words begin with: any other command is none.
constexpr auto kMarkWordStarts = [] {
  std::array<bool, 256> starts{};
  for (const AnnotationPrefix& a : kAnnotationPrefixes) starts[static_cast<unsigned char>(a.prefix.front())] = true;
  return starts;
}();

// Saved marks are read while annotations are read, and not while the last
// page of a report already counted is measured again.
bool ReadsMarksOnThisPage(const PageNumbering& pages) {
  return !pages.PageCount || *pages.PageCount == 1 || *pages.PageCount != pages.CurrentPage;
}

// Collects the blocks of a line as the draw pass does and runs each block
// as it closes. A block left open at the end of a line carries on into the
// next line, with the blank the draw pass puts after every line.
class BlockScan {
 public:
  explicit BlockScan(InterpreterContext& ctx, BlockReading reading)
      : ctx_(ctx), layout_(ctx.Layout), block_(ctx.Layout.CommandBlockText),
        open_(ctx.Layout.OpenDelimiter), close_(ctx.Layout.CloseDelimiter),
        annotations_(ctx.ReadingAnnotations == 1),
        // Delimiters that can be no part of a command's word or its cut.
        common_(reading != BlockReading::General && open_ != close_ && !kNoCommonDelimiter[static_cast<unsigned char>(open_)] &&
                !kNoCommonDelimiter[static_cast<unsigned char>(close_)]),
        wide_(reading == BlockReading::Common && HasWideRegisters()) {}

  void Scan(std::string_view text) {
    if (!ScanCommon(text)) ScanGeneral(text);
  }

  // The line as any is.
  void ScanGeneral(std::string_view text) {
    if (open_ == close_ || open_ == ' ' || close_ == ' ') {
      ScanEachCharacter(text);
      return;
    }
    // Delimiters looked up, not every character: this runs for every line
    // of a report at each load.
    LineBytes bytes(text, open_, close_);
    constexpr size_t npos = std::string_view::npos;
    size_t pos = 0;
    if (!block_.empty()) {
      // The block carried from the line before ends at the first delimiter
      // that closes it; a block opened first is taken in whole.
      const size_t first = bytes.NextDelimiter(0);
      if (first == npos) return;
      size_t close = first;
      if (text[first] != close_) {
        close = bytes.NextClose(first + 1);
        if (close == npos) {
          block_.append(text.substr(first));
          block_ += ' ';
          return;
        }
        block_.append(text.substr(first, close - first + 1));
      } else {
        block_ += close_;
      }
      RunCollected();
      pos = close + 1;
    }
    // Outside any block from `pos`. Where the delimiters take turns, only
    // the blocks holding a byte a layout word may begin with are found.
    if (bytes.Alternate(pos)) {
      for (size_t word = bytes.Candidate(pos); word != npos; word = bytes.Candidate(pos)) {
        const size_t open = bytes.OpenBefore(word), close = bytes.NextClose(word);
        if (close == npos) break;
        pos = close + 1;
        RunIfWord(text.substr(open, close - open + 1), word - open);
      }
      if (const size_t open = bytes.OpenAtEnd(); open != npos) {
        block_.append(text.substr(open));
        block_ += ' ';
      }
      return;
    }
    // Else the delimiters one by one: a close there closes nothing, and
    // only a block with a byte a layout word may begin with is looked into.
    size_t open = npos;
    for (size_t k = pos / 64; k < bytes.Words(); ++k) {
      uint64_t delimiters = bytes.Delimiters(k);
      if (k == pos / 64) delimiters &= ~uint64_t{0} << (pos % 64);
      const uint64_t closes = bytes.Closes(k);
      for (; delimiters != 0; delimiters &= delimiters - 1) {
        const unsigned bit = static_cast<unsigned>(__builtin_ctzll(delimiters));
        const bool isClose = (closes >> bit) & 1;
        if (open == npos) {
          if (!isClose) open = k * 64 + bit;
          continue;
        }
        if (!isClose) continue;
        const size_t close = k * 64 + bit, from = open;
        open = npos;
        if (bytes.MayHoldWord(from, close)) RunIfWord(text.substr(from, close - from + 1));
      }
    }
    if (open != npos) {
      block_.append(text.substr(open));
      block_ += ' ';
    }
  }

 private:
  // The line as most are: no block carried in, delimiters taking turns, at
  // most 256 bytes. Only the commands whose word may be one of this pass
  // are looked at, a lone new line or page break at once. False, with
  // nothing done, for any other line.
  bool ScanCommon(std::string_view text) {
    const size_t n = text.size();
    if (!common_ || !block_.empty() || n == 0 || n > 64 * kCommonWords) return false;
    LineMasks m;
    if (wide_) MaskLineWide(text, open_, close_, m);
    else MaskLine(text, open_, close_, m);
    const size_t words = (n + 63) / 64;
    uint64_t commands[kCommonWords];
    CommandStarts starts;
    for (size_t k = 0; k < words; ++k)
      if (!starts.Of(m, k, commands[k])) return false;
    const uint64_t* opens = m.opens;
    const uint64_t* closes = m.closes;
    CommandsOfCommonLine(text, words, opens, closes, commands);
    if (starts.Open()) {
      block_.append(text.substr(PreviousBit(opens, n - 1)));
      block_ += ' ';
    }
    return true;
  }
  // Runs the blocks of a common line whose commands may be of this pass.
  void CommandsOfCommonLine(std::string_view text, size_t words, const uint64_t* opens, const uint64_t* closes,
                            const uint64_t* commands) {
    const size_t n = text.size();
    const char* data = text.data();
    size_t k = 0;
    uint64_t hits = commands[0];
    while (true) {
      while (hits == 0) {
        if (++k == words) return;
        hits = commands[k];
      }
      const size_t at = k * 64 + static_cast<size_t>(__builtin_ctzll(hits));
      hits &= hits - 1;
      size_t word = at;
      while (word < n && data[word] == ' ') ++word;
      if (word == n) return;  // in a block left open
      if (word + 1 == n || !MayBeginLayoutWord(data[word], data[word + 1])) continue;
      const size_t close = NextBit(closes, words, word);
      // A block left open is read with the next line.
      if (close == std::string_view::npos) return;
      if (data[word] == '\\' && data[word - 1] == open_ && UpperAscii(data[word + 1]) == 'N' &&
          (close == word + 2 || (close == word + 3 && UpperAscii(data[word + 2]) == 'P'))) {
        if (close == word + 2) MoveToNextLine(layout_);
        else layout_.CurrentY = kPageFullY;
      } else if (BeginsLayoutWord(text.substr(word, close - word), annotations_)) {
        const size_t first = PreviousBit(opens, at);
        RunBlock(text.substr(first, close + 1 - first));
      } else {
        continue;
      }
      // The block is done: on after its close.
      if (close / 64 != k) {
        k = close / 64;
        hits = commands[k];
      }
      hits &= ~uint64_t{0} << (close % 64);
    }
  }

  // The rules one character at a time, for delimiters that are alike or
  // blanks.
  void ScanEachCharacter(std::string_view text) {
    bool inBlock = false;
    auto character = [&](char ch) {
      if (inBlock && ch != open_ && ch != close_) block_ += ch;
      if (ch == open_) {
        inBlock = true;
        block_ += ch;
      }
      if (ch == close_) {
        inBlock = false;
        block_ += ch;
        RunCollected();
      }
    };
    for (const char ch : text) character(ch);
    character(' ');
  }

  void RunCollected() {
    // The commands are carried out once the block is cut, as its text goes.
    const std::string block = std::move(block_);
    block_.clear();
    RunIfWord(block);
  }

  // A block that is dropped uncut unless it holds a word of this pass; no
  // word begins before byte `from` of it. Its commands are carried out as
  // they are cut: nothing reads them after.
  void RunIfWord(std::string_view block, size_t from = 0) {
    // A block of one new-line command ends most lines of a report.
    if (EqualsUpper(TrimmedView(BlockInner(block, open_, close_)), "\\N")) {
      MoveToNextLine(layout_);
      return;
    }
    if (HoldsLayoutWord(block.substr(from), annotations_)) RunBlock(block);
  }
  void RunBlock(std::string_view block) {
    ForEachBlockCommand(block, open_, close_, [&](std::string_view command) { ApplyLayoutCommand(ctx_, command); });
  }

  InterpreterContext& ctx_;
  LayoutState& layout_;
  std::string& block_;
  const char open_;
  const char close_;
  const bool annotations_;
  const bool common_;       // ScanCommon may serve
  const bool wide_;         // and read the line 32 bytes at a time
};

}  // namespace

std::optional<AnnotationCommandKind> AnnotationCommandOf(std::string_view command) {
  if (command.empty() || !kMarkWordStarts[static_cast<unsigned char>(UpperAscii(command.front()))]) return std::nullopt;
  for (const AnnotationPrefix& a : kAnnotationPrefixes)
    if (StartsWithUpper(command, a.prefix)) return a.kind;
  return std::nullopt;
}

bool BlockHoldsSavedMark(std::string_view block, char openDelimiter, char closeDelimiter) {
  bool mark = false;
  ForEachBlockCommand(block, openDelimiter, closeDelimiter,
                      [&](std::string_view c) { mark = mark || AnnotationCommandOf(c).has_value(); });
  return mark;
}

bool LaysNothingOut(std::string_view line, char openDelimiter, char closeDelimiter) {
  line = TrimmedView(line);
  // A bracketed line is read as a new line, whatever its blocks hold.
  if (ClassifyReportLine(line) == ReportLineKind::Bracketed) return false;
  for (size_t pos = 0; pos < line.size();) {
    if (line[pos] != openDelimiter) return false;
    const size_t end = line.find(closeDelimiter, pos + 1);
    if (end == std::string_view::npos) return false;
    bool marksOnly = true;
    ForEachBlockCommand(line.substr(pos, end - pos + 1), openDelimiter, closeDelimiter, [&](std::string_view c) {
      marksOnly = marksOnly && (c.empty() || AnnotationCommandOf(c).has_value());
    });
    if (!marksOnly) return false;
    pos = end + 1;
    while (pos < line.size() && line[pos] == ' ') ++pos;
  }
  return true;
}

void ApplyLayoutCommand(InterpreterContext& ctx, std::string_view command) {
  if (command.empty()) return;
  LayoutState& l = ctx.Layout;
  const char word = UpperAscii(command.front());
  if (ctx.ReadingAnnotations == 1 && kMarkWordStarts[static_cast<unsigned char>(word)]) {
    if (const std::optional<AnnotationCommandKind> kind = AnnotationCommandOf(command)) {
      if (ReadsMarksOnThisPage(ctx.Pages)) ctx.Host->ReadAnnotationCommand(*kind, std::string(command));
      return;
    }
  }
  // The words of this pass begin with different letters, so the first one
  // tells which it can be.
  switch (word) {
    case 'S':
      if (StartsWithUpper(command, "SUBSECTIONHEIGHT=")) {
        KeepTogether(l, NumberFromText(SecondField(command)));
      } else if (StartsWithUpper(command, "SPACING=")) {
        // The key whole, as the draw pass takes it: "SPACINGX=1" or
        // "SPACING =1" are no spacing there, so they are none here either.
        SetLineSpacing(l, NumberFromText(SecondField(command)));
      }
      break;
    case 'P':
      if (StartsWithUpper(command, "PAGE=")) {
        PageNumbering& pages = ctx.Pages;
        // A page beyond the label table has no label to set.
        if (pages.CurrentPage >= 0 && static_cast<size_t>(pages.CurrentPage) < pages.PageLabels.size())
          pages.PageLabels[static_cast<size_t>(pages.CurrentPage)] =
              NumberToText(NumberFromText(SecondField(command)));
      }
      break;
    case '\\':
      if (EqualsUpper(command, "\\NP")) {
        l.CurrentY = kPageFullY;
      } else if (EqualsUpper(command, "\\P")) {
        MoveToPreviousLine(l);
      } else if (EqualsUpper(command, "\\N")) {
        MoveToNextLine(l);
      }
      break;
    case 'C':
      if (std::optional<int> charset = CharsetOfCommand(command)) {
        l.MeasureCharset = *charset;
        ++l.CharsetChoices;
        l.CharsetsChosen.set(static_cast<size_t>(*charset));
      }
      break;
    case 'T':
      if (EqualsUpper(command, "TOPOFPAGE") || EqualsUpper(command, "TOP")) l.CurrentY = 0;
      break;
    case 'X':
      if (StartsWithUpper(command, "XY=")) {
        // Only the y counts here, and only where the draw pass takes it too.
        const std::string_view value = SecondField(command);
        const size_t comma = value.find(',');
        if (comma == std::string_view::npos) break;
        const std::string_view yField = value.substr(comma + 1);
        const double y = NumberFromText(yField.substr(0, yField.find(',')));
        if (IsYPosition(y)) l.CurrentY = y;
      }
      break;
    default:
      break;
  }
}

bool PassOverLine(InterpreterContext& ctx, ReportLineKind kind, std::string& line) {
  switch (kind) {
    case ReportLineKind::Blank:
    case ReportLineKind::EndOfSection:
    case ReportLineKind::SectionMarker:
      return true;
    case ReportLineKind::SectionHeading:
      ctx.Host->AddSection(line);
      ctx.Host->RunViewerCommand("ZULCMDSECTIONBAR=1");
      return true;
    case ReportLineKind::Bracketed:
    case ReportLineKind::Ordinary:
      break;
  }
  return false;
}

void MeasureReportLine(InterpreterContext& ctx, BlockReading reading) {
  LayoutState& layout = ctx.Layout;
  std::string& line = layout.CurrentLine;
  const ReportLineKind kind = ClassifyReportLine(line);
  if (PassOverLine(ctx, kind, line)) return;
  PassGuard guard(layout);
  SearchState& search = ctx.Search;
  const bool searching = !search.SearchText.empty();
  if (kind == ReportLineKind::Bracketed) {
    // Drawn as a block holding only the new-line command, which shows
    // nothing to find: measured as one.
    BlockScan(ctx, reading).Scan(BracketedLineRead(layout.OpenDelimiter, layout.CloseDelimiter));
    return;
  }
  if (!searching) {
    BlockScan(ctx, reading).Scan(line);
    return;
  }
  // Searched as it reads from the state before its blocks run: as it is
  // written, and as it shows, which tells how the runs after it show.
  const bool written = LineHoldsSearchText(search, line, layout.MeasureCharset, layout.OpenDelimiter,
                                           layout.CloseDelimiter, layout.CommandBlockText);
  const bool shown = !FindShownText(ctx, line + ' ', layout.MeasureCharset, layout.MeasureLook).Empty();
  if (written || shown) search.CountHit();
  BlockScan(ctx, reading).Scan(line);
}

std::optional<int> CharsetOfCommand(std::string_view command) {
  // The key whole, as the draw pass takes it.
  if (!StartsWithUpper(command, "CS=") && !StartsWithUpper(command, "CHARSET=")) return std::nullopt;
  return CharsetFromValue(SecondField(command));
}

bool MeasureMovesOnlyTheLayout(std::string_view line, char open, char close) {
  // A section heading is registered; page labels and marks are handed on.
  if (!line.empty() && line.front() == ':') return false;
  // Commands stand in blocks, which run from an open delimiter to the next
  // close; alike ones are read otherwise: then the whole line is looked at.
  const bool whole = open == close;
  bool inside = whole;
  for (size_t i = 0; i < line.size(); ++i) {
    if (!whole && (inside ? line[i] == close : line[i] == open)) {
      inside = !inside;
      continue;
    }
    if (!inside) continue;
    const std::string_view rest = line.substr(i);
    switch (UpperAscii(line[i])) {
      case 'P':
        if (StartsWithUpper(rest, "PAGE")) return false;
        break;
      case 'C':
        if (StartsWithUpper(rest, "CHECK")) return false;
        break;
      case 'T':
      case 'Y':
        if (StartsWithUpper(rest.substr(1), "NOTE")) return false;
        break;
      case 'M':
        if (StartsWithUpper(rest, "MARKER")) return false;
        break;
      default:
        break;
    }
  }
  return true;
}

bool MeasureOrdinaryLine(InterpreterContext& ctx, std::string_view line) {
  // Anything but an ordinary line, trimmed, as ClassifyReportLine tells it,
  // and a line the find text is looked for in.
  if (line.empty() || line.front() == ' ' || line.back() == ' ' || line.front() == ':' || line.front() == '[' ||
      EqualsUpper(line, "END_OF_FILE") || !ctx.Search.SearchText.empty())
    return false;
  PassGuard guard(ctx.Layout);
  BlockScan(ctx, BlockReading::Common).Scan(line);
  return true;
}

bool BeginsNoLayoutWord(std::string_view command) {
  return command.size() < 2 || !MayBeginLayoutWord(command[0], command[1]) || !BeginsLayoutWord(command, true);
}

bool IsPlainNewLine(std::string_view line, char open, char close, const MaskedText* masked) {
  if (!CommonLine(line) || !CommonDelimiters(open, close)) return false;
  if (masked && !masked->Under(open, close)) masked = nullptr;
  if (masked && masked->PlainNewLine(line, BeginsNoLayoutWord)) return true;
  const size_t n = line.size();
  LineMasks m;
  if (!masked || !masked->Cut(line, m)) {
    if (HasWideRegisters()) MaskLineWide(line, open, close, m);
    else MaskLine(line, open, close, m);
  }
  const size_t words = (n + 63) / 64;
  CommandStarts starts;
  bool newLine = false;
  for (size_t k = 0; k < words; ++k) {
    uint64_t commands;
    if (!starts.Of(m, k, commands)) return false;
    for (; commands != 0; commands &= commands - 1) {
      const size_t at = k * 64 + static_cast<size_t>(__builtin_ctzll(commands));
      size_t word = at;
      while (word < n && line[word] == ' ') ++word;
      if (word + 1 >= n || !MayBeginLayoutWord(line[word], line[word + 1])) continue;
      // The one block of a lone new line; any other word of this pass, read
      // past its block's end too, makes the line no such line.
      if (word == at && line[at - 1] == open && line[at] == '\\' && UpperAscii(line[at + 1]) == 'N' &&
          at + 2 < n && line[at + 2] == close && !newLine) {
        newLine = true;
        continue;
      }
      if (BeginsLayoutWord(line.substr(word), true)) return false;
    }
  }
  return newLine && !starts.Open();
}

bool MeasuresPlainNewLines(const InterpreterContext& ctx) {
  return ctx.Layout.CommandBlockText.empty() && ctx.Search.SearchText.empty();
}

}  // namespace kex
