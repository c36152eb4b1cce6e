#include "interp/DrawReportLine.h"

#include <algorithm>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "barcode/BarcodeDrawer.h"
#include "barcode/BarcodeRuns.h"
#include "interp/CommandBlock.h"
#include "interp/DrawCommand.h"
#include "interp/LineScanner.h"
#include "interp/LineSearch.h"
#include "interp/MeasureReportLine.h"
#include "interp/ReportErrors.h"
#include "interp/ReportLineKind.h"
#include "interp/RunFilters.h"
#include "interp/ShownText.h"
#include "platform/RelaySurface.h"
#include "platform/Surface.h"

namespace kex {

namespace {

// A dot of the page at 100 per cent: a symbol may reach this far past the
// page's top uncut.
constexpr double kPageEdgeSlack = 15;

// The page as a symbol is drawn on it, every call handed on with the
// drawing state, keeping the highest point the symbol reaches.
class SymbolReach final : public RelaySurface {
 public:
  explicit SymbolReach(Surface& page) : page_(page) { static_cast<Surface&>(*this) = static_cast<const Surface&>(page); }
  // The page takes the state the drawing left.
  ~SymbolReach() override { static_cast<Surface&>(page_) = static_cast<const Surface&>(*this); }
  SymbolReach(const SymbolReach&) = delete;
  SymbolReach& operator=(const SymbolReach&) = delete;

  double Top() const { return top_; }
  double ScaleWidth() const override { return page_.ScaleWidth(); }
  double ScaleHeight() const override { return page_.ScaleHeight(); }
  void Cls() override {}

 private:
  Surface& Target() override { return page_; }
  void Drawn(double, double y1, double, double y2) override { top_ = std::min({top_, y1, y2}); }

  Surface& page_;
  double top_ = std::numeric_limits<double>::infinity();
};

class LinePass {
 public:
  // Takes the context's draw buffers and gives them back when done; a pass
  // run inside this one (none does today) would only take fresh ones.
  explicit LinePass(InterpreterContext& ctx)
      : ctx_(ctx), layout_(ctx.Layout), page_(*ctx.Page), line_(std::move(ctx.DrawRoom.line)),
        run_(std::move(ctx.DrawRoom.run)), commands_(std::move(ctx.DrawRoom.commands)) {
    run_.clear();
  }
  ~LinePass() {
    ctx_.DrawRoom.line = std::move(line_);
    ctx_.DrawRoom.run = std::move(run_);
    ctx_.DrawRoom.commands = std::move(commands_);
  }
  LinePass(const LinePass&) = delete;
  LinePass& operator=(const LinePass&) = delete;

  // Scans its own copy of `line` (the blank after it aside): a command may
  // put another line there.
  void Scan(const std::string& line) {
    line_.assign(line);
    hits_.clear();
    shown_ = {};
    SearchState& search = ctx_.Search;
    search.ShownWords = {};
    search.WordsPrinted = 0;
    if (!search.SearchText.empty() && !line_.empty()) {
      hits_ = SearchTextIn(search, std::string_view(line_).substr(0, line_.size() - 1), page_.Font.charset,
                           layout_.OpenDelimiter, layout_.CloseDelimiter, layout_.CommandBlockText);
      RunLook look = RunLookOf(layout_);
      shown_ = FindShownText(ctx_, line_, page_.Font.charset, look);
      search.ShownWords = shown_.words;
    }
    ScanReportLineAt(
        line_, layout_, run_, [this](bool last, size_t from, size_t to) { FlushRun(last, from, to); },
        [this] { RunBlock(); });
    search.ShownWords.clear();
  }

 private:
  void RunBlock() {
    // Split where it lies: the block is emptied next, so it is not trimmed first.
    SplitCommandBlock(std::string_view(layout_.CommandBlockText), layout_.OpenDelimiter, layout_.CloseDelimiter,
                      layout_.CommandArgs, layout_.CommandCount);
    layout_.CommandBlockText.clear();
    // The commands run from a copy: a command may start another split.
    const int count = layout_.CommandCount;
    commands_.assign(layout_.CommandArgs.begin() + 1, layout_.CommandArgs.begin() + 1 + count);
    for (const std::string& command : commands_) ApplyDrawCommand(ctx_, command);
  }

