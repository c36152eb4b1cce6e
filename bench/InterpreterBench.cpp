// The two passes of the report line interpreter over typical report lines:
// the draw pass on a surface that draws nothing (what the interpreter itself
// costs per line) and the measure pass as pagination runs it over every line
// of a report at each load.
#include <benchmark/benchmark.h>

#include <array>
#include <string>

#include "barcode/BarcodeDrawer.h"
#include "common/LanguageTable.h"
#include "interp/DrawReportLine.h"
#include "interp/InterpreterContext.h"
#include "interp/MeasureReportLine.h"
#include "platform/Clock.h"
#include "platform/MessageBoxes.h"
#include "platform/RecordingSurface.h"

namespace {

class NoBarcodes : public kex::BarcodeDrawer {
 public:
  void DrawRunAsCode39(kex::Surface&, kex::BarcodeFields&, double, std::string_view) override {}
  void DrawRunAsEan128(kex::Surface&, kex::BarcodeFields&, double, std::string_view) override {}
  void DrawRunAsCode128B(kex::Surface&, kex::BarcodeFields&, double, std::string_view) override {}
  void DrawRunAsModuleBarcode(kex::Surface&, kex::BarcodeFields&, double, std::string_view) override {}
};

// Lines as listings converted to reports and report writers produce them:
// positions, font and alignment blocks, amounts, field codes, a link, a
// plain line, a page label and a keep-together block.
const std::array<std::string, 10> kLines = {
    "{F=Arial;S=9;B=Y}INVOICE 2024-00123{4500}Page @@pag of @@ofpag{B=N;\\N}",
    "{1000}ACME Industries Ltd.{4000}Customer no.{6000}100234{\\N}",
    "{800}Widget, blue, 20 mm{5200}12{6200}3.45{A=R;7600}41.40{A=L;\\N}",
    "  Plain data line with some words and numbers 12345.67   ",
    "{LINK=KEXCMDGOTOPAGE=3}See the totals on page 3{\\N}",
    "{C=0,0,128;800}Subtotal{A=R;7600}1,234.56{A=L;C=0;\\N}",
    "{REM=printed by the billing run}{800}Date: @@date  Time: @@time{\\N}",
    "{SPACING=300;800}Thank you for your order.{\\N}",
    "{PAGE=12;SUBSECTIONHEIGHT=800}{800}Totals carried forward{\\N}",
    "{800}{B=1}Net amount{B=0}{A=R;7600}99.00{A=L}{\\n}",
};

constexpr int kLinesPerRun = 100000;

// One interpreter on a surface that draws nothing.
struct Interpreter {
  kex::RecordingSurface surface;
  NoBarcodes barcodes;
  kex::ScriptedMessageBoxes boxes;
  kex::LanguageTable language;
  kex::FixedClock clock{kex::LocalDateTime{2024, 3, 5, 9, 5, 3, 2}};
  kex::InterpreterHost host;
  kex::InterpreterContext ctx{surface, barcodes, boxes, language, clock, host};
  Interpreter() {
    surface.record = false;
    ctx.Layout.MaxY = 15000;
    ctx.Pages.CurrentPage = 2;
    ctx.Pages.PageCount = 12;
    ctx.Pages.PageLabels.assign(20001, "");
  }
};

template <void (*Pass)(kex::InterpreterContext&)>
void RunPass(benchmark::State& state) {
  Interpreter in;
  kex::LayoutState& layout = in.ctx.Layout;
  for (auto _ : state) {
    for (int i = 0; i < kLinesPerRun; ++i) {
      layout.CurrentLine = kLines[static_cast<size_t>(i) % kLines.size()];
      Pass(in.ctx);
      // Where a page loop would start the next page.
      if (layout.CurrentY > layout.MaxY) layout.CurrentY = 0;
    }
    benchmark::DoNotOptimize(layout.CurrentY);
  }
  state.SetItemsProcessed(state.iterations() * kLinesPerRun);
  state.counters["lines_per_second"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kLinesPerRun, benchmark::Counter::kIsRate);
}

void BM_DrawReportLine(benchmark::State& state) { RunPass<kex::DrawReportLine>(state); }
void BM_MeasureReportLine(benchmark::State& state) { RunPass<kex::MeasureReportLine>(state); }
BENCHMARK(BM_DrawReportLine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MeasureReportLine)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
