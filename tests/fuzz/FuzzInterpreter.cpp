// The report line interpreter: a few report lines measured, then drawn on a
// surface, as the page loops do.
#include <cstdint>
#include <string>

#include "barcode/SurfaceBarcodeDrawer.h"
#include "common/LanguageTable.h"
#include "common/TextFile.h"
#include "fuzz/FuzzSupport.h"
#include "interp/DrawReportLine.h"
#include "interp/InterpreterContext.h"
#include "interp/LinkCommands.h"
#include "interp/MeasureReportLine.h"
#include "platform/ChartRenderer.h"
#include "platform/Clock.h"

namespace {

// Refuses each chart, so a report line asking for one takes the path of a failed rendering.
class NoCharts : public kex::ChartRenderer {
 public:
  bool RenderChart(const kex::ChartSpec&, const std::string&) override { return false; }
};

constexpr size_t kMostLines = 24;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const kex::LanguageTable language = kexfuzz::NumberedLanguage();
  kexfuzz::QuietSurface surface;
  kex::SurfaceBarcodeDrawer barcodes;
  kexfuzz::RefusingBoxes boxes;
  // A fixed time keeps a run repeatable: the same input sees the same date and hour each time.
  kex::FixedClock clock{kex::LocalDateTime{2026, 3, 5, 9, 5, 3, 4}};
  kex::InterpreterHost host;
  NoCharts charts;
  kex::InterpreterContext ctx{surface, barcodes, boxes, language, clock, host};
  // The context holds only a pointer; charts is declared before ctx and so outlives it.
  ctx.Charts = &charts;
  auto& layout = ctx.Layout;
  layout.PageWidth = 11906;
  layout.PageLength = 16838;
  layout.MaxY = 15000;

  // Lines are cut where the line store cuts them.
  auto lines = kexfuzz::Lines(std::string_view(reinterpret_cast<const char*>(data), size), kMostLines);
  // Cutting only shortens: a line at or below the limit stays as it is.
  for (auto& line : lines)
    if (line.size() > kex::kMaxReportLineLength) line.resize(kex::kMaxReportLineLength);

  for (const auto& line : lines) {
    layout.CurrentLine = line;
    kex::MeasureReportLine(ctx);
  }
  // Both passes share one context, so what measuring leaves elsewhere in the layout carries into
  // drawing; only the vertical position starts over.
  layout.CurrentY = 0;
  surface.Cls();
  for (const auto& line : lines) {
    layout.CurrentLine = line;
    kex::DrawReportLine(ctx);
  }
  // Run last, when each line has been through both passes and can queue nothing more.
  kex::RunQueuedViewerCommands(ctx);
  return 0;
}
