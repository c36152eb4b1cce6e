#include "document/PageFit.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#ifdef __SSE2__
#include <immintrin.h>
#endif

#include "common/Numbers.h"
#include "common/TextFile.h"
#include "document/Paging.h"
#include "document/PagingWalk.h"
#include "document/PlainPaging.h"
#include "document/ReportSession.h"
#include "interp/CommandBlock.h"
#include "interp/CommandTally.h"
#include "interp/DrawCommand.h"
#include "interp/DrawReportLine.h"
#include "interp/ReportLineKind.h"
#include "platform/RecordingSurface.h"

namespace kex {
namespace paging {

namespace {

// The surface pagination draws a page aside on: it keeps nothing but how
// far up and down the line being drawn reaches, its text and pictures
// measured by `measure` as both the window and the paper lay pages out.
class ReachSurface final : public RecordingSurface {
 public:
  // `foot`: the page's edge below where lines begin.
  ReachSurface(Surface* measure, double foot) : measure_(measure), foot_(foot) { record = false; }

  // A line begins at `place`.
  void BeginLine(double place) {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    reach = ownReach = -kInf;
    top = ownTop = pastTop = kInf;
    drew = ownDrew = overFooter = false;
    place_ = place;
  }
  // The footer's first line draws from `top` down to the foot.
  void FooterFrom(double top) { footerTop_ = top; }
  double reach = 0, top = 0;
  bool drew = false;
  // What it draws from its place down, leaving out what it places higher
  // by a place of its own (a frame or rule over the page).
  double ownReach = 0, ownTop = 0;
  bool ownDrew = false;
  // The highest that anything reaching past the foot begins.
  double pastTop = 0;
  // Something it draws lies where the footer stands.
  bool overFooter = false;

  void Print(std::string_view text) override {
    if (text.find_first_not_of(' ') != std::string_view::npos) Reach(CurrentY, CurrentY + TextHeight(text));
    RecordingSurface::Print(text);
  }
  void Line(double x1, double y1, double x2, double y2, std::optional<int32_t> color) override {
    Reach(y1, y2);
    RecordingSurface::Line(x1, y1, x2, y2, color);
  }
  void Box(double x1, double y1, double x2, double y2, std::optional<int32_t> color) override {
    Reach(y1, y2);
    RecordingSurface::Box(x1, y1, x2, y2, color);
  }
  void FilledBox(double x1, double y1, double x2, double y2, std::optional<int32_t> color) override {
    Reach(y1, y2);
    RecordingSurface::FilledBox(x1, y1, x2, y2, color);
  }
  void Bar(double x1, double y1, double x2, double y2) override {
    Reach(y1, y2);
    RecordingSurface::Bar(x1, y1, x2, y2);
  }
  void Circle(double x, double y, double radius, std::optional<int32_t> color, double aspect,
              std::optional<double> startAngle, std::optional<double> endAngle) override {
    const double half = std::abs(radius) * std::max(1.0, std::abs(aspect));
    Reach(y - half, y + half);
    RecordingSurface::Circle(x, y, radius, color, aspect, startAngle, endAngle);
  }
  bool PaintPicture(const std::string& file, double x, double y, double width, double height) override {
    Reach(y, y + height);
    return RecordingSurface::PaintPicture(file, x, y, width, height);
  }
  std::optional<std::pair<double, double>> PictureSize(const std::string& file) override {
    return measure_ ? measure_->PictureSize(file) : RecordingSurface::PictureSize(file);
  }
  double TextHeight(std::string_view text) override {
    if (!measure_) return RecordingSurface::TextHeight(text);
    measure_->Font = Font;
    return measure_->TextHeight(text);
  }

