#include "document/Find.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cstring>
#include <deque>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "common/LanguageTable.h"
#include "common/Paths.h"
#include "common/TextFile.h"
#include "document/Paging.h"
#include "document/ReportSession.h"
#include "interp/MeasureReportLine.h"
#include "interp/ReportLineKind.h"
#include "interp/ShownScan.h"
#include "platform/CodePage.h"
#include "platform/MessageBoxes.h"
#include "platform/Surface.h"

namespace kex {
namespace {

// `text` ends in `upper`, ASCII letters taken in capitals.
bool EndsWithUpper(std::string_view text, std::string_view upper) {
  return text.size() >= upper.size() && StartsWithUpper(text.substr(text.size() - upper.size()), upper);
}

// A section heading (":" first) is registered by pagination and neither
// draws, moves nor is counted: a walk passes it whatever it holds.
bool IsHeading(std::string_view trimmed) { return !trimmed.empty() && trimmed.front() == ':'; }

// What a trimmed line may not be: a line whose last block is left open.
bool LineShapePasses(std::string_view line, char open, char close) {
  if (line.empty() || IsHeading(line)) return true;
  // A block still open at the end of the line runs on into the next one:
  // the delimiter nearest the end tells (the two differ).
  for (size_t i = line.size(); i > 0; --i) {
    if (line[i - 1] == close) return true;
    if (line[i - 1] == open) return false;
  }
  return true;
}

// A line as LineShapePasses takes it, and no marker (which may make three
// records, and change the header). A line longer than a record passes: its
// two records read as the one line.
bool ShapePasses(std::string_view line, char open, char close) {
  const size_t b = line.find_first_not_of(' ');
  if (b == std::string_view::npos || line[b] == ':') return true;
  if (line[b] == '[') return false;
  // Outer blanks hold no delimiter.
  return LineShapePasses(line.substr(b), open, close);
}

// ShapePasses, told at once for most lines: those beginning with no blank
// and ending their last block.
bool ShapePassesSoon(std::string_view line, char open, char close) {
  return line.empty() || (line.front() != ' ' && line.front() != '[' && line.back() == close) ||
         ShapePasses(line, open, close);
}

// The records a line of the text makes that is no marker.
int32_t RecordsOfPlainLine(size_t length) { return length > kRecordTextLength ? 2 : 1; }

// Whether the line beginning at `line` is a section heading: its first
// byte past blanks is ":".
bool HeadingAt(const char* line, const char* end) {
  while (line < end && *line == ' ') ++line;
  return line < end && *line == ':';
}

// What an "=" that may end a command changing the character set
// (MayEndFindStop) does to the lines after it: nothing, when it
// stands in text or in another command; a character set chosen; or what a
// find walk cannot tell without measuring (a block left open, a command
// past those a block holds).
enum class EqualsEffect { None, Charset, Stop };

// The command of a block holding the "=" at `eq`, trimmed, into `command`,
// `first` telling whether nothing but blanks stands before the block in its
// line; else what the "=" does. The line holding it begins at `line`,
// outside any block, in one-byte text under delimiters that differ; `end`
// ends the text.
std::optional<EqualsEffect> CommandOfEquals(const char* line, const char* eq, const char* end, char open, char close,
                                            std::string_view& command, bool& first) {
  // After a close the line is outside any block, as at its start: the
  // block holding the "=", if any, begins at the first open after the last
  // close. The command holding it is cut at ";" as the passes cut.
  const char *opened = nullptr, *from = nullptr;
  int semicolons = 0, before = 0;
  first = true;
  for (const char* c = eq; c > line;) {
    const char ch = *--c;
    if (ch == close) {
      first = false;
      break;
    }
    if (ch == open) {
      opened = c;
      before = semicolons;
    } else if (ch == ';') {
      if (!from) from = c;
      ++semicolons;
    }
  }
  if (!opened) return EqualsEffect::None;
  if (before >= kMaxBlockCommands) return EqualsEffect::Stop;
  for (const char* c = line; first && c < opened; ++c) first = *c == ' ';
  if (!from || from < opened) from = opened;
  const char* to = eq + 1;
  while (to < end && *to != close && *to != ';' && *to != '\n' && *to != '\r') ++to;
  // A block left open: no close before the line ends.
  const char* closed = to;
  while (closed < end && *closed != close && *closed != '\n' && *closed != '\r') ++closed;
  if (closed == end || *closed != close) return EqualsEffect::Stop;
  command = TrimmedView(std::string_view(from + 1, static_cast<size_t>(to - from - 1)));
  return std::nullopt;
}

// The keys of a mask and of the case filters: what the runs after them
// show is read by measuring.
constexpr std::string_view kRunFilterKeys[] = {"FORMAT", "MASK", "UPPER", "UCASE", "LOWER", "LCASE", "FUP", "FIRSTUP"};

EqualsEffect EffectOfCommand(std::string_view command, int& charset) {
  if (const std::optional<int> chosen = CharsetOfCommand(command)) {
    charset = *chosen;
    return EqualsEffect::Charset;
  }
  // The key whole, as the passes take it.
  const size_t eq = command.find('=');
  for (std::string_view key : kRunFilterKeys)
    if (eq == key.size() && StartsWithUpper(command, key)) return EqualsEffect::Stop;
  return EqualsEffect::None;
}

// Whether `text` holds a byte beyond ASCII: sixteen looked at at once.
bool BeyondAscii(std::string_view text) {
  const auto* const t = reinterpret_cast<const unsigned char*>(text.data());
  size_t i = 0;
#ifdef __SSE2__
  for (; i + 16 <= text.size(); i += 16)
    if (_mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i)))) return true;
