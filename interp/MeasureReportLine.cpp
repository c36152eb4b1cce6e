#include "interp/MeasureReportLine.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "common/Numbers.h"
#include "common/TextFile.h"
#include "interp/CommandBlock.h"
#include "interp/DrawCommand.h"
#include "interp/ReportLineKind.h"
#include "platform/CodePage.h"

namespace kex {

namespace {

// The bytes a word of a command the measure pass acts on begins with.
constexpr auto kLayoutWordStarts = [] {
  std::array<bool, 256> starts{};
  for (const char c : std::string_view("\\SPTXYMCsptxymc")) starts[static_cast<unsigned char>(c)] = true;
  return starts;
}();
bool StartsLayoutWord(char c) { return kLayoutWordStarts[static_cast<unsigned char>(c)]; }

// Whether the block holds a word of a command this pass acts on, anywhere
// and in any case. Only a filter: a font named "Topaz" passes too, and its
// commands are then ignored one by one. Never true of a block with no byte
// StartsLayoutWord.
bool HoldsLayoutWord(std::string_view block, bool annotations) {
  // One pass, most bytes passed over by a look-up: this runs for every
  // block of every line at each load.
  const auto& kStarts = kLayoutWordStarts;
  const size_t n = block.size();
  for (size_t i = 0; i < n; ++i) {
    if (!kStarts[static_cast<unsigned char>(block[i])]) continue;
    const std::string_view rest = block.substr(i);
    switch (UpperAscii(block[i])) {
      case '\\': {
        // A line move (\N, \NP, \P).
        const char next = i + 1 < n ? UpperAscii(block[i + 1]) : '\0';
        if (next == 'N' || next == 'P') return true;
        break;
      }
      case 'S':
        if (StartsWithUpper(rest, "SPACING") || StartsWithUpper(rest, "SUBSECTIONHEIGHT")) return true;
        break;
      case 'P':
        if (StartsWithUpper(rest, "PAGE")) return true;
        break;
      case 'T':
        if (StartsWithUpper(rest, "TOP")) return true;
        if (annotations && StartsWithUpper(rest, "TNOTE")) return true;  // TNOTETEXT, TNOTECOLOR
        break;
      case 'X':
        if (StartsWithUpper(rest, "XY")) return true;
        break;
      case 'Y':
        if (annotations && StartsWithUpper(rest, "YNOTE")) return true;
        break;
      case 'M':
        if (annotations && StartsWithUpper(rest, "MARKER")) return true;
        break;
      case 'C':
        if (StartsWithUpper(rest, "CS=") || StartsWithUpper(rest, "CHARSET=")) return true;
        if (annotations && StartsWithUpper(rest, "CHECK")) return true;
        break;
      default:
        break;
    }
  }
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

// Saved marks are read while annotations are read, and not while the last
// page of a report already counted is measured again.
bool ReadsMarksOnThisPage(const PageNumbering& pages) {
  return !pages.PageCount || *pages.PageCount == 1 || *pages.PageCount != pages.CurrentPage;
}

// Where the character set changes on a line: from byte `at` on, text is
// read in `charset`.
struct CharsetChange {
  size_t at;
  int charset;
};

// Finds the next of two bytes in a line, sixteen bytes at once. Most
// searches start near the end of a line: the last sixteen bytes are read
// from where the line ends, not looked at one at a time.
class EitherByte {
 public:
  EitherByte(std::string_view text, char a, char b) : text_(text), a_(a), b_(b) {
#ifdef __SSE2__
    va_ = _mm_set1_epi8(a);
    vb_ = _mm_set1_epi8(b);
#endif
  }

  // The first from `from` on; npos when none.
  size_t From(size_t from) const {
    const size_t n = text_.size();
    const char* p = text_.data();
    size_t i = from;
#ifdef __SSE2__
    if (n >= 16 && i < n) {
      for (; i + 16 <= n; i += 16)
        if (const unsigned h = Hits(i)) return i + static_cast<size_t>(__builtin_ctz(h));
      // The last sixteen bytes, those before `i` left out.
      if (i < n)
        if (const unsigned h = Hits(n - 16) >> (i - (n - 16))) return i + static_cast<size_t>(__builtin_ctz(h));
      return std::string_view::npos;
    }
#endif
    for (; i < n; ++i)
      if (p[i] == a_ || p[i] == b_) return i;
    return std::string_view::npos;
  }

 private:
#ifdef __SSE2__
  unsigned Hits(size_t at) const {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text_.data() + at));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(x, va_), _mm_cmpeq_epi8(x, vb_))));
  }
  __m128i va_, vb_;