 private:
  void Reach(double y1, double y2) {
    if (std::isfinite(y1) && std::isfinite(y2)) {
      const double high = std::min(y1, y2), low = std::max(y1, y2);
      reach = std::max(reach, low);
      top = std::min(top, high);
      if (low > foot_) pastTop = std::min(pastTop, high);
      if (low > footerTop_ && high < foot_) overFooter = true;
      if (!(high < place_)) {
        ownReach = std::max(ownReach, low);
        ownTop = std::min(ownTop, high);
        ownDrew = true;
      }
    }
    drew = true;
  }
  Surface* measure_;
  double foot_;
  double place_ = 0;
  double footerTop_ = std::numeric_limits<double>::infinity();
};

// A font's cell is no taller than this many times its size (twips a point
// each): lines of text smaller than the room below the data area need no
// look.
constexpr double kCellsOfSize = 1.5 * 20;

}  // namespace

// --- the bound read from the text ------------------------------------------------

namespace {

bool IsLineEnd(char c) { return c == '\n' || c == '\r'; }

// Where the command holding byte `at` begins, blanks passed; npos when the
// byte stands outside a block (a block left open at a line's end runs on,
// so a line's beginning may be inside one).
size_t CommandBegin(std::string_view text, size_t at, char open, char close) {
  size_t begin = at;
  while (begin > 0 && text[begin - 1] != open && text[begin - 1] != close && text[begin - 1] != ';' &&
         text[begin - 1] != '\n')
    --begin;
  if (begin > 0 && text[begin - 1] == close) return std::string_view::npos;
  while (begin < at && text[begin] == ' ') ++begin;
  return begin;
}

// The command from `begin` to the next ";", close delimiter or line end.
std::string_view CommandAt(std::string_view text, size_t begin, char close) {
  size_t end = begin;
  while (end < text.size() && text[end] != ';' && text[end] != close && !IsLineEnd(text[end])) ++end;
  return text.substr(begin, end - begin);
}



// The length of the line from byte `at` of `text` ending at `end`, its
// line end left out.
size_t LineLength(std::string_view text, size_t at, size_t end) {
  size_t length = end - at;
  if (length > 0 && text[at + length - 1] == '\r') --length;
  return length;
}

// Whether the line from byte `at` of `text` is a marker line.
bool IsMarkerAt(std::string_view text, size_t at) {
  if (at >= text.size()) return false;
  const char first = text[at];
  if (first != '[' && first != ' ' && first != 'E' && first != 'e') return false;
  size_t end = text.find('\n', at);
  if (end == std::string_view::npos) end = text.size();
  return SectionMarkerOf(text.substr(at, LineLength(text, at, end))) != SectionMarker::None;
}

// Calls `take(at)` for each byte of `text` from `from` on a command the
// scan looks at may begin with ("=", "\", "V" in either case) and each line
// end, in order, until it answers false; sixteen bytes are looked at
// together. With SizesOnly, the line ends and the "=" of keys ending in an
// "S" alone: what sets a size.
template <bool SizesOnly = false, class Take>
void ForEachLookedAtByte(std::string_view text, size_t from, Take&& take) {
  const char* const p = text.data();
  const size_t n = text.size();
  size_t i = from;
  const auto looked = [&](size_t at) {
    const char c = p[at];
    if constexpr (SizesOnly) return c == '\n' || (c == '=' && at > 0 && (p[at - 1] | 0x20) == 's');
    else return c == '=' || c == '\\' || c == '\n' || c == 'V' || c == 'v';
  };
  if (SizesOnly && i == 0 && n > 0) {
    if (looked(0) && !take(size_t{0})) return;
    i = 1;
  }
#ifdef __SSE2__
  const __m128i eq = _mm_set1_epi8('='), backslash = _mm_set1_epi8('\\'), lf = _mm_set1_epi8('\n'),
                v = _mm_set1_epi8('v'), s = _mm_set1_epi8('s'), lower = _mm_set1_epi8(0x20);
  for (; i + 16 <= n; i += 16) {
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    __m128i hit;
    if constexpr (SizesOnly) {
      const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i - 1));
      hit = _mm_or_si128(_mm_cmpeq_epi8(b, lf),
                         _mm_and_si128(_mm_cmpeq_epi8(b, eq), _mm_cmpeq_epi8(_mm_or_si128(before, lower), s)));
    } else {
      hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(b, eq), _mm_cmpeq_epi8(b, backslash)),
                         _mm_or_si128(_mm_cmpeq_epi8(b, lf), _mm_cmpeq_epi8(_mm_or_si128(b, lower), v)));
    }
    for (unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hit)); mask != 0; mask &= mask - 1)
      if (!take(i + static_cast<size_t>(__builtin_ctz(mask)))) return;
  }
#endif
  for (; i < n; ++i)
    if (looked(i) && !take(i)) return;
}

// Whether a line ends inside a block: its last delimiter opens one.
bool EndsInBlock(std::string_view line, char open, char close) {
  for (size_t i = line.size(); i-- > 0;) {
    if (line[i] == close) return false;
    if (line[i] == open) return true;
  }
  return false;
}

}  // namespace



size_t ReachScan::Read(std::string_view text, char open, char close, bool counts, int32_t most, int32_t& lines,
                       double mostSize) {
  lines = 0;
  // Delimiters that cannot be told from the bytes looked for.
  if (open == close || open == ' ' || close == ' ' || open == '=' || close == '=' || open == '\\' || close == '\\' ||
      open == '\n' || close == '\n') {
    if (counts) bound_.unbounded = true;
    return 0;
  }
  if (most > 0 && IsMarkerAt(text, 0)) return 0;
  auto sizeSet = [&](double size) {
    if (!IsFontSize(size)) return;
    size_ = size;
    if (counts && size > bound_.size) bound_.size = size;
  };
  size_t read = text.size(), lineStart = 0;
  bool capped = false;
  const auto look = [&](size_t at) __attribute__((always_inline)) {
    switch (text[at]) {
      case '\n':
        if (most > 0 && LineLength(text, lineStart, at) > kRecordTextLength) {
          read = lineStart;
          return false;
        }
        ++lines;
        if (EndsInBlock(text.substr(lineStart, at - lineStart), open, close)) lost_ = true;
        lineStart = at + 1;
        if (lines == most || (most > 0 && IsMarkerAt(text, lineStart))) {
          read = lineStart;
          return false;
        }
        if (counts && mostSize > 0 && !capped && bound_.size >= mostSize) {
          capped = true;
          return false;
        }
        return true;
      case '=': {
        // Mostly a size of its own, a few digits: "{S=9}".
        if (at >= 2 && (text[at - 1] == 'S' || text[at - 1] == 's') && (text[at - 2] == open || text[at - 2] == ';')) {
          double size = 0;
          size_t i = at + 1;
          while (i < text.size() && i < at + 6 && text[i] >= '0' && text[i] <= '9') size = size * 10 + (text[i++] - '0');
          if (i > at + 1 && i < text.size() && (text[i] == close || text[i] == ';')) {
            sizeSet(size);
            return true;
          }
        }
        // Most keys of a font, a style or a colour are a letter or two
        // right after the block's start or a ";": none sets a size or
        // stands taller than a line (only "XY" of two letters).
        if (at >= 2 && (text[at - 2] == open || text[at - 2] == ';') && text[at - 1] != ' ' &&
            (text[at - 1] | 0x20) != 's')
          return true;
        if (at >= 3 && (text[at - 3] == open || text[at - 3] == ';') && text[at - 1] != ' ' && text[at - 2] != ' ' &&
            !((text[at - 2] | 0x20) == 'x' && (text[at - 1] | 0x20) == 'y'))
          return true;
        const size_t begin = CommandBegin(text, at, open, close);
        if (begin == std::string_view::npos) return true;
        const std::string_view key = text.substr(begin, at - begin);
        if (EqualsUpper(key, "S")) {
          const std::string_view value = CommandAt(text, at + 1, close);
          sizeSet(NumberFromText(value.substr(0, value.find('='))));
        } else if (counts && MayReachBelowItsLine(key)) {
          bound_.unbounded = true;
        }
        return true;
      }
      case '\\': {
        if (!counts) return true;
        // Mostly a line's last block: "{\N}" and its end.
        if (at > 0 && text[at - 1] == open && at + 2 < text.size() && (text[at + 1] == 'N' || text[at + 1] == 'n') &&
            text[at + 2] == close && (at + 3 == text.size() || IsLineEnd(text[at + 3])))
          return true;
        // A move to another line, and whatever is drawn after it on its line.
        if (CommandBegin(text, at, open, close) != at) return true;
        const std::string_view command = CommandAt(text, at, close);
        if (IsLineMove(command) && !DrawsNothingAfterMove(text, at + command.size(), open, close)) bound_.unbounded = true;
        return true;
      }
      default:
        // Barcodes turned upright run down the page.
        if (counts && CommandBegin(text, at, open, close) == at && StartsWithUpper(text.substr(at), "VERT"))
          bound_.unbounded = true;
        return true;
    }
  };
  ForEachLookedAtByte(text, 0, look);
  // The bound at its most, the rest is read for the size it leaves alone.
  if (capped) ForEachLookedAtByte<true>(text, lineStart, look);
  // The text's last line may end with it.
  if (read == text.size() && lineStart < text.size()) {
    if (most > 0 && LineLength(text, lineStart, text.size()) > kRecordTextLength) return lineStart;
    ++lines;
    if (EndsInBlock(text.substr(lineStart), open, close)) lost_ = true;
  }
  return read;
}