#endif
  for (; i < text.size(); ++i)
    if (t[i] >= 0x80) return true;
  return false;
}

// A character as the find compares it: its capital unless the case must match.
char32_t FindLetter(char32_t c, bool anyCase) {
  return !anyCase ? c : c < 0x80 ? (c >= U'a' && c <= U'z' ? c - 32 : c) : CapitalOf(c);
}

// Whether the find text may stand in a line holding bytes beyond ASCII
// under a two-byte set: in what it writes or in the text of its runs
// joined, blanks aside on both sides, read a character at a time as the
// find reads them. The line's commands were told byte by byte as it was
// scanned (a delimiter, ";" and "=" are never part of a two-byte
// character): a character set it chooses stands in the block that begins
// it, and what that block holds after the choice reads in the set chosen.
// A page or date word may show what the line does not write.
//
// Most lines are told by their bytes beyond ASCII alone: when no character
// they may begin reads as a letter of the text, the text can only stand
// in ASCII, where the scan of the lines as Western text looks for it; and
// when the line's bytes write not every letter of the text, it is not
// there. What the characters of a lead byte read as is learnt the first
// time a line holds it: reports repeat their characters.
class WideLines {
 public:
  WideLines(std::u32string_view needle, bool anyCase) : anyCase_(anyCase) {
    for (char32_t c : needle) {
      if (c == U' ') continue;
      sought_ += c;
      if (std::find(letters_.begin(), letters_.end(), c) == letters_.end() && letters_.size() < kLettersTold)
        letters_.push_back(c);
    }
    all_ = (uint64_t{1} << letters_.size()) - 1;
  }

  // `before`: the code page the line begins in; `after`: the one its
  // first block leaves.
  bool MayHold(std::string_view line, int before, int after, char open, char close) {
    if (sought_.empty() || line.find("@@") != std::string_view::npos) return true;
    Page& a = PageOf(before);
    Page& b = PageOf(after);
    // The block that chooses the set the line goes on in begins it.
    const size_t split = &a == &b ? line.size() : std::min(line.find(close), line.size());
    uint64_t beyond = Beyond(line, split, a, b);
    if (beyond & kUnlearnt) {
      for (size_t i = 0; i < line.size(); ++i) Learn(i < split ? a : b, static_cast<unsigned char>(line[i]));
      beyond = Beyond(line, split, a, b);
    }
    beyond = beyond >> 32 & all_;
    if (beyond == 0) return false;
    uint64_t ascii = 0;
    for (const char c : line)
      if (static_cast<unsigned char>(c) < 0x80) ascii |= a.told[static_cast<unsigned char>(c)];
    if ((beyond | ascii) != all_) return false;
    return Read(line, a, b, open, close);
  }

 private:
  // Letters of the text told apart by the bytes, each a bit: those ASCII
  // writes in the low half of a told word, those a character beyond ASCII
  // reads as in the high half.
  static constexpr size_t kLettersTold = 31;
  static constexpr uint64_t kUnlearnt = uint64_t{1} << 63;
  static constexpr char32_t kUnread = 0xFFFFFFFF;

  // One code page: the letter of each character, looked up once a walk,
  // and by each byte which letters of the text a character beginning with
  // it reads as.
  struct Page {
    int codePage = 0;
    std::array<char32_t, 256> one{};  // a character of one byte
    std::vector<char32_t> pairs;      // of two, by lead and second byte; empty for one-byte code pages
    std::array<uint64_t, 256> told{};
  };

  // What the bytes beyond ASCII of `line` tell, those before `split` in
  // the code page of `a`, the others in that of `b`: sixteen bytes looked
  // at at once, most of them ASCII.
  static uint64_t Beyond(std::string_view line, size_t split, const Page& a, const Page& b) {
    const auto* const t = reinterpret_cast<const unsigned char*>(line.data());
    const size_t n = line.size();
    uint64_t told = 0;
    size_t i = 0;
#ifdef __SSE2__
    for (; i + 16 <= n; i += 16) {
      for (auto high = static_cast<unsigned>(_mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i))));
           high; high &= high - 1) {
        const size_t k = i + static_cast<size_t>(__builtin_ctz(high));
        told |= (k < split ? a : b).told[t[k]];
      }
    }
