#include "document/Find.h"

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
// CurrentY and the footer's top, which each page's walk sets afresh.
class PassablePages {
 public:
  explicit PassablePages(ReportSession& s) : s_(s), scan_(s.Store) {}

  bool Passable(int32_t page) {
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
    if (!commonPasses_ || !BlocksPass(page)) return false;
    const size_t p = static_cast<size_t>(page);
    const int32_t first = index.PageStartIndex[p] + 1, last = index.PageEndRecord[p];
    return last >= first && RecordsPass(first, last);
  }

  // A page was measured: what was found passable may read otherwise now.
  void Forget() {
    blocks_.clear();
    commonChecked_ = false;
  }

 private:
  bool BlocksPass(int32_t page) {
    WorkRecord first;
    scan_.Read(s_.Pages.PageStartIndex[static_cast<size_t>(page)] + 1, first);
    const int32_t header = first.HeaderStart;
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
      if (EndsWithUpper(before, "CS") || EndsWithUpper(before, "CHARSET") || EndsWithUpper(before, "SPACING"))
        return false;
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
    if (passable.Passable(pages.CurrentPage)) {
      s.CurrentRecord = s.Pages.PageEndRecord[static_cast<size_t>(pages.CurrentPage)];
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