  // `lineEnd`: the flush at the end of the line, where a run with nothing to
  // draw leaves a pending link to the next line's text. The run is bytes
  // from..to of the line.
  void FlushRun(bool lineEnd, size_t from, size_t to) {
    std::string text = ApplyRunFilters(ctx_, std::move(run_));
    run_.clear();
    // The next run is gathered in this one's memory.
    struct GiveBack {
      std::string& from;
      std::string& to;
      ~GiveBack() {
        to = std::move(from);
        to.clear();
      }
    } giveBack{text, run_};
    const PlacedRun placed = PlaceRun(text, layout_, page_);
    const std::string_view trimmed = placed.trimmed, drawn = placed.shown;
    const double width = placed.width;
    if (layout_.Barcode.BarcodeMode != kBarcodeNone) {
      DrawBarcodeRun(std::string(trimmed));
      return;
    }
    // Text is always horizontal: an angle serves only a barcode run that
    // follows with no text run in between.
    layout_.Barcode.TextAngle = 0;

    SearchState& search = ctx_.Search;
    // A run that holds the find text as it is drawn, or a part of a place
    // of it in the line as written that reaches past the run, or in what
    // the line shows.
    const bool hit = !search.SearchText.empty() &&
                     (search.Matches(trimmed, page_.Font.charset) ||
                      std::any_of(hits_.begin(), hits_.end(),
                                  [&](const TextSpan& h) {
                                    return h.begin < to && from < h.end && (h.begin < from || h.end > to);
                                  }) ||
                      shown_.TouchesRun(from, to));
    if (hit) {
      const int32_t foreColor = HighlightBehind(page_, search, drawn, width);
      if (TakesLink(lineEnd, drawn)) {
        page_.ForeColor = foreColor;
        PlaceLink(drawn, width);
        page_.ForeColor = kSearchHighlightText;
      }
      DrawOrPass(drawn, width);
      layout_.CurrentX = page_.CurrentX;
      search.CountHit();
      page_.ForeColor = foreColor;
    } else {
      if (TakesLink(lineEnd, drawn)) PlaceLink(drawn, width);
      DrawOrPass(drawn, width);
      layout_.CurrentX = page_.CurrentX;
    }
  }

  // An empty run (between two blocks, or at the end of the line) cannot be
  // clicked: the link waits for the next run with text.
  bool TakesLink(bool, std::string_view drawn) const {
    return layout_.LinkPending == 1 && !drawn.empty();
  }

  // In a non-printing region that is hidden the run takes its room but is
  // not drawn.
  void DrawOrPass(std::string_view drawn, double width) {
    if (RegionPrints(layout_)) {
      if (!drawn.empty()) page_.Print(drawn);
    } else {
      page_.CurrentX += width;
    }
  }

  void PlaceLink(std::string_view drawn, double width) {
    layout_.LinkPending = 0;
    LinkArea area;
    area.Index = layout_.LinkCounter;
    area.Left = page_.CurrentX;
    area.Top = page_.CurrentY;
    area.Width = width;
    area.Height = page_.TextHeight(drawn);
    area.Target = layout_.LinkTarget;
    area.Tooltip = layout_.LinkTips == "Y";
    ctx_.Links.Place(area);
    ctx_.Host->CopyLinkToFrozenPanes(area);
  }