#endif
    for (; i < n; ++i)
      if (t[i] >= 0x80) told |= (i < split ? a : b).told[t[i]];
    return told;
  }

  // The letters of the text `c` is.
  uint64_t Bits(char32_t c) const {
    uint64_t bits = 0;
    for (size_t k = 0; k < letters_.size(); ++k)
      if (letters_[k] == c) bits |= uint64_t{1} << k;
    return bits;
  }

  char32_t Pair(Page& p, unsigned char lead, unsigned char second) const {
    char32_t& c = p.pairs[size_t{lead} << 8 | second];
    if (c == kUnread) {
      const char bytes[2] = {static_cast<char>(lead), static_cast<char>(second)};
      c = FindLetter(DecodeCharacter(std::string_view(bytes, 2), p.codePage), anyCase_);
    }
    return c;
  }

  // What the characters beginning with the byte `b` read as.
  void Learn(Page& p, unsigned char b) const {
    if (!(p.told[b] & kUnlearnt)) return;
    uint64_t bits = Bits(p.one[b]);
    if (!p.pairs.empty()) {
      char bytes[2] = {static_cast<char>(b), 0};
      for (unsigned second = 0; second < 0x100; ++second) {
        bytes[1] = static_cast<char>(second);
        if (CharacterLength(std::string_view(bytes, 2), 0, p.codePage) == 2)
          bits |= Bits(Pair(p, b, static_cast<unsigned char>(second)));
      }
    }
    p.told[b] = bits << 32;
  }

  Page& PageOf(int codePage) {
    // Lines choose their sets in turns: the two asked for last are at hand.
    if (last_[0] && last_[0]->codePage == codePage) return *last_[0];
    std::swap(last_[0], last_[1]);
    if (last_[0] && last_[0]->codePage == codePage) return *last_[0];
    for (Page& p : pages_)
      if (p.codePage == codePage) return *(last_[0] = &p);
    Page& p = pages_.emplace_back();
    p.codePage = codePage;
    for (unsigned b = 0; b < 256; ++b) {
      const char byte = static_cast<char>(b);
      p.one[b] = FindLetter(b < 0x80 ? b : DecodeCharacter(std::string_view(&byte, 1), codePage), anyCase_);
      // ASCII reads as it stands in every code page a report chooses.
      p.told[b] = b < 0x80 ? Bits(p.one[b]) : kUnlearnt;
    }
    if (IsDoubleByteCodePage(codePage)) p.pairs.assign(size_t{1} << 16, kUnread);
    return *(last_[0] = &p);
  }

  // The line read a character at a time.
  bool Read(std::string_view line, Page& before, Page& after, char open, char close) {
    written_.resize(line.size());
    runs_.resize(line.size());
    size_t w = 0, r = 0;
    Page* page = &before;
    bool inBlock = false, switched = &before == &after;
    int commands = 0;  // of the block being read
    const char* const t = line.data();
    const size_t n = line.size();
    for (size_t i = 0; i < n;) {
      const auto b = static_cast<unsigned char>(t[i]);
      if (b >= 0x80) {
        // No code page begins a character of two bytes below 0x80.
        char32_t c;
        if (page->pairs.empty() || LineCharacterLength(line, i, page->codePage, open, close) < 2) {
          c = page->one[b];
          ++i;
        } else {
          c = Pair(*page, b, static_cast<unsigned char>(t[i + 1]));
          i += 2;
        }
        written_[w++] = c;
        if (!inBlock) runs_[r++] = c;
        continue;
      }
      ++i;
      const char ch = static_cast<char>(b);
      bool delimiter = false;
      if (inBlock && (ch == close || ch == ';')) {
        // One command past those a block holds is read otherwise.
        if (++commands > kMaxBlockCommands) return true;
        delimiter = true;
        if (ch == close) {
          inBlock = false;
          if (!switched) page = &after;
          switched = true;
        }
      } else if (!inBlock && ch == open) {
        inBlock = delimiter = true;
        commands = 0;
      }
      if (ch == ' ') continue;
      const char32_t c = page->one[b];
      written_[w++] = c;
      if (!inBlock && !delimiter) runs_[r++] = c;
    }
    if (inBlock) return true;
    const std::u32string_view sought(sought_);
    return std::u32string_view(written_.data(), w).find(sought) != std::u32string_view::npos ||
           std::u32string_view(runs_.data(), r).find(sought) != std::u32string_view::npos;
  }

  bool anyCase_;
  std::u32string sought_;
  std::vector<char32_t> letters_;  // those of sought_ the bytes tell, the first kLettersTold apart
  uint64_t all_ = 0;                // every one of them
  std::u32string written_, runs_;
  std::deque<Page> pages_;  // entries stay where they are as more come
  std::array<Page*, 2> last_{};
};

