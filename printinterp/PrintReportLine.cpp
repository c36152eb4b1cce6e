#include "printinterp/PrintReportLine.h"

#include <string_view>
#include <vector>

#include "interp/LineScanner.h"
#include "interp/ReportLineKind.h"
#include "interp/RunFilters.h"
#include "printinterp/PrintBarcodes.h"
#include "printinterp/PrintCommand.h"
#include "platform/Surface.h"

namespace kex {

namespace {

class PrintLinePass {
 public:
  PrintLinePass(PrintContext& ctx, int pass)
      : ctx_(ctx), layout_(ctx.Layout), printer_(*ctx.Printer), pass_(pass) {}

  void Scan(const std::string& line) {
    ScanReportLine(line, layout_, printer_.Font, run_, [this](bool) { FlushRun(); }, [this] { RunBlock(); });
  }

 private:
  void RunBlock() {
    std::string block = std::move(layout_.CommandBlockText);
    layout_.CommandBlockText.clear();
    const bool complete = SplitPrintCommandBlock(block, layout_.OpenDelimiter,
                                                 layout_.CloseDelimiter, layout_.CommandArgs,
                                                 layout_.CommandCount);
    if (!complete) ReportUnknownPrintCommand(ctx_, block);
    // The commands run from a copy: a command may start another split.
    const int count = layout_.CommandCount;
    commands_.assign(layout_.CommandArgs.begin() + 1, layout_.CommandArgs.begin() + 1 + count);
    for (const std::string& command : commands_) ApplyPrintCommand(ctx_, command, pass_);
  }

  void FlushRun() {
    const std::string text = ApplyRunFilters(std::move(run_), layout_, ctx_.Pages, *ctx_.Time, printer_.Font.charset);
    run_.clear();
    const PlacedRun placed = PlaceRun(text, layout_, printer_);
    const std::string_view shown = placed.shown;
    const double width = placed.width;
    if (layout_.Barcode.BarcodeMode != kBarcodeNone) {
      // A barcode starts at CurrentX whatever the alignment, and leaves
      // CurrentX where it was.
      PrintBarcodeRun(ctx_, pass_, std::string(placed.trimmed));
      return;
    }
    layout_.Barcode.TextAngle = 0;
    if (RegionPrints(layout_) && (pass_ == kPassWholePage || pass_ == kPassText)) {
      if (!shown.empty()) {
        printer_.FontAngle = 0;
        printer_.Print(shown);
      }
    } else {
      // A hidden run, or a layer without text: the run still takes its room,
      // so what follows on the line stands where it stands on the printed text.
      printer_.CurrentX += width;
    }
    layout_.CurrentX = printer_.CurrentX;
  }

  PrintContext& ctx_;
  LayoutState& layout_;
  Surface& printer_;
  const int pass_;
  std::string run_;
  std::vector<std::string> commands_;
};

}  // namespace

bool SplitPrintCommandBlock(std::string& block, char openDelimiter, char closeDelimiter,
                            CommandSlots& args, int& count) {
  std::string_view inner = TrimmedView(block);
  if (!inner.empty() && inner.front() == openDelimiter) inner.remove_prefix(1);
  if (!inner.empty() && inner.back() == closeDelimiter) inner.remove_suffix(1);
  for (std::string& slot : args) slot.clear();
  int current = 1;
  bool complete = true;
  size_t start = 0;
  while (true) {
    const size_t semicolon = inner.find(';', start);
    const std::string_view command = inner.substr(
        start, semicolon == std::string_view::npos ? std::string_view::npos : semicolon - start);
    // Every command but the last loses its blanks; the last keeps them.
    args[static_cast<size_t>(current)].assign(
        semicolon == std::string_view::npos ? command : TrimmedView(command));
    if (semicolon == std::string_view::npos) break;
    if (current == kMaxBlockCommands) {
      complete = false;
      break;
    }
    ++current;
    start = semicolon + 1;
  }
  count = current;
  block = std::string(inner);
  return complete;
}

void PrintReportLine(PrintContext& ctx, int pass) {
  LayoutState& layout = ctx.Layout;
  std::string& line = layout.CurrentLine;
  switch (ClassifyReportLine(line)) {
    case ReportLineKind::Blank:
    case ReportLineKind::EndOfSection:
    case ReportLineKind::SectionHeading:
    case ReportLineKind::SectionMarker:
      return;
    case ReportLineKind::Bracketed:
      // Paper shows what the window shows: no text, one line down.
      line = BracketedLineRead(layout.OpenDelimiter, layout.CloseDelimiter);
      break;
    case ReportLineKind::Ordinary:
      break;
  }
  PassGuard guard(layout);
  layout.CurrentX = 0;
  line += ' ';
  ctx.Printer->CurrentY = layout.CurrentY;
  const std::string scanned = line;
  PrintLinePass(ctx, pass).Scan(scanned);
}

}  // namespace kex
