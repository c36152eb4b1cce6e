#include "interp/ShownScan.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/Numbers.h"
#include "common/TextFile.h"
#include "interp/CommandBlock.h"
#include "interp/DrawCommand.h"
#include "interp/LineMasks.h"
#include "interp/ShapeCommands.h"
#include "interp/ShownText.h"
#include "platform/Clock.h"

namespace kex {

namespace {

constexpr size_t kNowhere = std::string_view::npos;

// A move of the position no zoom of the window refuses: it surely takes
// the text after it away from the text before it.
constexpr double kSureMove = kMaxCoordinate / 4;

char UpperAsciiOf(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }
bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool SameUpper(std::string_view text, std::string_view upper) {
  if (text.size() != upper.size()) return false;
  for (size_t i = 0; i < text.size(); ++i)
    if (UpperAsciiOf(text[i]) != upper[i]) return false;
  return true;
}

std::string_view Trimmed(std::string_view text) {
  const size_t b = text.find_first_not_of(' ');
  if (b == kNowhere) return {};
  return text.substr(b, text.find_last_not_of(' ') - b + 1);
}

// The commands of a block's inside, cut at ";" and trimmed, as the passes
// cut them (none past the twentieth).
template <class Take>
void EachCommand(std::string_view inside, Take&& take) {
  size_t start = 0;
  for (int n = 1;; ++n) {
    const size_t semicolon = inside.find(';', start);
    take(Trimmed(inside.substr(start, semicolon == kNowhere ? kNowhere : semicolon - start)));
    if (semicolon == kNowhere || n == kMaxBlockCommands) break;
    start = semicolon + 1;
  }
}

// What a command of a block may do to the text around it, told without
// the state of the page: it surely takes the text after it elsewhere (a
// position), moves it by `tab` twips, turns runs right or centred (or back
// left), or prints a page, date or time word.
struct CommandEffect {
  bool elsewhere = false;
  double tab = 0;
  bool unsureTab = false;
  enum { Keep, Aside, Left } align = Keep;
  bool prints = false;
};

CommandEffect EffectOf(std::string_view command) {
  CommandEffect e;
  if (command.empty()) return e;
  const size_t eq = command.find('=');
  if (eq == kNowhere) {
    // Position words as ApplyPositionWord reads them; "$" columns may be 0.
    if (command == "0") {
      e.elsewhere = true;
    } else if (const double n = NumberFromText(command); n > 0) {
      e.elsewhere = n <= kSureMove;
    } else if (command.front() != '$') {
      if (const std::optional<BareWord> word = FindBareWord(Upper(std::string(command)))) {
        switch (*word) {
          case BareWord::Pag: case BareWord::OfPag: case BareWord::PagAux: case BareWord::PagAuxR:
          case BareWord::Date: case BareWord::Day: case BareWord::Month: case BareWord::Year:
          case BareWord::Time: case BareWord::Hour: case BareWord::Minute: case BareWord::Second:
            e.prints = true;
            break;
          default:
            break;
        }
      }
    }
    return e;
  }
  const std::string_view key = command.substr(0, eq);
  const CommandParts parts = SplitCommand(command);
  if (SameUpper(key, "TAB")) {
    e.tab = NumberFromText(parts.value);
    e.unsureTab = !(std::abs(e.tab) <= kSureMove);
  } else if (SameUpper(key, "XY")) {
    const std::string_view x = CommaField(parts.value, 1);
    const double n = NumberFromText(x);
    e.elsewhere = Trimmed(x).substr(0, 1) != "$" && n > 0 && n <= kSureMove;
  } else if (SameUpper(key, "A")) {
    const std::string v = Upper(parts.value);
    e.align = v == "R" || v == "C" ? CommandEffect::Aside : CommandEffect::Left;
  }
  return e;
}

// Whether a command may be a page, date or time word, told without
// cutting it: most commands hold "=", and the words are few and short.
bool MayPrintWord(std::string_view command) {
  static constexpr std::string_view kWords[] = {"PAG",  "OFPAG", "PAGAUX", "PAGAUX_R", "DATE",   "DAY",
                                                "MONTH", "YEAR", "TIME",   "HOUR",     "MINUTE", "SECOND"};
  if (command.size() < 3 || command.size() > 8 || command.find('=') != kNowhere) return false;
  for (std::string_view word : kWords)
    if (SameUpper(command, word)) return true;
  return false;
}

// What the commands since the last text do to the next: whether it stands
// surely apart from that text.
struct Between {
  bool elsewhere = false, unsure = false, aside = false;
  double tab = 0;
  void Take(const CommandEffect& e) {
    elsewhere = elsewhere || e.elsewhere;
    tab += e.tab;
    unsure = unsure || e.unsureTab;
    if (e.align != CommandEffect::Keep) aside = e.align == CommandEffect::Aside;
  }
  bool Apart() const { return elsewhere || aside || (!unsure && std::abs(tab) >= kJoinedWithinTwips); }
  // Text shown: the position stands at its end; runs keep their alignment.
  void Shown() {
    elsewhere = unsure = false;
    tab = 0;
  }
};

// Every field code of a run, as ApplyRunFilters finds them, letters in
// any case: `take(at, length)`.
template <class Take>
void EachFieldCode(std::string_view run, Take&& take) {
  static constexpr std::string_view kCodes[] = {"@@OFPAG", "@@PAGAUX_R", "@@PAGAUX", "@@PAGE", "@@PAG",
                                                "@@DATE",  "@@DAY",      "@@MONTH",  "@@YEAR", "@@TIME",
                                                "@@HOUR",  "@@MINUTE",   "@@SECOND"};
  for (size_t at = run.find("@@"); at != kNowhere;) {
    size_t length = 0;
    for (std::string_view code : kCodes)
      if (SameUpper(run.substr(at, code.size()), code)) {
        length = code.size();
        break;
      }
    if (length == 0) {
      at = run.find("@@", at + 1);
      continue;
    }
    take(at, length);
    at = run.find("@@", at + length);
  }
}

}  // namespace

ShownTextScan::ShownTextScan(const SearchState& search, const std::vector<int>& codePages, const PageNumbering& pages,
                             Clock& clock) {
  pairs_.assign(size_t{256} * 256, false);
  // What page numbers, labels, dates and times may print, as typed.
  std::string printed = "0123456789+-";
  for (const std::string& label : pages.PageLabels)
    for (char c : label)
      if (printed.find(c) == std::string::npos) printed += c;
  const LocalDateTime now = clock.Now();
  const std::string dateUtf8 = clock.ShortDate(now) + clock.LongTime(now);
  // As written, the text without its outer blanks: a blank of a run beside
  // it may show them.
  const std::u32string& typed = search.SearchCharacters();
  const size_t b = typed.find_first_not_of(U' ');
  const std::u32string trimmed = b == std::u32string::npos ? U"" : typed.substr(b, typed.find_last_not_of(U' ') - b + 1);
  const bool anyCase = search.MatchCase != 1;
  writtenIn_.reserve(codePages.size());
  for (int codePage : codePages) {
    if (!search.SingleByteSearch(codePage)) continue;
    const std::array<unsigned char, 256>* drawn = DrawnClasses(codePage, anyCase);
    const std::optional<std::string> bytes = drawn ? EncodeAsDrawn(trimmed, codePage, anyCase) : std::nullopt;
    if (!bytes) continue;
    if (bytes->empty()) {
      everything_ = true;  // blanks only
      continue;
    }
    written_.Add(writtenIn_.emplace_back(*bytes, drawn));
    const std::array<unsigned char, 256>* fold = DrawnClasses(codePage, true);
    const std::optional<std::string> folded = fold ? EncodeAsDrawn(search.SearchCharacters(), codePage, true) : std::nullopt;
    if (!folded) continue;
    Written& w = pages_.emplace_back();
    w.fold = *fold;
    for (char c : *folded)
      if (c != ' ') w.needle += c;
    if (w.needle.empty()) everything_ = true;
    for (char c : printed + Utf8ToCodePage(dateUtf8, codePage))
      if (c != ' ') w.values.set(w.fold[static_cast<unsigned char>(c)]);
    for (char c : w.needle) w.valuesShow = w.valuesShow || w.values.test(static_cast<unsigned char>(c));
    valuesShow_ = valuesShow_ || w.valuesShow;
    joins_ = joins_ || w.needle.size() >= 2;
    // The bytes of each folded byte, for the pairs standing side by side.
    std::array<std::vector<unsigned char>, 256> bytesOf;
    for (int b = 0; b < 256; ++b) bytesOf[w.fold[static_cast<size_t>(b)]].push_back(static_cast<unsigned char>(b));
    for (size_t k = 1; k < w.needle.size(); ++k)
      for (unsigned char a : bytesOf[static_cast<unsigned char>(w.needle[k - 1])])
        for (unsigned char b : bytesOf[static_cast<unsigned char>(w.needle[k])]) {
          pairs_[size_t{a} * 256 + b] = true;
          before_[a] = true;
        }
  }
  for (std::string_view word : {"PAG", "OFPAG", "PAGAUX", "PAGAUX_R", "DATE", "DAY", "MONTH", "YEAR", "TIME", "HOUR",
                                "MINUTE", "SECOND"}) {
    wordEnds_[static_cast<unsigned char>(word.back())] = true;
    wordEnds_[static_cast<unsigned char>(word.back() + 32)] = true;
  }
}

size_t ShownTextScan::In(std::string_view text, char open, char close) const {
  const size_t written = written_.In(text);
  if (pages_.empty()) return written;
  if (everything_) return text.empty() ? written : 0;
  const size_t shown = FirstMayShow(text.substr(0, written == kNowhere ? text.size() : written), open, close);
  return shown != kNowhere ? shown : written;
}

namespace {

// The line of `text` (whole lines) that byte `at` stands in, without its end.
std::string_view LineAround(std::string_view text, size_t at) {
  const void* before = at > 0 ? ::memrchr(text.data(), '\n', at) : nullptr;
  const size_t b = before ? static_cast<size_t>(static_cast<const char*>(before) - text.data()) + 1 : 0;
  const void* after = std::memchr(text.data() + at, '\n', text.size() - at);
  size_t e = after ? static_cast<size_t>(static_cast<const char*>(after) - text.data()) : text.size();
  if (e > b && text[e - 1] == '\r') --e;
  return text.substr(b, e - b);
}

// The next "@@" of `text` from `from` on; npos when none.
size_t FindCode(std::string_view text, size_t from) {
  return from >= text.size() ? kNowhere : text.find("@@", from);
}

// Where among 64 bytes a line may begin to show the text, each after the
// byte it must follow: an open delimiter after anything but a close
// (after text, a row of blocks begins), a close or ";" after a letter or a
// blank (a word's end).
struct Events {
  uint64_t opens = 0, ends = 0;
};

Events EventsOf(const BlockMasks& b, const BlockMasks* before) {
  const uint64_t words = b.letters | b.blanks, wordsBefore = before ? before->letters | before->blanks : 0;
  const uint64_t afterClose = (b.closes << 1) | (before ? before->closes >> 63 : 0);
  const uint64_t afterWord = (words << 1) | (wordsBefore >> 63);
  return {b.opens & ~afterClose, (b.closes | b.semicolons) & afterWord};
}

}  // namespace

// The first line that may show the text, told by the few bytes where it
// may begin to: an open delimiter after text (a row of blocks between two
// texts), the end of a command that may be a page word, a field code.
size_t ShownTextScan::FirstMayShow(std::string_view text, char open, char close) const {
  const size_t n = text.size();
  // The masks of a few kilobytes at a time, the last 64 bytes of the text
  // read from a copy.
  constexpr size_t kBlocks = 64;
  BlockMasks masks[kBlocks + 1];
  const BlockMasks* before = nullptr;
  // Field codes, where values print part of the text.
  size_t code = valuesShow_ ? FindCode(text, 0) : kNowhere;
  for (size_t first = 0; first < n; first += 64 * kBlocks) {
    const size_t blocks = std::min(kBlocks, (n - first) / 64);
    MaskBlocks(text.data() + first, blocks, open, close, open, masks);
    size_t count = blocks;
    if (blocks < kBlocks && first + 64 * blocks < n) {
      char last[64] = {};
      std::memcpy(last, text.data() + first + 64 * blocks, n - first - 64 * blocks);
      MaskBlocks(last, 1, open, close, open, masks + blocks);
      ++count;
    }
    for (size_t j = 0; j < count; ++j) {
      const size_t base = first + 64 * j;
      const Events e = EventsOf(masks[j], before);
      before = &masks[j];
      uint64_t events = (joins_ ? e.opens : 0) | (valuesShow_ ? e.ends : 0);
      if (base + 64 > n) events &= ~uint64_t{0} >> (base + 64 - n);
      for (; events != 0; events &= events - 1) {
        const size_t at = base + static_cast<size_t>(__builtin_ctzll(events));
        const uint64_t one = uint64_t{1} << (at - base);
        // A field code before: its line first.
        while (code < at) {
          if (LooseLineShows(LineAround(text, code), open, close))
            return static_cast<size_t>(LineAround(text, code).data() - text.data());
          code = FindCode(text, code + 2);
        }
        // Most are told by the byte before them.
        const unsigned char previous = at > 0 ? static_cast<unsigned char>(text[at - 1]) : '\n';
        bool may = false;
        if ((e.opens & one) && joins_ && (before_[previous] || previous == ' '))
          may = JoinMayShow(text, at, open, close);
        if (!may && (e.ends & one) && valuesShow_ && (wordEnds_[previous] || previous == ' '))
          may = WordMayPrint(text, at, open, close);
        if (may) return static_cast<size_t>(LineAround(text, at).data() - text.data());
      }
    }
    // The masks of this stretch go; the last one is kept for the next.
    if (count > 0) {
      masks[kBlocks] = masks[count - 1];
      before = &masks[kBlocks];
    }
  }
  for (; code != kNowhere; code = FindCode(text, code + 2))
    if (LooseLineShows(LineAround(text, code), open, close))
      return static_cast<size_t>(LineAround(text, code).data() - text.data());
  return kNowhere;
}

// Whether the row of blocks beginning with the open delimiter at `at` may
// join the text before it, as two bytes side by side in the text looked
// for, to the text after it; then the line is read as LooseLineShows
// reads it.
bool ShownTextScan::JoinMayShow(std::string_view text, size_t at, char open, char close) const {
  size_t b = at;
  while (b > 0 && text[b - 1] == ' ') --b;
  // After a block (or nothing) this open goes on a row begun before.
  if (b == 0 || !before_[static_cast<unsigned char>(text[b - 1])]) return false;
  const unsigned char before = static_cast<unsigned char>(text[b - 1]);
  size_t q = at, end = at;
  while (q < text.size() && text[q] == open) {
    size_t c = q + 1;
    while (c < text.size() && text[c] != close && text[c] != '\n') ++c;
    // A block open to the line's end: read whole.
    if (c >= text.size() || text[c] != close) return LooseLineShows(LineAround(text, at), open, close);
    end = q = c + 1;
    while (q < text.size() && text[q] == ' ') ++q;
  }
  if (q >= text.size() || !pairs_[size_t{before} * 256 + static_cast<unsigned char>(text[q])]) return false;
  return ChainKeepsJoined(text.substr(at, end - at), open, close) && LooseLineShows(LineAround(text, at), open, close);
}

// Whether the command that ends at `at` (a close delimiter or ";") may be
// a page or date word: then the line is read as LooseLineShows reads it.
bool ShownTextScan::WordMayPrint(std::string_view text, size_t at, char open, char close) const {
  size_t e = at;
  while (e > 0 && text[e - 1] == ' ') --e;
  if (e == 0 || !wordEnds_[static_cast<unsigned char>(text[e - 1])]) return false;
  size_t k = e;
  while (k > 0 && (IsAsciiLetter(text[k - 1]) || text[k - 1] == '_') && e - k < 9) --k;
  const std::string_view word = text.substr(k, e - k);
  while (k > 0 && text[k - 1] == ' ') --k;
  if (k == 0 || (text[k - 1] != open && text[k - 1] != ';') || !MayPrintWord(word)) return false;
  return LooseLineShows(LineAround(text, at), open, close);
}

// Whether a row of blocks may leave the text after it joined to the text
// before it: it moves nothing surely away, and turns no runs right.
bool ShownTextScan::ChainKeepsJoined(std::string_view chain, char open, char close) const {
  Between between;
  for (size_t i = 0; i < chain.size();) {
    const size_t o = chain.find(open, i);
    if (o == kNowhere) break;
    const size_t c = chain.find(close, o + 1);
    if (c == kNowhere) break;
    EachCommand(chain.substr(o + 1, c - o - 1), [&](std::string_view command) {
      const CommandEffect e = EffectOf(command);
      between.Take(e);
      // What prints here stands between the two texts, as no part of the text.
      between.elsewhere = between.elsewhere || (e.prints && !valuesShow_);
    });
    i = c + 1;
  }
  return !between.Apart();
}

// The line read in every state the page may be in: its runs and what its
// page and date words print, blanks left out and letters in capitals,
// split where text surely stands apart; a value a word or field code may
// print stands for any row of the bytes values print. Whether the needle
// is in one of those texts, in any code page.
bool ShownTextScan::LooseLineShows(std::string_view line, char open, char close) const {
  constexpr int kValue = -1;
  for (const Written& w : pages_) {
    const std::string& needle = w.needle;
    const size_t n = needle.size();
    std::vector<char> reach(n + 1, 0), next(n + 1, 0);
    bool found = false;
    auto begin = [&] { std::fill(reach.begin(), reach.end(), 0); };
    auto add = [&](int token) {
      reach[0] = 1;
      if (token == kValue) {
        next = reach;
        for (size_t i = 0; i < n; ++i)
          if (next[i] && w.values.test(static_cast<unsigned char>(needle[i]))) next[i + 1] = 1;
      } else {
        std::fill(next.begin(), next.end(), 0);
        for (size_t i = 0; i < n; ++i)
          if (reach[i] && static_cast<unsigned char>(needle[i]) == token) next[i + 1] = 1;
      }
      reach.swap(next);
      found = found || reach[n];
    };
    auto addText = [&](std::string_view run) {
      size_t from = 0;
      auto bytes = [&](std::string_view part) {
        for (char c : part)
          if (c != ' ') add(w.fold[static_cast<unsigned char>(c)]);
      };
      EachFieldCode(run, [&](size_t at, size_t length) {
        bytes(run.substr(from, at - from));
        if (w.valuesShow) add(kValue);
        else begin();
        from = at + length;
      });
      bytes(run.substr(from));
    };
    // Where the next run stands against the text before it.
    Between between;
    begin();
    for (size_t i = 0; i < line.size() && !found;) {
      const size_t o = line.find(open, i);
      const std::string_view run = line.substr(i, o == kNowhere ? kNowhere : o - i);
      if (run.find_first_not_of(' ') != kNowhere) {
        if (between.Apart()) begin();
        addText(run);
        between.Shown();
      }
      if (o == kNowhere) break;
      const size_t c = line.find(close, o + 1);
      if (c == kNowhere) return true;
      EachCommand(line.substr(o + 1, c - o - 1), [&](std::string_view command) {
        const CommandEffect e = EffectOf(command);
        between.Take(e);
        if (!e.prints) return;
        // Printed where the text before ended; the text after follows it.
        if (w.valuesShow) add(kValue);
        else begin();
        between.Shown();
      });
      i = c + 1;
    }
    if (found) return true;
  }
  return false;
}

}  // namespace kex
