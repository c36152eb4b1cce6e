#include "interp/ShownScan.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/Numbers.h"
#include "common/TextFile.h"
#include "interp/CommandBlock.h"
#include "interp/DrawCommand.h"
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
  matchCase_ = search.MatchCase == 1;
  pairs_.assign(size_t{256} * 256, false);
  // What page numbers, labels, dates and times may print, as typed.
  std::string printed = "0123456789+-";
  for (const std::string& label : pages.PageLabels)
    for (char c : label)
      if (printed.find(c) == std::string::npos) printed += c;
  const LocalDateTime now = clock.Now();
  const std::string dateUtf8 = clock.ShortDate(now) + clock.LongTime(now);
  for (int codePage : codePages) {
    const FoldedSearch* one = search.SingleByteSearch(codePage);
    if (!one) continue;
    written_.Add(*one);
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
        for (unsigned char b : bytesOf[static_cast<unsigned char>(w.needle[k])]) pairs_[size_t{a} * 256 + b] = true;
  }
}

size_t ShownTextScan::In(std::string_view text, char open, char close) const {
  const size_t written = written_.In(text);
  if (pages_.empty()) return written;
  if (everything_) return text.empty() ? written : 0;
  const std::string_view before = text.substr(0, written == kNowhere ? text.size() : written);
  const size_t filter = FilterCommandIn(before, open, close);
  const std::string_view lines = before.substr(0, filter == kNowhere ? before.size() : filter);
  if (joins_ || valuesShow_) {
    for (size_t b = 0; b < lines.size();) {
      const void* lf = std::memchr(lines.data() + b, '\n', lines.size() - b);
      const size_t e = lf ? static_cast<size_t>(static_cast<const char*>(lf) - lines.data()) : lines.size();
      // Lines a CR alone ends are read together, as one: more may show, none less.
      const size_t end = e > b && lines[e - 1] == '\r' ? e - 1 : e;
      if (end > b && LineMayShow(lines.substr(b, end - b), open, close)) return b;
      b = e + 1;
    }
  }
  return filter != kNowhere ? filter : written;
}

// A mask, or with letter case kept a case filter, may make a run show
// anything: the first command that sets one.
size_t ShownTextScan::FilterCommandIn(std::string_view text, char open, char close) const {
  (void)close;
  for (const char* eq = static_cast<const char*>(std::memchr(text.data(), '=', text.size())); eq;
       eq = static_cast<const char*>(std::memchr(eq + 1, '=', text.size() - static_cast<size_t>(eq + 1 - text.data())))) {
    const size_t at = static_cast<size_t>(eq - text.data());
    size_t k = at;
    while (k > 0 && IsAsciiLetter(text[k - 1]) && at - k < 8) --k;
    if (k == at || (k > 0 && IsAsciiLetter(text[k - 1]))) continue;
    const std::string_view key = text.substr(k, at - k);
    const bool filter = SameUpper(key, "FORMAT") || SameUpper(key, "MASK") ||
                        (matchCase_ && (SameUpper(key, "UPPER") || SameUpper(key, "UCASE") || SameUpper(key, "LOWER") ||
                                        SameUpper(key, "LCASE") || SameUpper(key, "FUP") || SameUpper(key, "FIRSTUP")));
    if (!filter) continue;
    while (k > 0 && text[k - 1] == ' ') --k;
    if (k > 0 && (text[k - 1] == open || text[k - 1] == ';')) return at;
  }
  return kNowhere;
}

// Whether the line may show the text: the text on both sides of a row of
// blocks may read as two bytes side by side in it, or a page or date value
// may print part of it; then the line is read as LooseLineShows reads it.
bool ShownTextScan::LineMayShow(std::string_view line, char open, char close) const {
  bool closer = valuesShow_ && line.find("@@") != kNowhere;
  int before = -1;                // the last byte of text before the blocks
  size_t chain = kNowhere, chainEnd = 0;  // the row of blocks since that text
  for (size_t i = 0; !closer;) {
    const size_t o = line.find(open, i);
    const std::string_view text = line.substr(i, o == kNowhere ? kNowhere : o - i);
    const size_t first = text.find_first_not_of(' ');
    if (first != kNowhere) {
      if (chain != kNowhere && before >= 0 && joins_ &&
          pairs_[static_cast<size_t>(before) * 256 + static_cast<unsigned char>(text[first])] &&
          ChainKeepsJoined(line.substr(chain, chainEnd - chain), open, close))
        closer = true;
      before = static_cast<unsigned char>(text[text.find_last_not_of(' ')]);
      chain = kNowhere;
    }
    if (o == kNowhere) break;
    const size_t c = line.find(close, o + 1);
    if (c == kNowhere) {
      closer = true;  // a block open to the line's end
      break;
    }
    if (chain == kNowhere) chain = o;
    chainEnd = c + 1;
    if (valuesShow_)
      EachCommand(line.substr(o + 1, c - o - 1), [&](std::string_view command) { closer = closer || MayPrintWord(command); });
    i = c + 1;
  }
  return closer && LooseLineShows(line, open, close);
}

// Whether a row of blocks may leave the text after it joined to the text
// before it: it moves nothing surely away, and turns no runs right.
bool ShownTextScan::ChainKeepsJoined(std::string_view chain, char open, char close) const {
  bool elsewhere = false, unsure = false, aside = false;
  double tab = 0;
  for (size_t i = 0; i < chain.size();) {
    const size_t o = chain.find(open, i);
    if (o == kNowhere) break;
    const size_t c = chain.find(close, o + 1);
    if (c == kNowhere) break;
    EachCommand(chain.substr(o + 1, c - o - 1), [&](std::string_view command) {
      const CommandEffect e = EffectOf(command);
      elsewhere = elsewhere || e.elsewhere;
      tab += e.tab;
      unsure = unsure || e.unsureTab;
      if (e.align != CommandEffect::Keep) aside = e.align == CommandEffect::Aside;
      // What prints here stands between the two texts, as no part of the text.
      elsewhere = elsewhere || (e.prints && !valuesShow_);
    });
    i = c + 1;
  }
  return !(elsewhere || aside || (!unsure && std::abs(tab) >= kJoinedWithinTwips));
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
    bool elsewhere = false, unsure = false, aside = false;
    double tab = 0;
    begin();
    for (size_t i = 0; i < line.size() && !found;) {
      const size_t o = line.find(open, i);
      const std::string_view run = line.substr(i, o == kNowhere ? kNowhere : o - i);
      if (run.find_first_not_of(' ') != kNowhere) {
        if (elsewhere || aside || (!unsure && std::abs(tab) >= kJoinedWithinTwips)) begin();
        addText(run);
        elsewhere = unsure = false;
        tab = 0;
      }
      if (o == kNowhere) break;
      const size_t c = line.find(close, o + 1);
      if (c == kNowhere) return true;
      EachCommand(line.substr(o + 1, c - o - 1), [&](std::string_view command) {
        const CommandEffect e = EffectOf(command);
        elsewhere = elsewhere || e.elsewhere;
        tab += e.tab;
        unsure = unsure || e.unsureTab;
        if (e.align != CommandEffect::Keep) aside = e.align == CommandEffect::Aside;
        if (!e.prints) return;
        // Printed where the text before ended; the text after follows it.
        if (w.valuesShow) add(kValue);
        else begin();
        elsewhere = unsure = false;
        tab = 0;
      });
      i = c + 1;
    }
    if (found) return true;
  }
  return false;
}

}  // namespace kex