// --- the page's lines ------------------------------------------------------------

namespace {

// The footer's first line: the first to draw at its own place. A frame or
// rule it places higher over the page takes no room from the lines, as
// the header's does not.
std::optional<FooterLine> FirstFooterLineOf(const std::vector<LineReach>& lines) {
  for (const LineReach& line : lines)
    if (line.part == PagePart::Footer && line.ownDrew)
      return FooterLine{line.ownTop, (line.ownTop + line.ownReach) / 2};
  return std::nullopt;
}

// Each line of the page drawn on the reach surface, with where it began
// and how far it reached; with `ownLines` false, the header, footer and
// COMMON line alone.
class ReachPrinter final : public PageLinePrinter {
 public:
  ReachPrinter(ReportSession& s, ReachSurface& surface, std::vector<LineReach>& lines, bool ownLines = true)
      : s_(s), surface_(surface), lines_(lines), ownLines_(ownLines) {}

  void Line(PagePart part) override {
    InterpreterContext& ctx = s_.Interp;
    // The footer is drawn before the page's own lines.
    if (part == PagePart::Lines && !footerTold_) {
      if (const std::optional<FooterLine> footer = FirstFooterLineOf(lines_)) surface_.FooterFrom(footer->inkTop);
      footerTold_ = true;
    }
    LineReach line;
    line.part = part;
    line.top = ctx.Layout.CurrentY;
    if (part != PagePart::Lines) line.line = ctx.Layout.CurrentLine;
    surface_.BeginLine(line.top);
    DrawReportLine(ctx);
    line.left = PlaceLeft(line.top, ctx.Layout.CurrentY);
    line.after = ctx.Layout.CurrentY;
    line.reach = surface_.reach;
    line.inkTop = surface_.top;
    line.drew = surface_.drew;
    line.ownTop = surface_.ownTop;
    line.ownReach = surface_.ownReach;
    line.ownDrew = surface_.ownDrew;
    line.pastTop = surface_.pastTop;
    line.overFooter = surface_.overFooter;
    if (part == PagePart::Lines) {
      // A line of two records is read at its second.
      line.first = s_.CurrentRecord;
      if (line.first > 1 && s_.Store.Record(line.first - 1).Continue) --line.first;
    }
    lines_.push_back(std::move(line));
  }
  bool RunsOwnLines() const override { return ownLines_; }

 private:
  ReportSession& s_;
  ReachSurface& surface_;
  std::vector<LineReach>& lines_;
  bool ownLines_;
  bool footerTold_ = false;
};

}  // namespace

double FootAboveFooter(double foot, const std::optional<FooterLine>& footer, double left) {
  if (!footer) return foot;
  return std::min(foot, left <= footer->inkTop ? footer->middle : footer->inkTop);
}

PageFit::PageFit(ReportSession& s)
    : s_(s), scan_(ReportStart(s.Interp).FontSize), startSize_(ReportStart(s.Interp).FontSize),
      planned_(s.Store.PlannedMostSize(s.Interp.Layout.OpenDelimiter, s.Interp.Layout.CloseDelimiter)),
      carried_(ReportStart(s.Interp)), blocks_(s), carrier_(std::make_unique<PagesCarried>(s, &blocks_)) {}

PageFit::~PageFit() = default;

namespace {
// The lines of the header or footer block at `marker`, read aside: the
// walk goes on from the line it stands at.
std::vector<std::string> LinesOfBlock(ReportSession& s, int32_t marker, bool header) {
  std::vector<std::string> lines;
  const int32_t record = s.CurrentRecord;
  const std::string line = s.Interp.Layout.CurrentLine;
  WalkBlock(s, marker, header, Pass(&lines));
  s.CurrentRecord = record;
  s.Interp.Layout.CurrentLine = line;
  return lines;
}
}  // namespace