// CommandOfEquals and EffectOfCommand, the effect of the last few commands
// kept: reports repeat their commands. A character set chosen after text of
// its line stops the walk: the text on both sides of the block reads as one.
class EqualsReader {
 public:
  EqualsReader(char open, char close) : open_(open), close_(close) {}

  EqualsEffect Effect(const char* line, const char* eq, const char* end, int& charset) {
    std::string_view command;
    bool first = true;
    if (const std::optional<EqualsEffect> effect = CommandOfEquals(line, eq, end, open_, close_, command, first))
      return *effect;
    const Known* known = nullptr;
    for (const Known& k : known_)
      if (k.command == command) known = &k;
    if (!known) {
      Known& k = known_[next_++ % known_.size()];
      k.command.assign(command);
      k.charset = 0;
      k.effect = EffectOfCommand(command, k.charset);
      known = &k;
    }
    charset = known->charset;
    return known->effect == EqualsEffect::Charset && !first ? EqualsEffect::Stop : known->effect;
  }

 private:
  struct Known {
    std::string command;
    EqualsEffect effect = EqualsEffect::Stop;
    int charset = 0;
  };
  char open_, close_;
  std::array<Known, 4> known_;
  size_t next_ = 0;
};

// The pages a find walk may pass over without measuring them: the raw text
// of every line the page's walk would read is scanned, and a page passes
// when no line can hold the find text and none can change how the lines
// after it are read. Measuring a page tells the same then: no hit, and the
// layout the next page starts from as it was. What a line can change by:
// a character set (CS=, CHARSET=), a block left open at its end, or being a
// section heading. Anything else ends in CurrentY, the footer's top and the
// spacing, which each page's walk sets afresh from its recorded start. Where
// the store reads the lines from the report's text, the lines of many pages
// are scanned together, counted by their line ends, up to the first that
// may not pass; there a character set chosen in a page's own lines passes
// too, when it is one-byte and among those the text is looked for in, and
// the walk goes on in the one chosen last. The text is looked for in every
// one-byte code page the report meets at once, each written as that code
// page writes it: a line passes only when none of them finds it there.
class PassablePages {
 public:
  explicit PassablePages(ReportSession& s) : s_(s), scan_(s.Store) {}

  bool Passable(int32_t page) {
    if (!Ready(page) || !BlocksPass(page, HeaderOf(page))) return false;
    const size_t p = static_cast<size_t>(page);
    const int32_t first = s_.Pages.PageStartIndex[p] + 1, last = s_.Pages.PageEndRecord[p];
    return last >= first && RecordsPass(first, last);
  }

  // The last of pages page..limit that pass, each as Passable would find
  // it, the lines of many read in one scan of the text; page - 1 when page
  // itself does not pass.
  int32_t PassableThrough(int32_t page, int32_t limit) {
    // A page whose header or footer may not pass is measured: no scan ahead.
    if (!Ready(page) || !BlocksPass(page, HeaderOf(page))) return page - 1;
    const PageIndex& index = s_.Pages;
    limit = std::min({limit, *s_.Interp.Pages.PageCount, static_cast<int32_t>(index.PageEndRecord.size()) - 1});
    const int32_t from = index.PageStartIndex[static_cast<size_t>(page)] + 1;
    // Records changed since the load are read one by one: only the pages
    // before the first of them are scanned together.
    while (limit >= page && !s_.Store.ReadsTextOf(from, index.PageEndRecord[static_cast<size_t>(limit)]))
      limit = page + (limit - page) / 2 - (limit == page);
    int32_t through = page - 1;
    changes_.clear();
    if (limit >= page) {
      const int32_t stop = FirstRecordStopping(from, index.PageEndRecord[static_cast<size_t>(limit)]);
      // No marker line comes before `stop`: every page up to it begins
      // under the header its first does.
      const int32_t header = stop > from ? HeaderOf(page) : 0;
      for (int32_t q = page; q <= limit; ++q) {
        const size_t i = static_cast<size_t>(q);
        if (index.PageStartIndex[i] + 1 < from || index.PageEndRecord[i] <= index.PageStartIndex[i] ||
            index.PageEndRecord[i] >= stop || !BlocksPass(q, header))
          break;
        through = q;
      }
    }
    if (through >= page) {
      // The character set the pages passed over leave: as pagination met
      // them, where the noted lines served, else as the scan read them.
      int& charset = s_.Interp.Layout.MeasureCharset;
      if (NotesServe()) {
        for (int32_t q = through; q >= page; --q) {
          if (const int32_t chosen = index.PageCharsetChosen[static_cast<size_t>(q)]; chosen > 0) {
            charset = chosen - 1;
            break;
          }
        }
      } else {
        const int32_t end = index.PageEndRecord[static_cast<size_t>(through)];
        for (auto c = changes_.rbegin(); c != changes_.rend(); ++c) {
          if (c->first > end) continue;
          charset = c->second;
          break;
        }
      }
    } else if (Passable(page)) {
      through = page;
    }
    return through;
  }

