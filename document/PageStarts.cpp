// What each page of a laid-out report begins with: recorded as the pages
// are walked in order once they are laid out, so a page is drawn, found and
// printed from its own start, whichever page came before it.
#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "document/PageFit.h"
#include "document/Paging.h"
#include "document/PagingWalk.h"
#include "document/PlainPaging.h"
#include "document/ReportSession.h"
#include "interp/CarryReportLine.h"
#include "interp/CommandTally.h"
#include "interp/DrawCommand.h"
#include "platform/ChartRenderer.h"
#include "platform/MessageBoxes.h"
#include "platform/RecordingSurface.h"
#include "platform/Surface.h"

namespace kex {
namespace paging {
namespace {

// Pages walked as they are drawn, at 100 per cent on a surface that keeps
// nothing, with nothing shown, run, queued, registered or found: the state
// each leaves for the next. Whatever the walks touch is put back after them.
class AsideWalk {
 public:
  // `surface`: what the walks draw on, else a surface that keeps nothing.
  explicit AsideWalk(ReportSession& s, Surface* surface = nullptr) : s_(s), ctx_(s.Interp) {
    nowhere_.record = false;
    ctx_.Page = surface ? surface : &nowhere_;
    ctx_.Host = &host_;
    ctx_.Boxes = &boxes_;
    // On a surface of its own a chart takes its place, its picture unmade.
    ctx_.Charts = surface ? &placedCharts_ : nullptr;
    ctx_.ShowInterpreterErrors = 'N';
    ctx_.ExecArmed = 0;
    ctx_.ReadingAnnotations = 0;
    ctx_.Layout.ZoomFactor = 1;
    ctx_.Layout.PassActive = false;
    std::swap(ctx_.Search, search_);
  }
  ~AsideWalk() {
    ctx_.Layout = std::move(layout_);
    ctx_.Page = surface_;
    ctx_.Host = hostKept_;
    ctx_.Boxes = boxesKept_;
    ctx_.Charts = charts_;
    ctx_.ShowInterpreterErrors = showErrors_;
    ctx_.ExecArmed = execArmed_;
    ctx_.ReadingAnnotations = readingAnnotations_;
    ctx_.PendingExecs = std::move(pendingExecs_);
    if (postShow_)
      ctx_.PostShowQueue = std::move(*postShow_);
    else
      ctx_.PostShowQueue.Clear();
    ctx_.Links = std::move(links_);
    ctx_.ChartProperties = std::move(chartProperties_);
    ctx_.ChartsOnPage = chartsOnPage_;
    std::swap(ctx_.Search, search_);
    ctx_.Markable = markable_;
    ctx_.Pages.CurrentPage = page_;
    s_.CurrentRecord = record_;
  }
  AsideWalk(const AsideWalk&) = delete;
  AsideWalk& operator=(const AsideWalk&) = delete;

  // What drawing page `page` from `start` leaves; `printer`, when given,
  // draws each line.
  PageStartState Walk(int32_t page, const PageStartState& start, PageLinePrinter* printer = nullptr) {
    ctx_.Pages.CurrentPage = page;
    WalkPage(s_, printer ? Pass(Pass::Print, printer) : Pass(Pass::Draw), *ctx_.Page, &start);
    return Left();
  }
  // Page `page` begins from `start`, to be walked by the caller.
  void Begin(int32_t page, const PageStartState& start) {
    ctx_.Pages.CurrentPage = page;
    BeginPage(ctx_, start, *ctx_.Page);
  }
  // What the walk leaves for the next page.
  PageStartState Left() const { return TakePageStart(ctx_, *ctx_.Page); }