const std::vector<std::string>& KeptBlockLines::Of(int32_t marker, bool header) {
  std::array<Kept, 2>& kept = kept_[header];
  ++reads_;
  for (Kept& k : kept)
    if (k.marker == marker && PagingShortcuts()) {
      k.used = reads_;
      return k.lines;
    }
  Kept& k = kept[0].used <= kept[1].used ? kept[0] : kept[1];
  k.lines = LinesOfBlock(s_, marker, header);
  k.marker = marker;
  k.used = reads_;
  std::vector<Kept>& met = met_[header];
  auto same = std::find_if(met.begin(), met.end(), [&](const Kept& m) { return m.lines == k.lines; });
  int32_t stands = marker;
  if (same != met.end()) stands = same->marker;
  // Past so many different blocks the others stand for themselves.
  else if (met.size() < 16) met.push_back({marker, 0, k.lines});
  told_[header][next_[header]++ % told_[header].size()] = {marker, stands};
  return k.lines;
}

int32_t KeptBlockLines::Same(int32_t marker, bool header) {
  if (marker <= 0) return 0;
  if (!PagingShortcuts()) return marker;
  const auto& told = told_[header];
  for (size_t i = 0; i < told.size(); ++i) {
    const auto& [m, same] = told[(next_[header] - 1 - i) % told.size()];
    if (m == marker) return same;
  }
  Of(marker, header);
  return told[(next_[header] - 1) % told.size()].second;
}

namespace {
int32_t At(const std::vector<int32_t>& v, int32_t p) {
  return p >= 0 && static_cast<size_t>(p) < v.size() ? v[static_cast<size_t>(p)] : 0;
}
}  // namespace

void PageFit::Scan(int32_t page, int32_t end, double mostSize) {
  const LayoutState& l = s_.Interp.Layout;
  const PageIndex& index = s_.Pages;
  const char open = l.OpenDelimiter, close = l.CloseDelimiter;
  if (const int32_t header = ShownHeader(index, page); header > 0)
    for (const std::string& line : blocks_.Of(header, true)) scan_.Text(line, open, close, false);
  if (const int32_t footer = ShownFooter(index, page); footer > 0)
    for (const std::string& line : blocks_.Of(footer, false)) scan_.Text(line, open, close, false);
  if (ShowsCommon(index, page)) scan_.Text(s_.Interp.CommonLine, open, close, false);
  scan_.BeginLines();
  // The page's own lines are read straight from the report's text, many at
  // a time, as long as each makes one record: a marker or a long line, and
  // whatever follows, is read record by record.
  int32_t r = At(index.PageStartIndex, page) + 1;
  if (r <= end && PagingShortcuts() && s_.Store.ReadsTextOf(r, end)) {
    s_.Store.ForEachTextRun(r, [&](std::string_view run) {
      int32_t lines = 0;
      const size_t read = scan_.Read(run, open, close, true, end - r + 1, lines, mostSize);
      r += lines;
      return read == run.size() && r <= end;
    });
  }
  std::string line;
  // A header or footer block met among the lines draws nothing there.
  bool inBlock = false;
  for (; r <= end; ++r) {
    s_.Store.ReadLine(r, line);
    if (Is(line, "[HEADER]") || Is(line, "[FOOTER]")) inBlock = true;
    else if (Is(line, "[DATA]") || Is(line, "END_OF_FILE")) inBlock = false;
    else if (!inBlock) scan_.Text(line, open, close, true);
  }
}

bool PageFit::CellsStand(int32_t page, bool full, bool footer, const LinesLow& low, const ReachBound& bound) {
  const LayoutState& l = s_.Interp.Layout;
  const double foot = l.PageFoot, cell = kCellsOfSize * bound.size;
  if (full || bound.unbounded) return false;
  // Once the page was not full before its first line, every line begins at
  // most at the bottom of the data area: text there stands whole when its
  // cell ends above the edge.
  if (!footer && l.MaxY + cell <= foot) return true;
  // Under a footer, text whose cell ends above the foot the footer's first
  // line leaves the lowest line stands whole: the blocks alone are drawn to
  // find it.
  if (footer && low.top + cell <= foot && low.top + cell <= FootAboveFooter(foot, FooterLineOfPage(page), low.left))
    return true;
  // So does each line whose cell ends above where the footer's first line
  // begins to draw.
  if (low.footer || !PagingShortcuts()) return false;
  const std::optional<FooterLine> footerLine = footer ? FooterLineOfPage(page) : std::nullopt;
  const double strict = footerLine ? std::min(foot, footerLine->inkTop) : foot;
  return std::all_of(low.lines.begin(), low.lines.end(),
                     [&](const LinesLow::Begun& line) { return line.top + cell <= strict; });
}

void PageFit::ReadTo(int32_t page) {
  for (; scanned_ < page; ++scanned_) Scan(scanned_ + 1, At(s_.Pages.PageEndRecord, scanned_ + 1));
}