  // A page was measured: what was found passable may read otherwise now.
  void Forget() {
    blocks_.clear();
    commonChecked_ = false;
  }

 private:
  // What every page needs to pass: a layout the walk leaves as it finds it,
  // single-byte text, and a COMMON line that passes.
  bool Ready(int32_t page) {
    const InterpreterContext& ctx = s_.Interp;
    const LayoutState& l = ctx.Layout;
    const PageIndex& index = s_.Pages;
    if (!ctx.Pages.PageCount || page < 1 || page > *ctx.Pages.PageCount || page >= static_cast<int32_t>(index.PageEndRecord.size()))
      return false;
    // A layout pages would not start from in the same state after a pass.
    if (!l.CommandBlockText.empty()) return false;
    if (l.OpenDelimiter == l.CloseDelimiter || l.OpenDelimiter == ' ' || l.CloseDelimiter == ' ') return false;
    // Two-byte text hides letters in its characters: only lines of ASCII
    // alone are passed under a two-byte set.
    const int codePage = CodePageOfCharset(l.MeasureCharset);
    if (!CapitalBytes(codePage) && !(IsDoubleByteCodePage(codePage) && AsciiReadsAlike())) return false;
    if (!Covers(codePage)) Cover(codePage);
    if (open_ != l.OpenDelimiter || close_ != l.CloseDelimiter) equals_ = EqualsReader(l.OpenDelimiter, l.CloseDelimiter);
    open_ = l.OpenDelimiter;
    close_ = l.CloseDelimiter;
    if (!commonChecked_) {
      commonPasses_ = LinePasses(TrimmedView(ctx.CommonLine)) && PassesAsTwoByte(ctx.CommonLine);
      commonChecked_ = true;
    }
    return commonPasses_;
  }

  // Whether the lines noted as the text was copied serve the walk: they
  // pass every character set chosen, so the text must be looked for in
  // every one the report meets.
  bool NotesServe() const { return notesServe_; }

  // Whether the text is looked for in `codePage`.
  bool Covers(int codePage) const { return std::find(covered_.begin(), covered_.end(), codePage) != covered_.end(); }

  // The text looked for in `codePage` and in every code page the report
  // meets. What was told with fewer may read otherwise. A two-byte code
  // page is covered when ASCII reads alike in it (AsciiReadsAlike): its
  // lines of ASCII alone are then looked in as Western text, and every
  // line holding another byte is measured.
  void Cover(int codePage) {
    covered_.assign(1, codePage);
    notesServe_ = true;
    twoByte_ = false;
    const std::bitset<256>& met = s_.Pages.CharsetsMet;
    for (size_t c = 0; c < met.size(); ++c) {
      if (!met[c]) continue;
      const int page = CodePageOfCharset(static_cast<int>(c));
      if (CapitalBytes(page) && !Covers(page)) covered_.push_back(page);
      if (CapitalBytes(page)) continue;
      notesServe_ = false;
      if (IsDoubleByteCodePage(page) && AsciiReadsAlike() && !Covers(page)) covered_.push_back(page);
    }
    std::vector<int> oneByte;
    for (int page : covered_) {
      if (CapitalBytes(page)) oneByte.push_back(page);
      else twoByte_ = true;
    }
    if (twoByte_ && std::find(oneByte.begin(), oneByte.end(), kWesternCodePage) == oneByte.end())
      oneByte.push_back(kWesternCodePage);
    search_ = ShownTextScan(s_.Interp.Search, oneByte, s_.Interp.Pages, *s_.Interp.Time);
    blocks_.clear();
    commonChecked_ = false;
  }