  // A barcode starts at CurrentX whatever the alignment, and leaves CurrentX
  // where it was.
  void DrawBarcodeRun(const std::string& text) {
    const BarcodeFields& fields = layout_.Barcode;
    // A text the drawers draw nothing of, or a symbol no scanner reads, is
    // said, not left to be found.
    ReportBarcodeFault(ctx_, text);
    page_.CurrentX = layout_.CurrentX;
    BarcodeRunCut cut{fields.BarcodeMode, text, fields.TextAngle};
    if (!ctx_.Runs || text.empty() || !BarcodeCarries(cut.Mode, text)) {
      DrawSymbol(page_, text);
      return;
    }
    // A symbol no drawer turns, or one growing up off the page, is said
    // where the page is seen.
    if (!BarcodeDrawnAt(cut.Angle)) {
      DrawSymbol(page_, text);
      ctx_.Runs->BarcodeCut(cut);
      return;
    }
    double top = 0;
    {
      SymbolReach reach(page_);
      ctx_.Runs->SymbolDrawing(true);
      DrawSymbol(reach, text);
      ctx_.Runs->SymbolDrawing(false);
      top = reach.Top() - page_.ScaleTop;
    }
    cut.PastTop = top < -kPageEdgeSlack * layout_.ZoomFactor;
    if (cut.PastTop) ctx_.Runs->BarcodeCut(cut);
  }

  void DrawSymbol(Surface& surface, const std::string& text) {
    BarcodeFields& fields = layout_.Barcode;
    BarcodeDrawer& drawer = *ctx_.Barcodes;
    const double zoom = layout_.ZoomFactor;
    switch (fields.BarcodeMode) {
      case kBarcodeCode39:
        drawer.DrawRunAsCode39(surface, fields, zoom, text);
        break;
      case kBarcodeEan128:
      // No symbology of its own: drawn as the automatic Code 128 rather
      // than dropped.
      case kBarcodeEan128N:
        drawer.DrawRunAsEan128(surface, fields, zoom, text);
        break;
      case kBarcodeCode128B:
        drawer.DrawRunAsCode128B(surface, fields, zoom, text);
        break;
      case kBarcodeEan13:
      case kBarcodeEan8:
      case kBarcode25Barre:
      case kBarcode25Interleaved:
      case kBarcode25Industrial:
      case kBarcodeCode32:
      case kBarcodeCode128C:
        drawer.DrawRunAsModuleBarcode(surface, fields, zoom, text);
        break;
      default:
        break;  // no drawer for this mode: the run is dropped
    }
  }

  InterpreterContext& ctx_;
  LayoutState& layout_;
  Surface& page_;
  std::string line_;
  std::string run_;
  std::vector<TextSpan> hits_;  // of the find text in the line as written
  ShownPlaces shown_;           // and in what it shows
  std::vector<std::string> commands_;
};

}  // namespace

int32_t HighlightBehind(Surface& page, SearchState& search, std::string_view text, double width) {
  const double x0 = page.CurrentX;
  const double y0 = page.CurrentY;
  const int32_t foreColor = page.ForeColor;
  page.ForeColor = kSearchHighlightColour;
  const double height = page.TextHeight(text);
  page.FilledBox(x0, y0, x0 + width, y0 + height);
  if (!search.FirstHighlight) search.FirstHighlight = SearchState::Highlight{x0, y0, width, height};
  page.CurrentX = x0;
  page.CurrentY = y0;
  page.ForeColor = kSearchHighlightText;
  return foreColor;
}

void DrawReportLine(InterpreterContext& ctx) {
  LayoutState& layout = ctx.Layout;
  std::string& line = layout.CurrentLine;
  const ReportLineKind kind = ClassifyReportLine(line);
  if (PassOverLine(ctx, kind, line)) return;
  if (kind == ReportLineKind::Bracketed) {
    // A bracketed title is an empty line that moves down like a new-line block.
    line = BracketedLineRead(layout.OpenDelimiter, layout.CloseDelimiter);
  }

  PassGuard guard(layout);
  layout.CurrentX = 0;
  line += ' ';
  ctx.Page->CurrentY = layout.CurrentY * layout.ZoomFactor;
  LinePass(ctx).Scan(line);
}

}  // namespace kex