std::optional<double> PageFit::ToldSize(int32_t page) {
  if (!planned_ || !PagingShortcuts() || scan_.Lost()) return std::nullopt;
  const PageIndex& index = s_.Pages;
  const LayoutState& l = s_.Interp.Layout;
  // What a block or the COMMON line sets carries into the lines after it.
  auto read = [&](const std::vector<std::string>& lines) {
    ReachScan look(0);
    look.BeginLines();
    for (const std::string& line : lines) look.Text(line, l.OpenDelimiter, l.CloseDelimiter, true);
    blocksMost_ = std::max(blocksMost_, look.Bound().size);
    blocksLost_ = blocksLost_ || look.Lost();
  };
  for (const bool header : {true, false}) {
    const int32_t marker = blocks_.Same(At(header ? index.PageHeaderStart : index.PageFooterStart, page), header);
    if (marker <= 0) continue;
    std::vector<int32_t>& read_ = blocksRead_[header];
    if (std::find(read_.begin(), read_.end(), marker) != read_.end()) continue;
    // Past so many blocks of their own, pages forget the first.
    if (read_.size() >= 64) read_.erase(read_.begin());
    read_.push_back(marker);
    read(blocks_.Of(marker, header));
  }
  if (commonRead_ != s_.Interp.CommonLine || !commonKnown_) {
    commonRead_ = s_.Interp.CommonLine;
    commonKnown_ = true;
    read({commonRead_});
  }
  if (blocksLost_) return std::nullopt;
  return std::max({startSize_, *planned_, blocksMost_});
}

int32_t PageFit::LastRecordKept(int32_t page, int32_t end, bool full, const LinesLow& low) {
  const LayoutState& l = s_.Interp.Layout;
  // A footer placed below the data area sets no top, yet the page's lines
  // still end above its first line.
  const auto place = s_.Pages.FooterPlaces.find(page);
  const bool footer = l.FooterTop >= 1 || (place != s_.Pages.FooterPlaces.end() && place->second.Below &&
                                            place->second.Footer == ShownFooter(s_.Pages, page));
  double foot = l.PageFoot;
  pageFooter_.reset();
  // Where the report's largest size tells the page's lines stand whole,
  // they are not read for their own.
  const std::optional<double> told = ToldSize(page);
  if (told && (!(l.PageFoot > 0) || CellsStand(page, full, footer, low, {*told, false}))) return end;
  ReadTo(page - 1);
  const double sizeBefore = scan_.Size();
  Scan(page, end, told && !scan_.Lost() ? *told : 0);
  scanned_ = page;
  if (!(l.PageFoot > 0)) return end;
  const ReachBound bound = PagingShortcuts() ? scan_.Bound() : ReachBound{0, true};
  if (CellsStand(page, full, footer, low, bound)) return end;
  // Else only the lines whose cells may end below the foot the footer's
  // first line leaves any line need a look: the lines before the first
  // of them are carried, not drawn. Where each of those stands whole, the
  // page keeps all its lines and nothing is said; else the page is drawn
  // whole below.
  if (!full && !bound.unbounded && !low.footer && PagingShortcuts()) {
    const std::optional<FooterLine> footerLine = footer ? FooterLineOfPage(page) : std::nullopt;
    const double strict = footerLine ? std::min(foot, footerLine->inkTop) : foot;
    const double cell = kCellsOfSize * bound.size;
    const auto risky = std::find_if(low.lines.begin(), low.lines.end(),
                                    [&](const LinesLow::Begun& line) { return !(line.top + cell <= strict); });
    if (risky != low.lines.begin() && risky != low.lines.end()) {
      LineBegun from{risky->record, risky->top, risky->spacing};
      if (from.first > 1 && s_.Store.Record(from.first - 1).Continue) --from.first;
      const PageStartState& start = CarriedTo(page);
      std::vector<LineReach> lines;
      ReachSurface surface(s_.LineMeasure ? s_.LineMeasure : s_.Interp.Page, s_.Interp.Layout.PageFoot);
      ReachPrinter printer(s_, surface, lines);
      PageStartState left = carrier_->DrawTail(page, start, from, surface, printer);
      if (std::all_of(lines.begin(), lines.end(), [&](const LineReach& line) {
            return line.part != PagePart::Lines || !line.drew || !(line.reach > FootAboveFooter(foot, footerLine, line.left));
          })) {
        drawnFrom_ = start;
        carried_ = std::move(left);
        carriedPage_ = page + 1;
        drawnEnd_ = end;
        return end;
      }
    }
  }

  // The page drawn aside from the state the pages before it leave.
  drawnFrom_ = CarriedTo(page);
  std::vector<LineReach> lines;
  ReachSurface surface(s_.LineMeasure ? s_.LineMeasure : s_.Interp.Page, s_.Interp.Layout.PageFoot);
  ReachPrinter printer(s_, surface, lines);
  carried_ = DrawPageAside(s_, page, drawnFrom_, surface, printer);
  carriedPage_ = page + 1;
  drawnEnd_ = end;
  const std::optional<FooterLine> footerLine = FirstFooterLineOf(lines);

  std::optional<double> first;  // where the page's first line begins
  bool before = false;          // a line before it stands on the page
  for (const LineReach& line : lines) {
    if (line.part != PagePart::Lines) continue;
    if (!first) first = line.top;
    // On a page of its own it would begin where the first line does.
    const double room = FootAboveFooter(foot, footerLine, *first + line.left - line.top) - *first;
    // What a line draws past the foot by a place of its own stands there on
    // any page: the next would cut it alike.
    const Placement placed = line.reach > foot && CutAtFoot(line, foot) == PageIndex::FitNote::PlacedLow
                                 ? Placement{Placement::Cut}
                                 : Place(line, FootAboveFooter(foot, footerLine, line.left), room, before);
    if (placed.what == Placement::Moves) {
      // The line begins the next page: the page is read again up to it.
      carriedPage_ = page;
      carried_ = drawnFrom_;
      scan_.SetSize(sizeBefore);
      Scan(page, line.first - 1);
      return line.first - 1;
    }
    if (placed.what == Placement::Cut) {
      int32_t r = line.first;
      const std::string text = s_.Store.ReadLine(r);
      // Whole above the page's edge, only the footer stands in its way;
      // past the edge, it is drawn over the footer as well where what it
      // draws lies there.
      const bool pastFoot = line.reach > foot;
      if (pastFoot) s_.Pages.NoteFitLine(page, CutAtFoot(line, foot), text, 0, s_.Store, line.first);
      if (footerLine && (!pastFoot || line.overFooter))
        s_.Pages.NoteFitLine(page, PageIndex::FitNote::OverFooter, text, 0, s_.Store, line.first);
    }
    before = before || line.drew;
  }
  return end;
}