 private:
  ReportSession& s_;
  InterpreterContext& ctx_;
  LayoutState layout_ = ctx_.Layout;
  Surface* surface_ = ctx_.Page;
  InterpreterHost* hostKept_ = ctx_.Host;
  MessageBoxes* boxesKept_ = ctx_.Boxes;
  ChartRenderer* charts_ = ctx_.Charts;
  char showErrors_ = ctx_.ShowInterpreterErrors;
  int16_t execArmed_ = ctx_.ExecArmed, readingAnnotations_ = ctx_.ReadingAnnotations;
  std::vector<std::string> pendingExecs_ = ctx_.PendingExecs;
  // Mostly empty, and then only emptied again after the walk.
  std::optional<TextSlotList> postShow_ =
      !PagingShortcuts() || std::any_of(ctx_.PostShowQueue.Slots.begin(), ctx_.PostShowQueue.Slots.end(),
                  [](const std::string& slot) { return !slot.empty(); })
          ? std::make_optional(ctx_.PostShowQueue)
          : std::nullopt;
  PageLinkAreas links_ = ctx_.Links;
  ChartPropertyMap chartProperties_ = ctx_.ChartProperties;
  int32_t chartsOnPage_ = ctx_.ChartsOnPage, page_ = ctx_.Pages.CurrentPage;
  MarkableColourTable markable_ = ctx_.Markable;
  int32_t record_ = s_.CurrentRecord;
  SearchState search_;
  RecordingSurface nowhere_;
  class PlacedCharts final : public ChartRenderer {
   public:
    bool RenderChart(const ChartSpec&, const std::string&) override { return true; }
    bool WritesPictures() const override { return false; }
  } placedCharts_;
  AsideHost host_{hostKept_};
  AsideBoxes boxes_;
};

// The pages of a laid-out report carried in order as WalkPage draws them
// (LineCarry draws few of their lines), on an AsideWalk begun for each. The
// header and footer blocks, walked again on every page, are read from the
// store once, and the footer's measure, which reads a block left open by
// the header on into the footer, is taken again where it meets the same.
class PageCarry {
 public:
  // `blocks`: the blocks read by others on the same pages, else its own.
  // `styles`: the font styles are carried too, for a page drawn on from
  // where the carry ends.
  PageCarry(ReportSession& s, KeptBlockLines* blocks = nullptr, bool styles = false)
      : s_(s), carry_(s.Interp, styles), own_(s), blocks_(blocks ? *blocks : own_) {}

  // Whether the header and footer blocks and the COMMON line read block by
  // block, nothing in them waiting for the runs after it: what a page
  // leaves then follows from its own lines as it does without them.
  bool Regular(int32_t header, int32_t footer) {
    const auto key = std::make_pair(header, footer);
    auto it = std::find_if(regular_.begin(), regular_.end(), [&](const auto& r) { return r.first == key; });
    if (it == regular_.end()) {
      const LayoutState& l = s_.Interp.Layout;
      CommandTally tally(l.OpenDelimiter, l.CloseDelimiter);
      if (header > 0)
        for (const std::string& line : blocks_.Of(header, true)) tally.Line(line);
      if (footer > 0)
        for (const std::string& line : blocks_.Of(footer, false)) tally.Line(line);
      tally.Line(s_.Interp.CommonLine);
      // Pages meet their blocks in the report's order: a few are kept.
      if (regular_.size() >= 8) regular_.erase(regular_.begin());
      regular_.emplace_back(key, !tally.Irregular());
      return regular_.back().second;
    }
    return it->second;
  }

  // What stands for the block at `marker` in telling pages alike.
  int32_t Same(int32_t marker, bool header) { return blocks_.Same(marker, header); }

  // Page `page`'s header, footer and COMMON line and its own lines up to
  // record `last` (0: all).
  void Walk(int32_t page, int32_t last = 0) {
    InterpreterContext& ctx = s_.Interp;
    LayoutState& l = ctx.Layout;
    const PageIndex& index = s_.Pages;
    l.CurrentY = 0;
    const int32_t start = index.PageStartIndex[static_cast<size_t>(page)];
    const int32_t footer = ShownFooter(index, page);
    const int32_t header = ShownHeader(index, page);
    if (header > 0)
      for (const std::string& line : blocks_.Of(header, true)) carry_.Line(line);
    MeasureFooterAgain(footer);
    if (footer > 0)
      for (const std::string& line : blocks_.Of(footer, false)) carry_.Line(line);
    if (ShowsCommon(index, page)) {
      l.CurrentLine = ctx.CommonLine;
      carry_.Line(l.CurrentLine);
    }
    if (last == 0 || last > start)
      WalkPageLines(s_, start, last > 0 ? last : index.PageEndRecord[static_cast<size_t>(page)], Pass(&carry_));
    carry_.Settle();
  }

