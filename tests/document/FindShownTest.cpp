// Find looks for its text in what the pages show: across command blocks of
// every kind that leave the text joined, in what page words and field codes
// print, never across a block that sets it apart; and the page found shows
// every run and word of the text highlighted, each highlight box where its
// text is drawn.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>

#include "document/Find.h"
#include "document/SessionFixture.h"
#include "interp/DrawReportLine.h"
#include "platform/Desktop.h"
#include "support/ShownTextCases.h"
#include "support/TestSupport.h"

using namespace kex;
using kextest::SessionFixture;

namespace {

struct Walk : SessionFixture {
  RecordingBusyPointer busy;
  Walk(const std::string& report, bool fromText, bool hiddenShown, int32_t maxPages = 100) {
    holdText = fromText;
    planText = fromText;
    Open(report, 100000, maxPages);
    session.Interp.Layout.ShowNonPrinting = hiddenShown ? 1 : 0;
    PaginateReport(session);
    language.entries[280] = "<280>";
  }
  bool Find(const std::string& text, int matchCase) {
    session.Interp.Search.SearchText = text;
    session.Interp.Search.MatchCase = static_cast<int16_t>(matchCase);
    session.Interp.Pages.CurrentPage = 0;
    surface.calls.clear();
    return FindInReport(session, FindMode::Normal, 1, busy);
  }
};

// What the page found shows highlighted (white text drawn on a box of the
// highlight's colour), and whether each highlight box lies exactly under
// its text: from where it is drawn, as wide as it is drawn in its font, as
// high as its line of text.
std::vector<std::string> HighlightedWhereDrawn(const RecordingSurface& surface, std::string& misplaced) {
  std::vector<std::string> texts;
  const SurfaceCall* box = nullptr;
  for (const SurfaceCall& c : surface.calls) {
    const SurfaceCall* before = box;
    box = c.kind == SurfaceCallKind::FilledBox && c.EffectiveColor() == kSearchHighlightColour ? &c : nullptr;
    if (!before || c.kind != SurfaceCallKind::Print || c.state.ForeColor != kSearchHighlightText) continue;
    texts.push_back(c.text);
    RecordingSurface measure;
    measure.Font = c.state.Font;
    const double x = c.state.CurrentX, y = c.state.CurrentY;
    if (before->x1 != x || before->y1 != y || before->x2 != x + measure.TextWidth(c.text) ||
        before->y2 != y + measure.TextHeight(c.text))
      misplaced += "\"" + c.text + "\" ";
  }
  return texts;
}

}  // namespace

// The seeds of `make test`; KEX_SHOWN_SEEDS=FIRST[,COUNT] runs others.
TEST(FindShown, EveryGeneratedSplitIsFoundAsThePageShowsIt) {
  const kextest::Seeds seeds = kextest::SeedsOf("KEX_SHOWN_SEEDS", 1, 600);
  std::map<bool, int> outcomes;
  for (uint32_t seed = seeds.first; seed < seeds.first + seeds.count; ++seed) {
    // Every fourth with hidden regions not shown; every other read from the
    // report's text as after a load, the lines a walk may not pass noted.
    const bool hiddenShown = seed % 4 != 0, fromText = seed % 2 == 0;
    const kextest::ShownCase c = kextest::shown::MakeCase(seed, true, hiddenShown);
    SCOPED_TRACE("seed " + std::to_string(seed) + ": find \"" + c.needle + "\" (case " + std::to_string(c.matchCase) +
                 ") in " + c.line);
    Walk w(c.report, fromText, hiddenShown);
    const bool found = w.Find(c.needle, c.matchCase);
    ++outcomes[found];
    ASSERT_EQ(found, c.page != 0);
    if (!found) continue;
    EXPECT_EQ(w.session.CurrentPage(), c.page);
    std::string misplaced;
    EXPECT_EQ(HighlightedWhereDrawn(w.surface, misplaced), c.highlighted);
    EXPECT_EQ(misplaced, "");
  }
  // Both outcomes are met among the seeds of make test.
  if (!seeds.chosen) {
    EXPECT_GT(outcomes[true], 100);
    EXPECT_GT(outcomes[false], 100);
  }
}

// Pages passed over unmeasured in long stretches land where measuring
// every page lands: a text split by blocks, printed by a field code or a
// page word in a footer, far into a report.
TEST(FindShown, LongReportsPassedOverFindWhatThePagesShow) {
  struct Case {
    const char* name;
    std::string head;
    std::map<int, std::string> lines;
    std::string text;
    int32_t page;
  };
  const std::string plainHead = "[HEADER]\r\nHEAD{\\N}\r\n[DATA]\r\n";
  const std::string footer = "[HEADER]\r\nHEAD{\\N}\r\n[FOOTER]\r\n{S=8}Page @@pag of @@ofpag{\\N}\r\n[DATA]\r\n";
  const std::string wordFooter = "[HEADER]\r\nHEAD{\\N}\r\n[FOOTER]\r\n{S=8}Sheet{PAG}done{\\N}\r\n[DATA]\r\n";
  const Case cases[] = {
      {"split by a style", plainHead, {{1500, "{S=9}Prod{B=1}uct 7{B=0}{\\N}"}}, "product 7", 150},
      {"split twice", plainHead, {{1500, "Pr{C=12}od{I=1;U=1}uct{\\N}"}}, "product", 150},
      {"apart by a column", plainHead, {{1500, "Prod{3000}uct{\\N}"}, {1700, "Product{\\N}"}}, "product", 170},
      {"apart by a TAB", plainHead, {{1500, "Prod{TAB=300}uct{\\N}"}, {1700, "Product{\\N}"}}, "product", 170},
      {"a field code", plainHead, {{1500, "Item @@pag shown{\\N}"}}, "item 150 shown", 150},
      {"a page word", plainHead, {{1500, "Item{PAG}shown{\\N}"}}, "item 150 shown", 150},
      {"a footer's field code", footer, {}, "page 120 of", 120},
      {"a footer's page word", wordFooter, {}, "sheet 33 done", 33},
      {"digits the footer does not print", footer, {{1650, "Product 1650{\\N}"}}, "product 1650", 165},
      {"a mask", plainHead, {{1495, "{FORMAT=000.0}"}, {1500, "7{\\N}"}}, "007.0", 150},
      {"capitals kept by a filter", plainHead, {{1500, "{UPPER=Y}shown{\\N}"}}, "SHOWN", 150},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string report = c.head;
    for (int i = 1; i <= 1800; ++i) {
      auto it = c.lines.find(i);
      report += (it != c.lines.end() ? it->second : "{S=9}Line " + std::to_string(i) + " of the report{\\N}") +
                (i % 10 == 0 ? "{\\NP}" : "") + "\r\n";
    }
    for (bool fromText : {false, true}) {
      Walk w(report, fromText, true, 300);
      const int matchCase = std::string(c.name) == "capitals kept by a filter" ? 1 : 0;
      EXPECT_TRUE(w.Find(c.text, matchCase)) << fromText;
      EXPECT_EQ(w.session.CurrentPage(), c.page) << fromText;
      std::string misplaced;
      EXPECT_FALSE(HighlightedWhereDrawn(w.surface, misplaced).empty()) << fromText;
      EXPECT_EQ(misplaced, "");
    }
  }
}