void PageFit::Settled(int32_t page, int32_t end) {
  if (carriedPage_ != page + 1) return;
  // Lines of marks went with the next page after the page was drawn: what
  // it leaves is carried again when a page needs it.
  if (drawnEnd_ != end) {
    carriedPage_ = page;
    carried_ = drawnFrom_;
    return;
  }
  drawn_.Note(page + 1, carried_);
}

const PageStartState& PageFit::CarriedTo(int32_t page) {
  // The pages before it are laid out for good: what each leaves is kept.
  for (; carriedPage_ < page; ++carriedPage_) {
    carried_ = carrier_->Carry(carriedPage_, carried_);
    drawn_.Note(carriedPage_ + 1, carried_);
  }
  return carried_;
}

const std::string& PageFit::HeaderAsFooterMeets(int32_t header, const PageStartState& start) {
  HeaderMet& met = headerMet_;
  if (met.header != header) {
    met.header = header;
    met.blocks.clear();
    met.lines.clear();
    const LayoutState& l = s_.Interp.Layout;
    const char open = l.OpenDelimiter, close = l.CloseDelimiter;
    CommandTally tally(open, close);
    if (header > 0) {
      for (const std::string& line : blocks_.Of(header, true)) {
        tally.Line(line);
        met.lines += line;
        met.lines += '\n';
        // Each block from an open to the close after it, as the draw
        // pass reads them; text between blocks sets nothing then.
        for (size_t at = line.find(open); at != std::string::npos; at = line.find(open, at + 1)) {
          const size_t end = line.find(close, at + 1);
          if (end == std::string::npos) break;
          met.blocks.append(line, at, end + 1 - at);
          at = end;
        }
        met.blocks += '\n';
      }
    }
    met.regular = !tally.Irregular() && open != close;
  }
  const bool waits = start.LinkPending != 0 || start.Barcode.TextAngle != 0;
  return met.regular && !waits ? met.blocks : met.lines;
}

const std::optional<FooterLine>& PageFit::FooterLineOfPage(int32_t page) {
  if (!pageFooter_ || pageFooter_->first != page) pageFooter_.emplace(page, FirstFooterLine(page));
  return pageFooter_->second;
}

std::optional<FooterLine> PageFit::FirstFooterLine(int32_t page) {
  const InterpreterContext& ctx = s_.Interp;
  const PageIndex& index = s_.Pages;
  // Where a line draws depends on its font and place alone; what a field
  // prints there, only through whether it prints blank.
  const PageNumbering& numbering = ctx.Pages;
  const std::string_view label =
      page >= 0 && static_cast<size_t>(page) < numbering.PageLabels.size()
          ? std::string_view(numbering.PageLabels[static_cast<size_t>(page)])
          : std::string_view();
  const auto blank = [](std::string_view t) { return t.find_first_not_of(' ') == std::string_view::npos; };
  FooterMiddleKey key{blocks_.Same(ShownFooter(index, page), false), ShowsCommon(index, page), std::nullopt,
                      std::nullopt, blank(label), !numbering.PrintedPageCount() && blank(numbering.PageCountText())};
  if (page >= 1 && page <= index.PagesStarted && static_cast<size_t>(page) < index.PageMeasureStart.size()) {
    const PageIndex::MeasureStart& m = index.PageMeasureStart[static_cast<size_t>(page)];
    key.measured = std::make_pair(m.spacing, m.charset);
  }
  if (auto it = index.FooterPlaces.find(page); it != index.FooterPlaces.end())
    key.place = std::make_tuple(it->second.Footer, it->second.Lift, it->second.Below);
  // Carried first: the pages before may read blocks of their own.
  const PageStartState& start = CarriedTo(page);
  const std::string& header = HeaderAsFooterMeets(ShownHeader(index, page), start);
  // The line and the place it stands at are the page's, not its blocks';
  // the character sets the measure pass chose so far are its own count,
  // which no drawing reads.
  const auto alikeLayout = [&](const LayoutState& kept) {
    LayoutState& l = s_.Interp.Layout;
    std::string line;
    line.swap(l.CurrentLine);
    const double x = std::exchange(l.CurrentX, 0.0), y = std::exchange(l.CurrentY, 0.0);
    const uint64_t choices = std::exchange(l.CharsetChoices, 0);
    const std::bitset<256> chosen = std::exchange(l.CharsetsChosen, {});
    const bool alike = l == kept;
    line.swap(l.CurrentLine);
    l.CurrentX = x;
    l.CurrentY = y;
    l.CharsetChoices = choices;
    l.CharsetsChosen = chosen;
    return alike;
  };
  if (PagingShortcuts())
    for (const FooterMiddleLook& look : middleLooks_)
      if (look.key == key && look.header == header && look.commonLine == ctx.CommonLine && look.start == start &&
          alikeLayout(look.layout))
        return look.line;
  std::vector<LineReach> lines;
  ReachSurface surface(s_.LineMeasure ? s_.LineMeasure : s_.Interp.Page, s_.Interp.Layout.PageFoot);
  ReachPrinter printer(s_, surface, lines, false);
  DrawPageAside(s_, page, start, surface, printer);
  if (middleLooks_.size() < kMiddleLooks) middleLooks_.emplace_back();
  FooterMiddleLook& look = middleLooks_[nextLook_++ % middleLooks_.size()];
  look.key = key;
  look.header = header;
  look.commonLine = ctx.CommonLine;
  look.start = start;
  look.layout = ctx.Layout;
  look.layout.CurrentLine.clear();
  look.layout.CurrentX = look.layout.CurrentY = 0;
  look.layout.CharsetChoices = 0;
  look.layout.CharsetsChosen.reset();
  look.line = FirstFooterLineOf(lines);
  return look.line;
}