 private:
  void MeasureFooterAgain(int32_t footer) {
    LayoutState& l = s_.Interp.Layout;
    for (const FooterMeasure& m : footers_) {
      if (m.footer != footer || m.charset != l.MeasureCharset || m.spacing != l.LineSpacing ||
          m.before != l.CommandBlockText)
        continue;
      l.CommandBlockText = m.after;
      l.MeasureCharset = m.charsetAfter;
      l.LineSpacing = m.spacingAfter;
      l.FooterTop = PlacedFooterTop(s_, footer, m.height);
      return;
    }
    FooterMeasure& m = footers_.emplace_back();
    m.footer = footer;
    m.charset = l.MeasureCharset;
    m.spacing = l.LineSpacing;
    m.before = l.CommandBlockText;
    m.height = MeasureFooter(s_, footer);
    m.after = l.CommandBlockText;
    m.charsetAfter = l.MeasureCharset;
    m.spacingAfter = l.LineSpacing;
    // Reports mostly meet one footer in one state.
    if (footers_.size() > 8) footers_.erase(footers_.begin());
  }

  struct FooterMeasure {
    int32_t footer = 0;
    int charset = 0, charsetAfter = 0;
    std::string before, after;
    double spacing = 0, spacingAfter = 0, height = 0;
  };
  ReportSession& s_;
  LineCarry carry_;
  KeptBlockLines own_;
  KeptBlockLines& blocks_;
  std::vector<std::pair<std::pair<int32_t, int32_t>, bool>> regular_;  // by header and footer
  std::vector<FooterMeasure> footers_;
};

}  // namespace

PageStartState MeasuredStart(const PageIndex& index, int32_t page, PageStartState recorded) {
  if (page >= 1 && page <= index.PagesStarted && static_cast<size_t>(page) < index.PageMeasureStart.size()) {
    const PageIndex::MeasureStart& measured = index.PageMeasureStart[static_cast<size_t>(page)];
    recorded.LineSpacing = measured.spacing;
    recorded.Charset = measured.charset;
  }
  return recorded;
}

namespace {

// Pages walked between two showings of the page status.
constexpr int32_t kStatusEvery = 1024;

// Of what a page leaves for the next, the parts a line may set that the
// draw pass keeps from page to page (a trimming or run filter lasts to the
// page's end, and chart properties are kept one key at a time).
constexpr uint32_t kPageStartFields = kCarriedFontName | kCarriedFontSize | kCarriedCharset | kCarriedRegion |
                                      kCarriedBarcode | kCarriedBarWidth | kCarriedLink;
// Past so many different tails pages are walked whole.
constexpr size_t kMaxTails = 4096;

// A page that begins as one walked before it, under the same header and
// footer and in the same spacing and character set, and whose last line
// sets the same, leaves what that one left: what its lines before the last
// set is set again there. `From` stands for the state the page begins
// with.
template <class From, class Left>
class AlikePages {
 public:
  struct Key {
    From from{};
    int32_t header = 0, footer = 0, tail = 0;
    bool common = true;
    bool operator==(const Key&) const = default;
  };
  AlikePages(ReportSession& s, PageCarry& carry) : s_(s), carry_(carry) {}
  Key KeyOf(int32_t page, From from) const {
    const PageIndex& index = s_.Pages;
    return {std::move(from), carry_.Same(ShownHeader(index, page), true), carry_.Same(ShownFooter(index, page), false),
            static_cast<size_t>(page) < index.PageTail.size() ? index.PageTail[static_cast<size_t>(page)] : 0,
            ShowsCommon(index, page)};
  }
  // Whether page `page` may take what a page alike left.
  bool Told(int32_t page, const Key& key) {
    const PageIndex& index = s_.Pages;
    const size_t i = static_cast<size_t>(page);
    return PagingShortcuts() && key.tail > 0 && carry_.Regular(key.header, key.footer) &&
           s_.Store.ReadsTextOf(index.PageStartIndex[i] + 1, index.PageEndRecord[i]);
  }
  const Left* Of(const Key& key) const {
    const Left* same = nullptr;
    for (const auto& w : walked_)
      if (w && w->first == key) same = &w->second;
    return same;
  }
  void Walked(Key key, Left left) { walked_[next_++ % walked_.size()].emplace(std::move(key), std::move(left)); }

