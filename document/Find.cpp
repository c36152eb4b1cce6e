#include "document/Find.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <utility>

#include "common/LanguageTable.h"
#include "common/Paths.h"
#include "common/TextFile.h"
#include "document/Paging.h"
#include "document/ReportSession.h"
#include "interp/ReportLineKind.h"
#include "platform/CodePage.h"
#include "platform/MessageBoxes.h"
#include "platform/Surface.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace kex {
namespace {

// `text` ends in `upper`, ASCII letters taken in capitals.
bool EndsWithUpper(std::string_view text, std::string_view upper) {
  return text.size() >= upper.size() && StartsWithUpper(text.substr(text.size() - upper.size()), upper);
}

// The pages a find walk may pass over without measuring them: the raw text
// of every line the page's walk would read is scanned, and a page passes
// when no line can hold the find text and none can change how the lines
// after it are read. Measuring a page tells the same then: no hit, and the
// layout the next page starts from as it was. What a line can change by:
// a character set (CS=, CHARSET=), a line spacing (SPACING=), a block left
// open at its end, or being a section heading. Anything else ends in
// CurrentY and the footer's top, which each page's walk sets afresh. Where
// the store reads the lines from the report's text, the lines of many pages
// are scanned together, counted by their line ends, up to the first that
// may not pass.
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
    if (!Ready(page)) return page - 1;
    const PageIndex& index = s_.Pages;
    limit = std::min({limit, *s_.Interp.Pages.PageCount, static_cast<int32_t>(index.PageEndRecord.size()) - 1});
    const int32_t from = index.PageStartIndex[static_cast<size_t>(page)] + 1;
    // Records changed since the load are read one by one: only the pages
    // before the first of them are scanned together.
    while (limit >= page && !s_.Store.ReadsTextOf(from, index.PageEndRecord[static_cast<size_t>(limit)]))
      limit = page + (limit - page) / 2 - (limit == page);
    int32_t through = page - 1;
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
    if (through < page && Passable(page)) through = page;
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
    if (!l.CommandBlockText.empty() || l.LineSpacing != l.DefaultSpacing) return false;
    if (l.OpenDelimiter == l.CloseDelimiter || l.OpenDelimiter == ' ' || l.CloseDelimiter == ' ') return false;
    // Two-byte text hides delimiters and letters in its characters.
    const int codePage = CodePageOfCharset(l.MeasureCharset);
    if (!CapitalBytes(codePage)) return false;
    if (codePage != codePage_) {
      blocks_.clear();
      codePage_ = codePage;
    }
    search_ = ctx.Search.SingleByteSearch(codePage);
    open_ = l.OpenDelimiter;
    close_ = l.CloseDelimiter;
    if (!commonChecked_) {
      commonPasses_ = LinePasses(TrimmedView(ctx.CommonLine));
      commonChecked_ = true;
    }
    return commonPasses_;
  }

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
  // text on to about `last`: a line the scan cannot tell a single record of
  // (longer than a record, a marker, ended by a CR alone), or one
  // LinePasses refuses, or the text's end. Lines are told by their LF.
  int32_t FirstRecordStopping(int32_t from, int32_t last) {
    int32_t record = from;
    s_.Store.ForEachTextRun(from, [&](std::string_view run) {
      size_t lines = 0;
      const bool passes = LinesPass(run, lines);
      record += static_cast<int32_t>(lines);
      return passes && record <= last;
    });
    return record;
  }

  // Whether every line of `run` ends in an LF and passes; `lines` receives
  // how many do before the first that does not.
  bool LinesPass(std::string_view run, size_t& lines) const {
    const char* t = run.data();
    size_t begin = 0;  // of the line being read
    // A byte that ends a line or may name a command.
    auto take = [&](size_t at) {
      const char c = t[at];
      if (c == '=') {
        // Most "=" follow no two bytes that could end such a command.
        const char c1 = static_cast<char>(at >= 2 ? t[at - 1] | 0x20 : 0), c2 = static_cast<char>(at >= 2 ? t[at - 2] | 0x20 : 0);
        return ((c1 != 's' || c2 != 'c') && (c1 != 't' || c2 != 'e') && (c1 != 'g' || c2 != 'n')) ||
               CommandPasses(run.substr(0, at));
      }
      // A CR followed by an LF ends its line with it.
      if (c == '\r') return at + 1 < run.size() && t[at + 1] == '\n';
      const size_t e = at > begin && t[at - 1] == '\r' ? at - 1 : at;
      // Most lines begin with no blank and end their last block.
      const char first = t[begin];
      if (e > begin && !(e - begin <= kRecordTextLength && first != ' ' && first != ':' && first != '[' && t[e - 1] == close_) &&
          !ShapePasses(run.substr(begin, e - begin)))
        return false;
      ++lines;
      begin = at + 1;
      return true;
    };
    auto scan = [&] {
      const size_t size = run.size();
      size_t i = 0;
#ifdef __SSE2__
      const __m128i lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r'), eq = _mm_set1_epi8('=');
      auto hits = [&](size_t at) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + at));
        return static_cast<uint32_t>(_mm_movemask_epi8(
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, lf), _mm_cmpeq_epi8(x, cr)), _mm_cmpeq_epi8(x, eq))));
      };
      for (; i + 32 <= size; i += 32) {
        for (uint32_t m = hits(i) | hits(i + 16) << 16; m; m &= m - 1)
          if (!take(i + static_cast<size_t>(__builtin_ctz(m)))) return;
      }