#endif
  std::string_view text_;
  char a_, b_;
};

// Collects the blocks of a line as the draw pass does and runs each block
// as it closes. A block left open at the end of a line carries on into the
// next line, with the blank the draw pass puts after every line.
class BlockScan {
 public:
  // `changes`, when given, receives the places where a block changed the
  // character set.
  explicit BlockScan(InterpreterContext& ctx, std::vector<CharsetChange>* changes = nullptr)
      : ctx_(ctx), layout_(ctx.Layout), block_(ctx.Layout.CommandBlockText),
        open_(ctx.Layout.OpenDelimiter), close_(ctx.Layout.CloseDelimiter),
        annotations_(ctx.ReadingAnnotations == 1), changes_(changes), charset_(ctx.Layout.MeasureCharset) {}

  void Scan(std::string_view text) {
    if (open_ == close_ || open_ == ' ' || close_ == ' ' || DoubleByte()) {
      ScanEachCharacter(text, 0);
      return;
    }
    // Delimiters looked up, not every character: this runs for every line
    // of a report at each load.
    const EitherByte delimiter(text, open_, close_);
    size_t pos = 0;
    while (pos < text.size()) {
      const size_t first = delimiter.From(pos);
      size_t open = std::string_view::npos, close = std::string_view::npos;
      // Whether the block has a byte a layout word begins with: most have
      // none, and need no look at their words.
      bool mayHoldWord = false;
      if (first != std::string_view::npos && text[first] == close_) {
        close = first;
      } else if (first != std::string_view::npos) {
        open = first;
        // Blocks are short: their bytes are looked at one by one, once.
        mayHoldWord = StartsLayoutWord(text[open]);
        size_t i = open + 1;
        for (; i < text.size() && text[i] != close_; ++i) mayHoldWord |= StartsLayoutWord(text[i]);
        if (i < text.size()) {
          close = i;
          mayHoldWord |= StartsLayoutWord(text[i]);
        }
      }
      if (close < open) {
        // A close delimiter outside any block closes whatever was collected.
        block_ += close_;
        RunCollected(close + 1);
        pos = close + 1;
      } else if (open == std::string_view::npos) {
        return;
      } else if (close == std::string_view::npos) {
        block_.append(text.substr(open));
        block_ += ' ';
        return;
      } else {
        const std::string_view block = text.substr(open, close - open + 1);
        if (block_.empty()) {
          if (mayHoldWord) Run(block, close + 1);
        } else {
          block_.append(block);
          RunCollected(close + 1);
        }
        pos = close + 1;
      }
      // Two-byte text hides delimiters in its characters: read on one
      // character at a time.
      if (DoubleByte()) {
        ScanEachCharacter(text.substr(pos), pos);
        return;
      }
    }
  }

 private:
  int CodePage() const { return CodePageOfCharset(layout_.MeasureCharset); }
  // Asked at every block: known until the character set changes.
  bool DoubleByte() {
    if (layout_.MeasureCharset != doubleByteOf_) {
      doubleByteOf_ = layout_.MeasureCharset;
      doubleByte_ = IsDoubleByteCodePage(CodePage());
    }
    return doubleByte_;
  }

  // The rules one character at a time, for delimiters that are alike or
  // blanks, and for two-byte text; `base` is where `text` stands in the line.
  void ScanEachCharacter(std::string_view text, size_t base) {
    bool inBlock = false;
    auto character = [&](char ch, size_t end) {
      if (inBlock && ch != open_ && ch != close_) block_ += ch;
      if (ch == open_) {
        inBlock = true;
        block_ += ch;
      }
      if (ch == close_) {
        inBlock = false;
        block_ += ch;
        RunCollected(end);
      }
    };
    for (size_t i = 0; i < text.size();) {
      const size_t length =
          static_cast<unsigned char>(text[i]) >= 0x80 ? CharacterLength(text, i, CodePage()) : 1;
      if (length == 2) {
        if (inBlock) block_.append(text.substr(i, length));
      } else {
        character(text[i], base + i + 1);
      }
      i += length;
    }
    character(' ', base + text.size());
  }