BlocksPlaced PageFit::PlaceBlocks(int32_t page, const PageBlocks& blocks, bool full) {
  const InterpreterContext& ctx = s_.Interp;
  const LayoutState& l = ctx.Layout;
  const double foot = l.PageFoot;
  const bool common = blocks.common && !ctx.CommonLine.empty();
  if (!(foot > 0) || (blocks.header <= 0 && blocks.footer <= 0 && !common)) return {};
  // The size pages begin in, or where the pages before were not read for
  // it, the largest any may: a block drawn is drawn in the page's own.
  const std::optional<double> told = scanned_ == page - 1 ? std::nullopt : ToldSize(page);
  if (!told) ReadTo(page - 1);
  const BlocksKey key{blocks.header,       blocks.footer,       common,
                      told ? *told : scan_.Size(), blocks.headerHeight, blocks.footerHeight,
                      blocks.commonHeight, full};
  if (!PagingShortcuts() || scan_.Lost()) placed_.clear();
  auto it = placed_.find(key);
  // A face, a character set or a region a line left in force draws the
  // blocks otherwise at the same size.
  std::optional<PageStartState> from;
  if (it != placed_.end() && it->second.from) {
    from = MeasuredStart(s_.Pages, page, CarriedTo(page));
    if (*from != *it->second.from) {
      placed_.erase(it);
      it = placed_.end();
    }
  }
  if (it == placed_.end()) {
    // Pages meet their blocks in the report's order: a block before the
    // one in force is passed for good.
    std::erase_if(placed_, [&](const auto& entry) {
      const BlocksKey& k = entry.first;
      return (k.header > 0 && k.header < key.header) || (k.footer > 0 && k.footer < key.footer);
    });
    BlocksPlaced placed;
    // Read from their text first: once the page is not full after them,
    // their lines begin at most at the bottom of the data area, and text
    // there stands whole when its cell ends above the edge.
    ReachScan look(key.size);
    look.BeginLines();
    const char open = l.OpenDelimiter, close = l.CloseDelimiter;
    if (blocks.header > 0)
      for (const std::string& line : blocks_.Of(blocks.header, true)) look.Text(line, open, close, true);
    if (blocks.footer > 0)
      for (const std::string& line : blocks_.Of(blocks.footer, false)) look.Text(line, open, close, true);
    if (common) look.Text(ctx.CommonLine, open, close, true);
    const ReachBound bound = PagingShortcuts() && !scan_.Lost() ? look.Bound() : ReachBound{0, true};
    if (full || bound.unbounded || l.MaxY + kCellsOfSize * bound.size > foot) {
      auto drawn = [&] {
        std::vector<LineReach> lines;
        ReachSurface surface(s_.LineMeasure ? s_.LineMeasure : s_.Interp.Page, s_.Interp.Layout.PageFoot);
        ReachPrinter printer(s_, surface, lines, false);
        DrawPageAside(s_, page, CarriedTo(page), surface, printer);
        return lines;
      };
      if (!from) from = MeasuredStart(s_.Pages, page, CarriedTo(page));
      const std::vector<LineReach> lines = drawn();
      // A footer that leaves no room for a line but draws nothing above
      // the bottom of the data area, wherever it begins, takes none.
      if (full && blocks.footer > 0) {
        bool below = false, above = false;
        for (const LineReach& line : lines) {
          if (line.part != PagePart::Footer || !line.drew) continue;
          (line.inkTop >= l.MaxY ? below : above) = true;
        }
        placed.footerBelow = below && !above;
      }
      double lift = 0;
      for (const LineReach& line : lines) {
        const Placement p = Place(line, foot, 0, false);
        if (p.what == Placement::Lifted) lift = std::max(lift, p.lift);
        if (p.what == Placement::Cut)
          (line.part == PagePart::Header ? placed.headerCut : placed.commonCut).push_back({line.line, CutAtFoot(line, foot)});
      }
      if (lift > 0) {
        // What a footer draws at a place of the page's own (XY) stays
        // there when the footer begins higher: it is cut where it stands,
        // and the footer rises for the rest alone.
        s_.Pages.FooterPlaces[page] = {blocks.footer, lift, false};
        const std::vector<LineReach> lifted = drawn();
        s_.Pages.FooterPlaces.erase(page);
        for (size_t i = 0; i < lines.size() && lifted.size() == lines.size(); ++i) {
          if (lines[i].part != PagePart::Footer || Place(lifted[i], foot, 0, false).what != Placement::Lifted) continue;
          if (lifted[i].reach < lines[i].reach) continue;
          placed.footerCut.push_back({lines[i].line, CutAtFoot(lines[i], foot)});
        }
        for (size_t i = 0; i < lines.size(); ++i) {
          const Placement p = Place(lines[i], foot, 0, false);
          const bool cut = std::any_of(placed.footerCut.begin(), placed.footerCut.end(),
                                       [&](const BlocksPlaced::CutLine& c) { return c.line == lines[i].line; });
          if (p.what == Placement::Lifted && !cut) placed.lift = std::max(placed.lift, p.lift);
        }
      }
    }
    it = placed_.emplace(key, KeptPlace{std::move(placed), std::move(from)}).first;
  }
  const BlocksPlaced& placed = it->second.placed;
  if (placed.lift > 0 || placed.footerBelow) s_.Pages.FooterPlaces[page] = {blocks.footer, placed.lift, placed.footerBelow};
  return placed;
}