#endif
      for (; i < size; ++i) {
        const char c = t[i];
        if ((c == '\n' || c == '=' || c == '\r') && !take(i)) return;
      }
    };
    scan();
    // The find text is looked for in the lines that passed: a line holding
    // it stops the pages there.
    const size_t hit = search_ ? search_->In(run.substr(0, begin)) : std::string_view::npos;
    if (hit != std::string_view::npos) {
      lines = static_cast<size_t>(std::count(t, t + hit, '\n'));
      return false;
    }
    // A line that does not pass, or one the text ends without an LF.
    return begin == run.size();
  }

  // A line as LineShapePasses takes it, and one record: no marker (which
  // may make three, and change the header), no longer than a record.
  bool ShapePasses(std::string_view line) const {
    if (line.size() > kRecordTextLength) return false;
    const size_t b = line.find_first_not_of(' ');
    if (b == std::string_view::npos) return true;
    if (line[b] == ':' || line[b] == '[') return false;
    // Outer blanks hold no delimiter.
    return LineShapePasses(line.substr(b));
  }

  // The text up to an "=" does not end in a command changing the character
  // set or the spacing.
  static bool CommandPasses(std::string_view before) {
    return !EndsWithUpper(before, "CS") && !EndsWithUpper(before, "CHARSET") && !EndsWithUpper(before, "SPACING");
  }

  bool RecordsPass(int32_t first, int32_t last) {
    bool passes = true;
    // The lines themselves where the store can give them: the find text
    // and the commands are then looked for over many lines at once.
    if (s_.Store.ForEachTextLine(
            first, last, [&](std::string_view line) { return passes = LineShapePasses(TrimmedView(line)); },
            [&](std::string_view run) { return passes = TextPasses(run); }))
      return passes;
    passes = true;
    if (s_.Store.ForEachTextRecord(first, last, [&](const WorkRecord& rec) {
          return passes = !rec.Continue && LinePasses(TrimmedView(rec.registro));
        }))
      return passes;
    WorkRecord rec;
    for (int32_t r = first; r <= last; ++r) {
      // Past the end reads as the end of the report, which passes.
      if (!scan_.Read(r, rec)) continue;
      // A line over two records is read joined: left to the measure pass.
      if (rec.Continue || !LinePasses(TrimmedView(rec.registro))) return false;
    }
    return true;
  }

  bool LinePasses(std::string_view line) const {
    return line.empty() || (LineShapePasses(line) && TextPasses(line));
  }

  // What a trimmed line may not be: a section heading, or a line whose last
  // block is left open.
  bool LineShapePasses(std::string_view line) const {
    if (line.empty()) return true;
    if (line.front() == ':') return false;
    // A block still open at the end of the line runs on into the next one:
    // the delimiter nearest the end tells (the two differ).
    for (size_t i = line.size(); i > 0; --i) {
      if (line[i - 1] == close_) return true;
      if (line[i - 1] == open_) return false;
    }
    return true;
  }

  // What no line of `text` may hold: the find text, or a command changing
  // the character set or the spacing. Over many lines at once it may answer
  // false where each line alone would pass (the find text across a line's
  // end or in its outer blanks): the page is then measured, which tells the
  // same.
  bool TextPasses(std::string_view line) const {
    if (search_ && search_->In(line) != std::string_view::npos) return false;
    for (const char* eq = static_cast<const char*>(std::memchr(line.data(), '=', line.size())); eq;
         eq = static_cast<const char*>(std::memchr(eq + 1, '=', line.size() - static_cast<size_t>(eq + 1 - line.data())))) {
      const std::string_view before = line.substr(0, static_cast<size_t>(eq - line.data()));
      if (!CommandPasses(before)) return false;
    }
    return true;
  }

  ReportSession& s_;
  StoreScan scan_;
  const FoldedSearch* search_ = nullptr;
  char open_ = '{', close_ = '}';
  int codePage_ = 0;
  bool commonChecked_ = false, commonPasses_ = false;
  std::map<std::pair<int32_t, int32_t>, bool> blocks_;  // by header and footer record
};

// Pages passed over between two looks at the status bar.
constexpr int32_t kPassAtOnce = 1024;

}  // namespace

bool FindInReport(ReportSession& s, FindMode mode, int32_t returnPage, BusyPointer& busy) {
  InterpreterContext& ctx = s.Interp;
  PageNumbering& pages = ctx.Pages;
  ctx.Search.SearchHits = 0;
  // The find text is written in the active character set; the pages are
  // read from the character set the page shown left, as drawing them on
  // would.
  if (ctx.Language) ctx.Search.TextCharset = ctx.Language->ActiveCharset;
  if (ctx.Page) ctx.Layout.MeasureCharset = ctx.Page->Font.charset;
  if (mode == FindMode::FindAgain) returnPage = pages.CurrentPage;
  SetBusyPointer(1, busy);
  const int32_t lastIndexed = s.Pages.MaxPages();
  PassablePages passable(s);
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
    const LanguageTable& l = *ctx.Language;
    ctx.Boxes->Show(l(280), l(140), BoxIcon::Exclamation, BoxButtons::Ok);
    pages.CurrentPage = returnPage;
  }
  // The walk reset the page canvas; drawing the page again brings its links back.
  DrawCurrentPage(s, 0);
  SetBusyPointer(0, busy);
  s.Ui->SetPageStatus(s.PageStatusText());
  return found;
}

}  // namespace kex
