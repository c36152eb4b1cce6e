// What the pages of a laid-out report show, as text lines: each page drawn
// aside on a surface that keeps only where its texts stand.
#include <optional>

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

// Pages `first` to `last` drawn aside in turn, each page's lines handed to
// `each`. The page shown, its layout, links and queued commands stay as
// they were; nothing is fetched, run or charted. Times and dates read `at`.
template <class Each>
void WalkPageTexts(ReportSession& s, const LocalDateTime& at, int32_t first, int32_t last, Each&& each) {
  paging::Aside(s, [&] {
    InterpreterContext& ctx = s.Interp;
    TextLinesSurface surface;
    FixedClock clock(at);
    ctx.Page = &surface;
    ctx.Time = &clock;
    // Where a line stands, in twips of the page whatever the window's zoom.
    ctx.Layout.ZoomFactor = 1;
    const bool all = first == 1 && last == s.PageCount();
    if (s.Progress && all) s.Progress->Start({}, s.PageCount());
    for (int32_t p = first; p <= last; ++p) {
      if (s.Progress && s.Progress->Stopped()) break;
      if (s.Progress && all) s.Progress->Advance(p);
      ctx.Pages.CurrentPage = p;
      surface.Cls();
      paging::WalkPage(s, paging::Pass::Draw, surface);
      // The pages drawn leave memory as the walk goes on.
      s.Store.ReleaseWalked(s.CurrentRecord);
      each(surface.Take());
    }
  });
}

}  // namespace

std::vector<std::vector<std::string>> PageTextLines(ReportSession& s, const LocalDateTime& at) {
  std::vector<std::vector<std::string>> pages;
  WalkPageTexts(s, at, 1, s.PageCount(), [&](std::vector<std::string> lines) { pages.push_back(std::move(lines)); });
  return pages;
}

std::vector<std::string> PageTextLinesOf(ReportSession& s, const LocalDateTime& at, int32_t page) {
  std::vector<std::string> shown;
  if (page >= 1 && page <= s.PageCount())
    WalkPageTexts(s, at, page, page, [&](std::vector<std::string> lines) { shown = std::move(lines); });
  return shown;
}

std::vector<uint64_t> PageTextDigests(ReportSession& s, const LocalDateTime& at) {
  std::vector<uint64_t> digests;
  WalkPageTexts(s, at, 1, s.PageCount(), [&](const std::vector<std::string>& lines) {
    ContentHash hash;
    for (const std::string& line : lines) {
      hash.Add(line);
      hash.Add(std::string_view("\n", 1));
    }
    digests.push_back(hash.Value());
  });
  return digests;
}

}  // namespace kex