  void NoteCharset(size_t end) {
    if (changes_ && layout_.MeasureCharset != charset_) changes_->push_back({end, layout_.MeasureCharset});
    charset_ = layout_.MeasureCharset;
  }

  // `end`: where the block ended in the line.
  void RunCollected(size_t end) {
    // The commands are carried out once the block is cut, as its text goes.
    const std::string block = std::move(block_);
    block_.clear();
    Run(block, end);
  }

  // A block that is dropped uncut unless it holds a word of this pass. Its
  // commands are carried out as they are cut: nothing reads them after.
  void Run(std::string_view block, size_t end) {
    if (!HoldsLayoutWord(block, annotations_)) return;
    ForEachBlockCommand(block, open_, close_, [&](std::string_view command) { ApplyLayoutCommand(ctx_, command); });
    NoteCharset(end);
  }

  InterpreterContext& ctx_;
  LayoutState& layout_;
  std::string& block_;
  const char open_;
  const char close_;
  const bool annotations_;
  std::vector<CharsetChange>* changes_;
  int charset_;
  int doubleByteOf_ = -1;  // the character set doubleByte_ is of
  bool doubleByte_ = false;
};

// Whether the line holds the find text, each stretch of it read in the
// character set in force there.
bool HoldsSearchText(const SearchState& search, std::string_view line, int charset,
                     const std::vector<CharsetChange>& changes) {
  const std::string_view trimmed = TrimmedView(line);
  const size_t begin = static_cast<size_t>(trimmed.data() - line.data());
  const size_t end = begin + trimmed.size();
  size_t from = begin;
  for (const CharsetChange& change : changes) {
    const size_t to = std::clamp(change.at, from, end);
    if (to > from && search.Matches(line.substr(from, to - from), charset)) return true;
    from = to;
    charset = change.charset;
  }
  return end > from && search.Matches(line.substr(from, end - from), charset);
}

}  // namespace

void ApplyLayoutCommand(InterpreterContext& ctx, std::string_view command) {
  if (command.empty()) return;
  LayoutState& l = ctx.Layout;
  if (ctx.ReadingAnnotations == 1) {
    for (const AnnotationPrefix& a : kAnnotationPrefixes) {
      if (!StartsWithUpper(command, a.prefix)) continue;
      if (ReadsMarksOnThisPage(ctx.Pages)) ctx.Host->ReadAnnotationCommand(a.kind, std::string(command));
      return;
    }
  }
  // The words of this pass begin with different letters, so the first one
  // tells which it can be.
  switch (UpperAscii(command.front())) {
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
      // The key whole, as the draw pass takes it.
      if (StartsWithUpper(command, "CS=") || StartsWithUpper(command, "CHARSET=")) {
        if (std::optional<int> charset = CharsetFromValue(SecondField(command))) l.MeasureCharset = *charset;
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

void MeasureReportLine(InterpreterContext& ctx) {
  LayoutState& layout = ctx.Layout;
  std::string& line = layout.CurrentLine;
  const ReportLineKind kind = ClassifyReportLine(line);
  if (PassOverLine(ctx, kind, line)) return;
  PassGuard guard(layout);
  SearchState& search = ctx.Search;
  const bool searching = !search.SearchText.empty();
  if (kind == ReportLineKind::Bracketed) {
    if (searching && search.Matches(TrimmedView(line), layout.MeasureCharset)) search.CountHit();
    // Drawn as a block holding only the new-line command: measured as one.
    const char newLine[] = {layout.OpenDelimiter, '\\', 'n', layout.CloseDelimiter};
    BlockScan(ctx).Scan(std::string_view(newLine, sizeof newLine));
    return;
  }
  if (!searching) {
    BlockScan(ctx).Scan(line);
    return;
  }
  // The line is searched once its blocks have told where the character set
  // changes; a command may replace CurrentLine meanwhile.
  const std::string scanned = line;
  const int charset = layout.MeasureCharset;
  std::vector<CharsetChange> changes;
  BlockScan(ctx, &changes).Scan(scanned);
  if (HoldsSearchText(search, scanned, charset, changes)) search.CountHit();
}

}  // namespace kex
