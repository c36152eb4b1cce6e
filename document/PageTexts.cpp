// What the pages of a laid-out report show, as text lines: each page drawn
// aside on a surface that keeps only where its texts stand.
#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "document/Paging.h"
#include "document/PagingWalk.h"
#include "common/Numbers.h"
#include "platform/FileIdentity.h"
#include "platform/RecordingSurface.h"

namespace kex {

namespace {

// A surface that keeps only the text runs drawn and the height each stands
// at, joined into lines: the runs drawn at one height make a line.
class TextLinesSurface final : public RecordingSurface {
 public:
  TextLinesSurface() { record = false; }
  void Print(std::string_view text) override {
    if (!text.empty()) {
      if (y_ && *y_ != CurrentY) lines_.back() += " @" + NumberToText(*y_);
      if (!y_ || *y_ != CurrentY) lines_.emplace_back();
      y_ = CurrentY;
      lines_.back() += text;
    }
    RecordingSurface::Print(text);
  }
  // The lines drawn since the last call.
  std::vector<std::string> Take() {
    if (y_) lines_.back() += " @" + NumberToText(*y_);
    y_.reset();
    return std::move(lines_);
  }

 private:
  std::vector<std::string> lines_;
  std::optional<double> y_;
};

// `pages` (ascending) drawn aside in turn, each page's lines handed to
// `each`; the bar follows them when they are `all` the report's. The page shown, its layout, links and queued commands stay as
// they were; nothing is fetched, run or charted. Times and dates read `at`.
template <class Pages, class Each>
void WalkPageTexts(ReportSession& s, const LocalDateTime& at, const Pages& pages, bool all, Each&& each) {
  paging::Aside(s, [&] {
    InterpreterContext& ctx = s.Interp;
    TextLinesSurface surface;
    FixedClock clock(at);
    ctx.Page = &surface;
    ctx.Time = &clock;
    // Where a line stands, in twips of the page whatever the window's zoom.
    ctx.Layout.ZoomFactor = 1;
    if (s.Progress && all) s.Progress->Start({}, s.PageCount());
    for (const int32_t p : pages) {
      if (s.Progress && s.Progress->Stopped()) break;
      if (s.Progress && all) s.Progress->Advance(p);
      ctx.Pages.CurrentPage = p;
      surface.Cls();
      paging::WalkPage(s, paging::Pass::Draw, surface);
      // The pages drawn leave memory as the walk goes on.
      s.Store.ReleaseWalked(s.CurrentRecord);
      each(p, surface.Take());
    }
  });
}

// The pages `first` to `last`, as WalkPageTexts walks them.
struct PageRange {
  int32_t first, last;
  struct It {
    int32_t p;
    int32_t operator*() const { return p; }
    It& operator++() { return ++p, *this; }
    bool operator!=(const It& o) const { return p != o.p; }
  };
  It begin() const { return {first}; }
  It end() const { return {std::max(first, last + 1)}; }
};

// A record's text as a line drawn reads it: the blanks that pad it count
// for nothing.
std::string_view Padless(std::string_view text) {
  const size_t end = text.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
}

// Records `a`.. of `x` and `b`.. of `y`, `count` of each, alike. Where both
// stores give them as lines of one record each, they are read in runs of
// their text, a stretch of `x`'s held to be compared with `y`'s: taken one
// at a time, each record is made anew from its line.
bool SameRecords(const LineStore& x, int32_t a, const LineStore& y, int32_t b, int32_t count) {
  // A stretch held stays small, however long the page.
  constexpr int32_t kStretch = 256;
  std::string held;
  std::vector<size_t> ends;
  auto anyRun = [](std::string_view) { return true; };
  for (int32_t from = 0; from < count;) {
    const int32_t n = std::min(kStretch, count - from);
    held.clear();
    ends.clear();
    bool read = x.ForEachTextLine(
        a + from, a + from + n - 1,
        [&](std::string_view line) {
          held += Padless(line);
          ends.push_back(held.size());
          return true;
        },
        anyRun);
    if (read && ends.size() == static_cast<size_t>(n)) {
      size_t k = 0;
      bool same = true;
      read = y.ForEachTextLine(
          b + from, b + from + n - 1,
          [&](std::string_view line) {
            const size_t begin = k == 0 ? 0 : ends[k - 1];
            same = Padless(line) == std::string_view(held).substr(begin, ends[k] - begin);
            ++k;
            return same;
          },
          anyRun);
      if (read && !same) return false;
      if (read && k == static_cast<size_t>(n)) {
        from += n;
        continue;
      }
    }
    for (int32_t i = from; i < from + n; ++i) {
      const WorkRecord p = x.Record(a + i), q = y.Record(b + i);
      if (p.Continue != q.Continue || Padless(p.registro) != Padless(q.registro)) return false;
    }
    from += n;
  }
  return true;
}

// The blocks of a report, by marker record: the last record each reads.
class BlockEnds {
 public:
  explicit BlockEnds(ReportSession& s) : s_(s) {}
  int32_t Last(int32_t marker, bool header) {
    auto [at, added] = last_.try_emplace(marker, 0);
    if (added) at->second = paging::WalkBlock(s_, marker, header, paging::Pass::Skip);
    return at->second;
  }