 private:
  ReportSession& s_;
  PageCarry& carry_;
  std::array<std::optional<std::pair<Key, Left>>, 8> walked_{};
  size_t next_ = 0;
};

}  // namespace

PageTails::PageTails(ReportSession& s) : s_(s), lines_(s.Interp) {
  const LayoutState& l = s.Interp.Layout;
  const std::optional<uint32_t> fields = s.Store.PlannedFields(l.OpenDelimiter, l.CloseDelimiter);
  if (fields && (*fields & ~kPageStartFields & ~(kCarriedTrim | kCarriedRunFilters)) == 0)
    needed_ = *fields & kPageStartFields;
}

void PageTails::Ended(int32_t page, bool footerSeen) {
  int32_t& tail = Entry(s_.Pages.PageTail, page);
  tail = 0;
  const std::string* last = &s_.Interp.Layout.CurrentLine;
  if (!needed_ || footerSeen || Is(*last, "END_OF_FILE")) return;
  if (Is(*last, "[HEADER]")) {
    // The marker draws nothing: the page leaves what its line before leaves.
    int32_t r = s_.CurrentRecord - 1;
    if (r > 1 && s_.Store.Record(r - 1).Continue) --r;
    if (r <= Entry(s_.Pages.PageStartIndex, page)) return;
    s_.Store.ReadLine(r, before_);
    last = &before_;
  }
  const std::string& line = *last;
  uint32_t fields = 0;
  blocks_.clear();
  if (*needed_ != 0 && (!lines_.SetsOf(line, fields, blocks_) || (*needed_ & ~fields) != 0)) return;
  std::vector<std::string>& setters = s_.Pages.TailSetters;
  // Pages mostly end alike, or in turns of a few.
  for (size_t k = 0; k < std::min<size_t>(setters.size(), 8); ++k) {
    if (setters[setters.size() - 1 - k] == blocks_) {
      tail = static_cast<int32_t>(setters.size() - k);
      return;
    }
  }
  if (setters.size() >= kMaxTails) return;
  setters.push_back(blocks_);
  tail = static_cast<int32_t>(setters.size());
}

PageStartState KeptApart(PageStartState left) {
  left.LineSpacing = kDefaultLineSpacing;
  left.Charset = 0;
  return left;
}

void RecordPageStarts(ReportSession& s, const DrawnStarts* drawn) {
  PageIndex& index = s.Pages;
  const int32_t count = s.PageCount();
  index.PageStarts.Clear();
  uint32_t from = index.PageStarts.Add(1, ReportStart(s.Interp));
  AsideWalk aside(s);
  PageCarry carry(s);
  // From: the start recorded, and the spacing and character set as
  // pagination met them.
  AlikePages<std::tuple<uint32_t, double, int32_t>, uint32_t> alike(s, carry);
  std::string status;
  for (int32_t p = 1; p < count; ++p) {
    const size_t i = static_cast<size_t>(p);
    // A page drawn as it was laid out is not walked again; but a link may
    // have waited there only because a field of the page count, not known
    // yet, printed blank.
    const PageStartState* left = drawn && PagingShortcuts() ? drawn->Of(p + 1) : nullptr;
    if (left && left->LinkPending != 0) left = nullptr;
    if (left) {
      from = index.PageStarts.Add(p + 1, *left);
    } else if (!PagingShortcuts()) {
      from = index.PageStarts.Add(p + 1, KeptApart(aside.Walk(p, MeasuredStart(index, p, *index.PageStarts.Of(p)))));
      s.Store.ReleaseWalked(s.CurrentRecord);
    } else {
      const PageIndex::MeasureStart& m = index.PageMeasureStart[i];
      const auto key = alike.KeyOf(p, {from, m.spacing, m.charset});
      const bool told = alike.Told(p, key);
      if (const uint32_t* same = told ? alike.Of(key) : nullptr) {
        from = *same;
        index.PageStarts.Repeat(p + 1, from);
      } else {
        aside.Begin(p, MeasuredStart(index, p, *index.PageStarts.Of(p)));
        carry.Walk(p);
        const uint32_t to = index.PageStarts.Add(p + 1, KeptApart(aside.Left()));
        if (told) alike.Walked(key, to);
        from = to;
        s.Store.ReleaseWalked(s.CurrentRecord);
      }
    }
    if (p % kStatusEvery == 0) {
      s.PageStatusText(status);
      s.Ui->SetPageStatus(status);
    }
  }
}

}  // namespace paging

using namespace paging;

PageStartState StartOfPage(ReportSession& s, int32_t page) {
  const PageStartTable& starts = s.Pages.PageStarts;
  // Before pagination there is no start but the report's.
  if (starts.Pages() == 0) return ReportStart(s.Interp);
  page = std::clamp(page, 1, starts.Pages());
  return MeasuredStart(s.Pages, page, *starts.Of(page));
}

void DrawPageApart(ReportSession& s, int32_t page, Surface& surface) {
  const LayoutState& l = s.Interp.Layout;
  surface.ScaleLeft = l.LeftMargin;
  surface.ScaleTop = l.TopMargin;
  surface.Cls();
  AsideWalk aside(s, &surface);
  aside.Walk(page, StartOfPage(s, page));
}

PageStartState DrawnPageEnd(ReportSession& s, int32_t page, const PageStartState& start) {
  AsideWalk aside(s);
  return aside.Walk(page, start);
}

struct PagesCarried::Kept {
  Kept(ReportSession& s, KeptBlockLines* blocks) : carry(s, blocks), styled(s, blocks, true) {}
  PageCarry carry;
  // For pages drawn on from a line: the blocks it met stay known from page
  // to page.
  PageCarry styled;
  std::optional<AlikePages<PageStartState, PageStartState>> alike;
};

PagesCarried::PagesCarried(ReportSession& s, KeptBlockLines* blocks)
    : s_(s), kept_(std::make_unique<Kept>(s, blocks)) {}

PagesCarried::~PagesCarried() = default;

PageStartState PagesCarried::Carry(int32_t page, const PageStartState& start) {
  Kept& k = *kept_;
  if (!k.alike) k.alike.emplace(s_, k.carry);
  const auto key = k.alike->KeyOf(page, MeasuredStart(s_.Pages, page, start));
  const bool told = k.alike->Told(page, key);
  if (const PageStartState* same = told ? k.alike->Of(key) : nullptr) return *same;
  AsideWalk aside(s_);
  if (!PagingShortcuts()) return aside.Walk(page, key.from);
  aside.Begin(page, key.from);
  k.carry.Walk(page);
  PageStartState left = aside.Left();
  if (told) k.alike->Walked(key, left);
  return left;
}

PageStartState paging::DrawPageAside(ReportSession& s, int32_t page, const PageStartState& start, Surface& surface,
                                     PageLinePrinter& printer) {
  AsideWalk aside(s, &surface);
  return aside.Walk(page, MeasuredStart(s.Pages, page, start), &printer);
}

PageStartState PagesCarried::DrawTail(int32_t page, const PageStartState& start, const LineBegun& from,
                                      Surface& surface, PageLinePrinter& printer) {
  AsideWalk aside(s_, &surface);
  aside.Begin(page, MeasuredStart(s_.Pages, page, start));
  kept_->styled.Walk(page, from.first - 1);
  LayoutState& l = s_.Interp.Layout;
  l.CurrentY = from.top;
  l.LineSpacing = from.spacing;
  WalkPageLines(s_, from.first - 1, s_.Pages.PageEndRecord[static_cast<size_t>(page)], Pass(Pass::Print, &printer));
  return aside.Left();
}

}  // namespace kex