PageIndex::FitNote::Kind CutAtFoot(const LineReach& element, double foot) {
  return element.pastTop >= foot && element.pastTop > element.after ? PageIndex::FitNote::PlacedLow
                                                                    : PageIndex::FitNote::LineCut;
}

Placement Place(const LineReach& element, double foot, double room, bool before) {
  if (!element.drew || !(element.reach > foot)) return {};
  switch (element.part) {
    case PagePart::Lines:
      return {before && element.reach - element.top <= room ? Placement::Moves : Placement::Cut};
    case PagePart::Footer: return {Placement::Lifted, element.reach - foot};
    case PagePart::Header:
    case PagePart::Common: break;
  }
  return {Placement::Cut};
}

PageBegin::PageBegin(ReportSession& s, int32_t page)
    : s_(s), page_(page), sections_(s.Sections.Count()),
      label_(static_cast<size_t>(page) < s.Interp.Pages.PageLabels.size()
                 ? s.Interp.Pages.PageLabels[static_cast<size_t>(page)]
                 : std::string()),
      spacing_(s.Interp.Layout.LineSpacing), charset_(s.Interp.Layout.MeasureCharset),
      choices_(s.Interp.Layout.CharsetChoices), chosen_(s.Interp.Layout.CharsetsChosen) {
  s.KeepMarksReadPoint();
}

void PageBegin::Back() {
  LayoutState& l = s_.Interp.Layout;
  s_.BackToMarksReadPoint();
  s_.Sections.KeepFirst(sections_, *s_.Ui);
  if (static_cast<size_t>(page_) < s_.Interp.Pages.PageLabels.size())
    s_.Interp.Pages.PageLabels[static_cast<size_t>(page_)] = label_;
  ResetPageCanvas(s_);
  l.CurrentY = 0;
  l.LineSpacing = spacing_;
  l.MeasureCharset = charset_;
  l.CharsetChoices = choices_;
  l.CharsetsChosen = chosen_;
}

namespace {
// Whether `text` leaves a block open, from `open` on.
bool OpenBlockOf(std::string_view text, const LayoutState& l, bool open = false) {
  for (const char c : text) {
    if (c == l.OpenDelimiter) open = true;
    else if (c == l.CloseDelimiter) open = false;
  }
  return open;
}

// Whether a header or footer block leaves a block open, which what is read
// after it takes in: it stays on its pages whatever room it takes.
bool LeavesBlockOpen(ReportSession& s, int32_t marker, bool header) {
  if (marker <= 0) return false;
  bool open = false;
  for (const std::string& line : LinesOfBlock(s, marker, header)) open = OpenBlockOf(line, s.Interp.Layout, open);
  return open;
}
}  // namespace

void LeaveOutBlocks(ReportSession& s, int32_t page, PageBegin& begun, PageBlocks& blocks,
                    const std::function<void()>& measure) {
  const int32_t h = blocks.header, f = blocks.footer;
  const bool c = blocks.common;
  // Blocks that took no room left it: the page is full for another cause.
  const bool headerRoom = h > 0 && blocks.headerHeight > 0, footerRoom = f > 0 && blocks.footerHeight > 0;
  const bool commonRoom = c && blocks.commonHeight > 0;
  if (!headerRoom && !footerRoom && !commonRoom) return;
  if (LeavesBlockOpen(s, h, true) || LeavesBlockOpen(s, f, false) ||
      (c && OpenBlockOf(s.Interp.CommonLine, s.Interp.Layout)))
    return;
  struct Choice {
    int32_t header, footer;
    bool common;
    bool operator==(const Choice&) const = default;
  };
  // The least left out first; the COMMON line, as the page's own first
  // line, last.
  const Choice choices[] = {{h, 0, c}, {0, f, c}, {0, 0, c}, {h, f, false}, {h, 0, false}, {0, f, false}, {0, 0, false}};
  std::vector<Choice> tried{{h, f, c}};
  for (const Choice& choice : choices) {
    if (!PageFull(s.Interp.Layout)) break;
    if (std::find(tried.begin(), tried.end(), choice) != tried.end() || (choice.header == 0 && h > 0 && !headerRoom) ||
        (choice.footer == 0 && f > 0 && !footerRoom) || (!choice.common && c && !commonRoom))
      continue;
    tried.push_back(choice);
    begun.Back();
    blocks.header = choice.header;
    blocks.footer = choice.footer;
    blocks.common = choice.common;
    measure();
  }
  if (PageFull(s.Interp.Layout) && tried.size() > 1) {
    begun.Back();
    blocks.header = h;
    blocks.footer = f;
    blocks.common = c;
    measure();
  }
  const char parts = static_cast<char>((h > 0 && blocks.header == 0 ? PageIndex::kHeaderLeftOut : 0) |
                                       (f > 0 && blocks.footer == 0 ? PageIndex::kFooterLeftOut : 0) |
                                       (c && !blocks.common ? PageIndex::kCommonLeftOut : 0));
  if (parts != 0) s.Pages.FitNotes.push_back({.Page = page, .What = PageIndex::FitNote::LeftOut, .Parts = parts});
}

void ReadMarksOfBlock(ReportSession& s, int32_t marker, bool header) {
  LayoutState& l = s.Interp.Layout;
  const LayoutState layout = l;
  const int32_t record = s.CurrentRecord;
  l.CurrentY = 0;
  WalkBlock(s, marker, header, Pass::Measure);
  l = layout;
  s.CurrentRecord = record;
}

}  // namespace paging
}  // namespace kex