  // Whether a line of ASCII alone shows under a two-byte set what it shows
  // as Western text: the two-byte code pages read ASCII as it stands, and
  // so do what the page and date words print (the find text may hold
  // letters ASCII has not: no line of ASCII shows them then).
  bool AsciiReadsAlike() {
    if (!asciiAlike_) {
      Clock& clock = *s_.Interp.Time;
      const LocalDateTime now = clock.Now();
      bool alike = IsAscii(clock.ShortDate(now) + clock.LongTime(now));
      for (const std::string& label : s_.Interp.Pages.PageLabels) alike = alike && IsAscii(label);
      asciiAlike_ = alike;
    }
    return *asciiAlike_;
  }
  static bool IsAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  }
  WideLines& Wide() {
    if (!wide_) wide_.emplace(s_.Interp.Search.SearchCharacters(), s_.Interp.Search.MatchCase != 1);
    return *wide_;
  }

  // A line a walk over two-byte text may pass: ASCII alone.
  bool PassesAsTwoByte(std::string_view line) const { return !twoByte_ || IsAscii(line); }

  // The header in force at the page's first record.
  int32_t HeaderOf(int32_t page) {
    WorkRecord first;
    scan_.Read(s_.Pages.PageStartIndex[static_cast<size_t>(page)] + 1, first);
    return first.HeaderStart;
  }

  bool BlocksPass(int32_t page, int32_t header) {
    const int32_t footer = s_.Pages.PageFooterStart[static_cast<size_t>(page)];
    const auto key = std::make_pair(header, footer);
    auto it = blocks_.find(key);
    if (it == blocks_.end()) {
      // Reading the blocks' extent moves the walk's record; the walk sets it again.
      const int32_t keep = s_.CurrentRecord;
      const PageBlockRecords b = BlockRecordsOfPage(s_, page);
      s_.CurrentRecord = keep;
      const bool passes = (b.headerFirst == 0 || RecordsPass(b.headerFirst, b.headerLast)) &&
                          (b.footerFirst == 0 || RecordsPass(b.footerFirst, b.footerLast));
      it = blocks_.emplace(key, passes).first;
    }
    return it->second;
  }

  // The first record from `from` on whose line may not pass, scanning the
  // text on to about `last`: a line the scan cannot tell the records of (a
  // marker, one ended by a CR alone), or one
  // LinePasses refuses, or the text's end. Lines are told by their LF.
  int32_t FirstRecordStopping(int32_t from, int32_t last) {
    int32_t stop = 0;
    size_t stopAt = 0, at = 0;
    if (NotesServe() && s_.Store.FindStopFrom(from, open_, close_, stop, stopAt, at)) {
      // The lines that may not pass were noted as the text was copied:
      // only the find text is looked for, up to the first of them.
      if (!search_.Empty() && stop > from) {
        // No further than the records asked about.
        size_t end = stopAt, lastAt = 0, unused = 0;
        int32_t unusedStop = 0;
        if (stop > last + 1 && s_.Store.FindStopFrom(last + 1, open_, close_, unusedStop, unused, lastAt)) end = lastAt;
        size_t pos = at, hit = std::string_view::npos;
        const bool read = s_.Store.ForEachTextRun(from, [&](std::string_view run) {
          const size_t h = search_.In(run.substr(0, std::min(run.size(), end - pos)), open_, close_);
          if (h != std::string_view::npos) hit = pos + h;
          pos += run.size();
          return hit == std::string_view::npos && pos < end;
        });
        if (!read) return from;
        if (hit != std::string_view::npos) return s_.Store.RecordOfTextAt(hit);
      }
      return stop;
    }
    return ScanLines(from, last);
  }

  // The first record from `from` on, scanning the text line by line on to
  // about `last`, whose line may not pass; the character sets the lines
  // before it choose go to changes_.
  int32_t ScanLines(int32_t from, int32_t last) {
    int32_t record = from;
    int charset = s_.Interp.Layout.MeasureCharset;
    s_.Store.ForEachTextRun(from, [&](std::string_view run) {
      int32_t records = 0;
      const bool passes = LinesPass(run, record, records, charset);
      record += records;
      return passes && record <= last;
    });
    return record;
  }

  // Whether every line of `run`, whose first is record `first`, ends in an
  // LF and passes; `records` receives how many records the lines make
  // before the first that does not, and `charset` the character set in
  // force after them.
  bool LinesPass(std::string_view run, int32_t first, int32_t& records, int& charset) {
    const char* const t = run.data();
    const char* const end = t + run.size();
    const char* line = t;  // where the line being read begins
    // What the line being read chooses, taken when the whole line passes.
    int chosen = charset;
    bool choosing = false;
    // Where the lines of two records end: a hit counts them.
    std::vector<const char*> longEnds;
    const size_t begin = TakeLfLines<'='>(
        run,
        [&](const char* b, const char* e) {
          const std::string_view text(b, static_cast<size_t>(e - b));
          if (!ShapePassesSoon(text, open_, close_)) return false;
          // Text beyond ASCII with a two-byte set: read a character at a
          // time. A heading passes whatever it holds.
          const int left = choosing ? chosen : charset;
          const int before = CodePageOfCharset(charset), after = CodePageOfCharset(left);
          if ((IsDoubleByteCodePage(before) || IsDoubleByteCodePage(after)) && BeyondAscii(text) &&
              !HeadingAt(b, e) && (!Covers(after) || Wide().MayHold(text, before, after, open_, close_)))
            return false;
          if (choosing && chosen != charset) {
            charset = chosen;
            changes_.emplace_back(first + records, charset);
          }
          choosing = false;
          const int32_t made = RecordsOfPlainLine(text.size());
          records += made;
          if (made > 1) longEnds.push_back(e);
          line = e + (*e == '\r' ? 2 : 1);
          return true;
        },
        [&](const char* eq) {
          if (!MayEndFindStop(run, static_cast<size_t>(eq - t)) || HeadingAt(line, eq)) return true;
          int set = 0;
          switch (equals_.Effect(line, eq, end, set)) {
            case EqualsEffect::None: return true;
            case EqualsEffect::Stop: return false;
            case EqualsEffect::Charset: break;
          }
          if (set != chosen && !Covers(CodePageOfCharset(set))) return false;
          chosen = set;
          choosing = true;
          return true;
        });
    // The find text is looked for in the lines that passed: a line holding
    // it stops the pages there.
    const size_t hit = search_.In(run.substr(0, begin), open_, close_);
    if (hit != std::string_view::npos) {
      const char* const at = t + hit;
      records = static_cast<int32_t>(std::count(t, at, '\n') +
                                     std::count_if(longEnds.begin(), longEnds.end(), [&](const char* e) { return e < at; }));
      return false;
    }
    // A line that does not pass, one ended by a CR alone, or one the text
    // ends without an LF.
    return begin == run.size();
  }

  bool RecordsPass(int32_t first, int32_t last) {
    bool passes = true;
    // The lines themselves where the store can give them: the find text
    // and the commands are then looked for over many lines at once.
    // Which set these lines read in is not followed here: with a two-byte
    // set among those met, only lines of ASCII pass.
    if (s_.Store.ForEachTextLine(
            first, last,
            [&](std::string_view line) {
              return passes = LineShapePasses(TrimmedView(line), open_, close_) && PassesAsTwoByte(line);
            },
            [&](std::string_view run) { return passes = TextPasses(run); }))
      return passes;
    // A line over two records is read joined, as the measure reads it: its
    // first record whole, blanks at its end and all.
    std::string joined;
    bool continued = false;  // the record before goes on in the one read
    auto take = [&](const WorkRecord& rec) {
      std::string_view line = rec.registro;
      if (continued) {
        joined.append(rec.registro);
        line = joined;
        continued = false;
      } else if (rec.Continue) {
        joined.assign(rec.registro);
        joined.resize(kRecordTextLength, ' ');
        continued = true;
        return true;
      }
      return LinePasses(TrimmedView(line)) && PassesAsTwoByte(line);
    };
    passes = true;
    if (s_.Store.ForEachTextRecord(first, last, [&](const WorkRecord& rec) { return passes = take(rec); }))
      return passes && !continued;
    continued = false;
    WorkRecord rec;
    for (int32_t r = first; r <= last; ++r) {
      // Past the end reads as the end of the report, which passes.
      if (!scan_.Read(r, rec)) continue;
      if (!take(rec)) return false;
    }
    // A line going on past the records asked about is not told here.
    return !continued;
  }

  bool LinePasses(std::string_view line) const {
    return line.empty() || IsHeading(line) || (LineShapePasses(line, open_, close_) && TextPasses(line));
  }

  // What no line of `text` may hold: the find text, or a command changing
  // the character set or the spacing. Over many lines at once it may answer
  // false where each line alone would pass (the find text across a line's
  // end or in its outer blanks): the page is then measured, which tells the
  // same.
  bool TextPasses(std::string_view line) const {
    if (search_.In(line, open_, close_) != std::string_view::npos) return false;
    for (const char* eq = static_cast<const char*>(std::memchr(line.data(), '=', line.size())); eq;
         eq = static_cast<const char*>(std::memchr(eq + 1, '=', line.size() - static_cast<size_t>(eq + 1 - line.data())))) {
      if (!FindCommandPasses(line.substr(0, static_cast<size_t>(eq - line.data())))) return false;
    }
    return true;
  }

  ReportSession& s_;
  StoreScan scan_;
  // The text in each code page of covered_, as written and as the lines
  // may show it; blocks_ were told with it.
  ShownTextScan search_;
  std::vector<int> covered_;
  bool notesServe_ = false;
  bool twoByte_ = false;  // a two-byte code page among covered_
  std::optional<bool> asciiAlike_;
  char open_ = '{', close_ = '}';
  // The character set each line of the last scan chose, by record.
  std::vector<std::pair<int32_t, int>> changes_;
  EqualsReader equals_{'{', '}'};
  std::optional<WideLines> wide_;
  bool commonChecked_ = false, commonPasses_ = false;
  std::map<std::pair<int32_t, int32_t>, bool> blocks_;  // by header and footer record
};

