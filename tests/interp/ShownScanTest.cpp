// The scan a find walk passes stretches of text with names every line that
// shows the text, in whatever state its page leaves the runs: a line it
// passes holds the text neither as written nor as shown. Generated lines of
// every kind of block, each read in several states a page may leave.
#include <gtest/gtest.h>

#include "interp/InterpFixture.h"
#include "interp/LineSearch.h"
#include "interp/ShownScan.h"
#include "interp/ShownText.h"
#include "support/ShownTextCases.h"
#include "support/TestSupport.h"

using namespace kex;

TEST(ShownTextScan, NamesEveryLineThatShowsTheTextInAnyState) {
  const kextest::Seeds seeds = kextest::SeedsOf("KEX_SHOWN_SEEDS", 1, 1500);
  // States a page may leave the runs in before the line.
  struct State {
    const char* name;
    RunLook look;
    int16_t showHidden;
  };
  // (A mask or a case filter is no state a passed line is read in: the
  // lines setting them are measured, FindMayPassLine.)
  RunLook right, untrimmed, barcode, hidden;
  right.Alignment = 'R';
  untrimmed.TrimFlag = 'N';
  barcode.BarcodeMode = kBarcodeCode39;
  hidden.PrintRegion = 0;
  const State states[] = {{"as a page begins", {}, 1}, {"right", right, 1}, {"untrimmed", untrimmed, 1},
                          {"barcodes", barcode, 1}, {"hidden", hidden, 0}};
  int shown = 0;
  for (uint32_t seed = seeds.first; seed < seeds.first + seeds.count; ++seed) {
    const kextest::ShownCase c = kextest::shown::MakeCase(seed);
    // The needle, and pieces of it, which other splits may show.
    for (const std::string& text : {c.needle, c.needle.substr(0, c.needle.size() / 2 + 1), c.needle.substr(1)}) {
      for (const State& s : states) {
        SCOPED_TRACE("seed " + std::to_string(seed) + ", " + s.name + ": \"" + text + "\" in " + c.line);
        kextest::InterpFixture f;
        f.ctx.Search.SearchText = text;
        f.ctx.Search.MatchCase = static_cast<int16_t>(c.matchCase);
        f.ctx.Pages.CurrentPage = c.page ? c.page : 3;
        f.ctx.Layout.CurrentY = 600;
        f.ctx.Layout.ShowNonPrinting = s.showHidden;
        RunLook look = s.look;
        const bool written = LineHoldsSearchText(f.ctx.Search, c.line, 0, '{', '}', "");
        const bool inShown = !FindShownText(f.ctx, c.line + " ", 0, look).Empty();
        shown += inShown;
        if (!written && !inShown) continue;
        const ShownTextScan scan(f.ctx.Search, {kWesternCodePage}, f.ctx.Pages, f.clock);
        EXPECT_NE(scan.In(c.line + "\r\n", '{', '}'), std::string_view::npos);
      }
    }
  }
  if (!seeds.chosen) EXPECT_GT(shown, 1000);
}