 private:
  ReportSession& s_;
  std::map<int32_t, int32_t> last_;
};

uint64_t DigestOf(const std::vector<std::string>& lines) {
  ContentHash hash;
  for (const std::string& line : lines) {
    hash.Add(line);
    hash.Add(std::string_view("\n", 1));
  }
  return hash.Value();
}

}  // namespace

std::vector<std::vector<std::string>> PageTextLines(ReportSession& s, const LocalDateTime& at) {
  std::vector<std::vector<std::string>> pages;
  WalkPageTexts(s, at, PageRange{1, s.PageCount()}, true,
                [&](int32_t, std::vector<std::string> lines) { pages.push_back(std::move(lines)); });
  return pages;
}

std::vector<std::string> PageTextLinesOf(ReportSession& s, const LocalDateTime& at, int32_t page) {
  std::vector<std::string> shown;
  if (page >= 1 && page <= s.PageCount())
    WalkPageTexts(s, at, PageRange{page, page}, page == 1 && s.PageCount() == 1,
                  [&](int32_t, std::vector<std::string> lines) { shown = std::move(lines); });
  return shown;
}

std::vector<uint64_t> PageTextDigests(ReportSession& s, const LocalDateTime& at) {
  std::vector<uint64_t> digests;
  WalkPageTexts(s, at, PageRange{1, s.PageCount()}, true,
                [&](int32_t, const std::vector<std::string>& lines) { digests.push_back(DigestOf(lines)); });
  return digests;
}

void PageTextDigestsOf(ReportSession& s, const LocalDateTime& at, const std::vector<int32_t>& pages,
                       const std::function<void(int32_t, uint64_t)>& each) {
  WalkPageTexts(s, at, pages, false,
                [&](int32_t page, const std::vector<std::string>& lines) { each(page, DigestOf(lines)); });
}

std::vector<int32_t> PagesMadeOtherwise(ReportSession& a, ReportSession& b, const std::function<void(int32_t)>& each) {
  std::vector<int32_t> otherwise;
  const int32_t pages = std::min(a.PageCount(), b.PageCount());
  const PageIndex& x = a.Pages;
  const PageIndex& y = b.Pages;
  const bool laidOut = x.PagesStarted >= pages && y.PagesStarted >= pages;
  const bool common = a.Interp.CommonLine == b.Interp.CommonLine;
  paging::Aside(a, [&] {
    paging::Aside(b, [&] {
      BlockEnds aBlocks(a), bBlocks(b);
      std::map<std::pair<int32_t, int32_t>, bool> sameBlocks;
      auto sameBlock = [&](int32_t p, int32_t q, bool header) {
        if (p <= 0 || q <= 0) return p <= 0 && q <= 0;
        auto [at, added] = sameBlocks.try_emplace({p, q}, false);
        if (added) {
          const int32_t n = aBlocks.Last(p, header) - p + 1;
          at->second = n == bBlocks.Last(q, header) - q + 1 && SameRecords(a.Store, p, b.Store, q, n);
        }
        return at->second;
      };
      auto footerPlace = [](const ReportSession& s, int32_t page) -> std::optional<PageIndex::FooterPlace> {
        const auto place = s.Pages.FooterPlaces.find(page);
        if (place == s.Pages.FooterPlaces.end() || place->second.Footer != paging::ShownFooter(s.Pages, page))
          return std::nullopt;
        return place->second;
      };
      for (int32_t p = 1; p <= pages; ++p) {
        if (each) each(p);
        // A stopped walk's answer is not used.
        if (a.Progress && a.Progress->Stopped()) break;
        const int32_t aStart = paging::Entry(a.Pages.PageStartIndex, p), bStart = paging::Entry(b.Pages.PageStartIndex, p);
        const int32_t aEnd = paging::Entry(a.Pages.PageEndRecord, p), bEnd = paging::Entry(b.Pages.PageEndRecord, p);
        const std::optional<PageIndex::FooterPlace> aPlace = footerPlace(a, p), bPlace = footerPlace(b, p);
        const bool same =
            laidOut && common && aEnd > aStart && aEnd - aStart == bEnd - bStart &&
            paging::Entry(a.Interp.Pages.PageLabels, p) == paging::Entry(b.Interp.Pages.PageLabels, p) &&
            paging::ShowsCommon(x, p) == paging::ShowsCommon(y, p) && StartOfPage(a, p) == StartOfPage(b, p) &&
            aPlace.has_value() == bPlace.has_value() &&
            (!aPlace || (aPlace->Lift == bPlace->Lift && aPlace->Below == bPlace->Below)) &&
            sameBlock(paging::ShownHeader(x, p), paging::ShownHeader(y, p), true) &&
            sameBlock(paging::ShownFooter(x, p), paging::ShownFooter(y, p), false) &&
            SameRecords(a.Store, aStart + 1, b.Store, bStart + 1, aEnd - aStart);
        if (!same) otherwise.push_back(p);
      }
    });
  });
  return otherwise;
}

}  // namespace kex