// Pages passed over between two looks at the status bar.
constexpr int32_t kPassAtOnce = 1024;

}  // namespace

bool FindMayPassLine(std::string_view line, char open, char close) {
  if (!ShapePassesSoon(line, open, close)) return false;
  if (HeadingAt(line.data(), line.data() + line.size())) return true;
  for (size_t at = line.find('='); at != std::string_view::npos; at = line.find('=', at + 1))
    if (!FindMayPassEquals(line, at, open, close)) return false;
  return true;
}

bool FindMayPassEqualsHere(std::string_view text, size_t at, char open, char close) {
  // Blocks are told apart only under delimiters that differ.
  if (open == close || open == ' ' || close == ' ') return FindCommandPasses(text.substr(0, at));
  const void* lf = ::memrchr(text.data(), '\n', at);
  const char* line = lf ? static_cast<const char*>(lf) + 1 : text.data();
  std::string_view command;
  int charset = 0;
  bool first = true;
  const std::optional<EqualsEffect> effect =
      CommandOfEquals(line, text.data() + at, text.data() + text.size(), open, close, command, first);
  if (effect) return *effect != EqualsEffect::Stop;
  switch (EffectOfCommand(command, charset)) {
    case EqualsEffect::None: return true;
    case EqualsEffect::Charset: return first;
    case EqualsEffect::Stop: return false;
  }
  return false;
}

bool FindCommandPasses(std::string_view before) {
  for (std::string_view key : kRunFilterKeys)
    if (EndsWithUpper(before, key)) return false;
  return !EndsWithUpper(before, "CS") && !EndsWithUpper(before, "CHARSET");
}

bool FindInReport(ReportSession& s, FindMode mode, int32_t returnPage, BusyPointer& busy) {
  InterpreterContext& ctx = s.Interp;
  PageNumbering& pages = ctx.Pages;
  ctx.Search.SearchHits = 0;
  // The pages are read from the character set the page shown left, as
  // drawing them on would.
  if (ctx.Page) ctx.Layout.MeasureCharset = ctx.Page->Font.charset;
  if (mode == FindMode::FindAgain) returnPage = pages.CurrentPage;
  SetBusyPointer(1, busy);
  const int32_t lastIndexed = s.Pages.MaxPages();
  PassablePages passable(s);
  // The state the walk began with, and the one it began the page last
  // measured with: the page found or shown again is drawn from it.
  const LayoutState before = ctx.Layout;
  LayoutState carriedIn;
  while (true) {
    const int32_t count = pages.PageCount.value_or(lastIndexed);
    if (pages.CurrentPage < count) ++pages.CurrentPage;
    if (pages.CurrentPage < 1) pages.CurrentPage = 1;
    const int32_t through = passable.PassableThrough(pages.CurrentPage, std::min(count, pages.CurrentPage + kPassAtOnce - 1));
    if (through >= pages.CurrentPage) {
      // Pages passed over together: the status shows the last of them.
      pages.CurrentPage = through;
      s.CurrentRecord = s.Pages.PageEndRecord[static_cast<size_t>(through)];
    } else {
      carriedIn = ctx.Layout;
      MeasureCurrentPage(s);
      passable.Forget();
    }
    s.Store.ReleaseWalked(s.CurrentRecord);
    if (!pages.PageCount && TrimBlanks(ctx.Layout.CurrentLine) == "END_OF_FILE")
      pages.PageCount = pages.CurrentPage;
    s.Ui->SetPageStatus(s.PageStatusText());
    if (ctx.Search.SearchHits > 0 || pages.CurrentPage >= pages.PageCount.value_or(lastIndexed)) break;
  }
  const bool found = ctx.Search.SearchHits > 0;
  if (!found) {
    // The status names the page the window shows while the box is up, not
    // the last one the walk read.
    pages.CurrentPage = returnPage;
    s.Ui->SetPageStatus(s.PageStatusText());
    const LanguageTable& l = *ctx.Language;
    ctx.Boxes->Show(l(280), l(140), BoxIcon::Exclamation, BoxButtons::Ok);
  }
  // The page found reads as its walk read it, in the character set carried
  // into it, so that what was found there is highlighted; the page shown
  // again reads as before the walk.
  ctx.Layout = found ? carriedIn : before;
  if (ctx.Page) ctx.Page->Font.charset = ctx.Layout.MeasureCharset;
  // The walk reset the page canvas; drawing the page again brings its links back.
  DrawCurrentPage(s, 0);
  SetBusyPointer(0, busy);
  s.Ui->SetPageStatus(s.PageStatusText());
  return found;
}

}  // namespace kex
