#include <gtest/gtest.h>

#include "document/Find.h"
#include "document/SessionFixture.h"
#include "interp/DrawReportLine.h"
#include "platform/Desktop.h"

#include <map>
#include <memory>

using namespace kex;
using kextest::SessionFixture;

namespace {
// Three pages of ten lines; "Needle" on page 2 only, "HEAD" in the header.
std::string Report() {
  std::string s = "[HEADER]\r\nHEAD{\\N}\r\n[DATA]\r\n";
  for (int i = 1; i <= 30; ++i) s += (i == 15 ? "Needle here{\\N}" : "L" + std::to_string(i) + "{\\N}") + "\r\n";
  return s;
}

struct FindFixture : SessionFixture {
  RecordingBusyPointer busy;
  // fromText: the store reads its records from the report's text, as after a load.
  // planned: from the text, with the plan the loader makes of it.
  explicit FindFixture(const std::string& report = Report(), bool fromText = false, int32_t maxPages = 100,
                       bool planned = false) {
    holdText = fromText;
    planText = planned;
    Open(report, 2000, maxPages);
    PaginateReport(session);
    language.entries[280] = "<280>";
  }
  bool Find(const std::string& text, FindMode mode, int32_t shown, bool fromStart = false, int matchCase = 0) {
    session.Interp.Search.SearchText = text;
    session.Interp.Search.MatchCase = static_cast<int16_t>(matchCase);
    session.Interp.Pages.CurrentPage = mode == FindMode::Normal ? (fromStart ? 0 : shown - 1) : shown;
    return FindInReport(session, mode, shown, busy);
  }
};
}  // namespace

TEST(Find, FindsTheFirstPageHoldingTheText) {
  FindFixture f;
  ASSERT_EQ(f.session.PageCount(), 3);
  EXPECT_TRUE(f.Find("needle", FindMode::Normal, 1));
  EXPECT_EQ(f.session.CurrentPage(), 2);
  EXPECT_FALSE(f.surface.PrintsOf("Needle here").empty());  // drawn, highlighted
  EXPECT_FALSE(f.busy.busy);
}

TEST(Find, NotFoundReturnsToThePageShown) {
  FindFixture f;
  EXPECT_FALSE(f.Find("absent", FindMode::Normal, 2));
  EXPECT_EQ(f.session.CurrentPage(), 2);
  ASSERT_FALSE(f.boxes.shown.empty());
  EXPECT_EQ(f.boxes.shown.back().text, "<280>");
  EXPECT_FALSE(f.surface.PrintsOf("L11").empty());  // the page shown is drawn again
}

TEST(Find, FindAgainWalksOnAndTheLastPageAgain) {
  FindFixture f;
  EXPECT_FALSE(f.Find("needle", FindMode::FindAgain, 2));  // pages 3, then 3 again
  EXPECT_EQ(f.session.CurrentPage(), 2);
  EXPECT_TRUE(f.Find("HEAD", FindMode::FindAgain, 3));  // the last page holds it in its header
  EXPECT_EQ(f.session.CurrentPage(), 3);
}

TEST(Find, MatchCaseAndFromStart) {
  FindFixture f;
  EXPECT_FALSE(f.Find("needle", FindMode::Normal, 3, false, 1));
  EXPECT_TRUE(f.Find("Needle", FindMode::Normal, 3, true, 1));
  EXPECT_EQ(f.session.CurrentPage(), 2);
}

// The find text is kept as typed and compared with each run in the code
// page of its font: the same bytes are Western capitals on page 1 and
// Cyrillic ones on page 2.
TEST(Find, ComparesInTheCodePageOfEachRun) {
  std::string report = "[HEADER]\r\n[DATA]\r\n";
  for (int i = 1; i <= 20; ++i)
    report += std::string(i == 5 ? "\xC0\xC1\xC2{\\N}" : i == 15 ? "{CS=204}\xC0\xC1\xC2{CS=0;\\N}" : "x{\\N}") + "\r\n";
  struct Case {
    const char* typed;
    int pageFound;
  };
  for (const Case& c : {Case{"àáâ", 1}, Case{"абв", 2}}) {
    SCOPED_TRACE(c.typed);
    FindFixture f(report);
    EXPECT_TRUE(f.Find(c.typed, FindMode::Normal, 1, true));
    EXPECT_EQ(f.session.CurrentPage(), c.pageFound);
    EXPECT_GT(f.session.Interp.Search.SearchHits, 0);
  }
}

namespace {
// A report of ten-line pages: `lines` maps a line number (from 1) to its
// text; every other line is "Ln{\N}".
std::string PagedReport(const std::map<int, std::string>& lines, int count = 40,
                        const std::string& head = "[HEADER]\r\nHEAD{\\N}\r\n[DATA]\r\n") {
  std::string s = head;
  for (int i = 1; i <= count; ++i) {
    auto it = lines.find(i);
    s += (it != lines.end() ? it->second : "L" + std::to_string(i) + "{\\N}") + "\r\n";
  }
  return s;
}

// The runs drawn highlighted on the page shown.
std::vector<std::string> Highlighted(const RecordingSurface& surface) {
  std::vector<std::string> out;
  for (const SurfaceCall& c : surface.CallsOf(SurfaceCallKind::Print))
    if (c.state.ForeColor == kSearchHighlightText) out.push_back(c.text);
  return out;
}
}  // namespace

// What find shows for texts in every place a report can hold them: the page
// found, the lines counted and the runs highlighted.
TEST(Find, FindsWhatEachPageHolds) {
  const std::string footer = "[HEADER]\r\nHEAD{\\N}\r\n[FOOTER]\r\n{S=8}Page @@pag{\\N}\r\n[DATA]\r\n";
  const std::string longLine = std::string(490, 'a') + "xxneedle-across" + std::string(100, 'b') + "{\\N}";
  struct Case {
    const char* name;
    std::string report;
    std::string text;
    int matchCase;
    bool found;
    int page;
    int hits;  // lines counted by the walk, then runs highlighted
    std::vector<std::string> highlighted;
  };
  const Case cases[] = {
      {"one line", PagedReport({{25, "Needle here{\\N}"}}), "needle", 0, true, 3, 2, {"Needle here"}},
      {"letter case kept", PagedReport({{25, "Needle here{\\N}"}}), "needle", 1, false, 1, 0, {}},
      {"in the header", PagedReport({}), "head", 0, true, 1, 2, {"HEAD"}},
      {"a field as written", PagedReport({}, 40, footer), "@@PAG", 0, true, 1, 2, {}},
      // As the page shows it: a field's value, a text across a style.
      {"a field as drawn", PagedReport({}, 40, footer), "Page 2", 0, true, 2, 3, {"Page 2"}},
      {"split by a style", PagedReport({{33, "Prod{B=1}uct 7{\\N}"}}), "product", 0, true, 4, 3, {"Prod", "uct 7"}},
      // The runs that hold a part of what was found are highlighted.
      {"a style as written", PagedReport({{33, "Prod{B=1}uct 7{\\N}"}}), "d{b=1}u", 0, true, 4, 3, {"Prod", "uct 7"}},
      {"a font typed with the text", PagedReport({{25, "{F=verdana}Hello{\\N}"}}), "{f=verdana}hello", 0, true, 3, 2,
       {"Hello"}},
      {"a character set typed with the text", PagedReport({{25, "{CS=204}abc{\\N}"}}), "{CS=204}abc", 0, true, 3, 2,
       {"abc"}},
      // Greek then Cyrillic bytes: shown as one text, found across the change.
      {"across a change of character set", PagedReport({{25, "{CS=161}\xE1\xE2{CS=204}\xE6\xE7{\\N}"}}), "αβжз", 0,
       true, 3, 3, {"\xE1\xE2", "\xE6\xE7"}},
      {"a part across the change", PagedReport({{25, "{CS=161}\xE1\xE2{CS=204}\xE6\xE7{\\N}"}}), "ΒЖ", 0, true, 3,
       3, {"\xE1\xE2", "\xE6\xE7"}},
      {"the change typed too", PagedReport({{25, "{CS=161}\xE1\xE2{CS=204}\xE6\xE7{\\N}"}}), "β{CS=204}ж", 0,
       true, 3, 3, {"\xE1\xE2", "\xE6\xE7"}},
      // Bytes the Hebrew code page leaves undefined, drawn as Western letters.
      {"bytes a code page leaves undefined", PagedReport({{25, "{CS=177}\xDF" "a\xFC{\\N}"}}), "ßAÜ", 0, true, 3, 2,
       {"\xDF" "a\xFC"}},
      {"undefined bytes, case kept", PagedReport({{25, "{CS=177}\xDF" "a\xFC{\\N}"}}), "ßaü", 1, true, 3, 2,
       {"\xDF" "a\xFC"}},
      {"accented capitals", PagedReport({{18, "\xC9t\xE9{\\N}"}}), "éTÉ", 0, true, 2, 2, {"\xC9t\xE9"}},
      // A bracketed line draws nothing: nothing of it is found.
      {"bracketed line", PagedReport({{12, "[needle]"}}), "NEEDLE", 0, false, 1, 0, {}},
      {"bracketed line before the text shown", PagedReport({{25, "[secretword]"}, {35, "secretword visible{\\N}"}}),
       "secretword", 0, true, 4, 2, {"secretword visible"}},
      {"blank after the text", PagedReport({{12, "needle{\\N}"}, {39, "needle x{\\N}"}}), "needle ", 0, true, 4, 2,
       {"needle x"}},
      {"across two records", PagedReport({{15, longLine}}), "needle-across", 0, true, 2, 2, {longLine.substr(0, 605)}},
      // A character set chosen on page 1 holds on later pages as they are
      // walked: the bytes there are Cyrillic capitals, found when the text is
      // typed in Cyrillic, and drawn highlighted as they were read.
      {"character set carried", PagedReport({{3, "{CS=204}"}, {35, "\xC0\xC1\xC2{\\N}"}}), "абв", 0, true, 4,
       2, {"\xC0\xC1\xC2"}},
      {"character set carried, Western text", PagedReport({{3, "{CS=204}"}, {35, "\xC0\xC1\xC2{\\N}"}}),
       "àáâ", 0, false, 1, 0, {}},
      // A block left open at the end of page 1 closes on page 2.
      {"open block carried", PagedReport({{10, "x{CS=204;"}, {11, "}y{\\N}"}, {35, "\xC0\xC1\xC2{\\N}"}}),
       "абв", 0, true, 4, 2, {"\xC0\xC1\xC2"}},
      // A spacing left at the end of the page found, a block left open
      // there: the page is drawn as it was read, not from what it leaves.
      {"state left at the end", PagedReport({{25, "\xC9t\xE9{\\N}"}, {30, "{SPACING=900}x{CS=204;"}}), "éTÉ", 0, true, 3,
       2, {"\xC9t\xE9"}},
      // Two-byte text, and a lead byte before a block: "\x83{" would be ボ,
      // but its "{" opens the block, on the page as in the find.
      {"two-byte text", PagedReport({{2, "{CS=128}"}, {27, "\x83\x41x\x83{\\N}"}}), "アX", 0, true, 3, 2,
       {"\x83\x41x\x83"}},
      {"a lead byte before a block", PagedReport({{2, "{CS=128}"}, {27, "\x83\x41x\x83{\\N}"}}), "Xボ", 0, false, 1,
       0, {}},
  };
  for (bool fromText : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (fromText ? ", from the text" : ""));
      FindFixture f(c.report, fromText);
      EXPECT_EQ(f.Find(c.text, FindMode::Normal, 1, true, c.matchCase), c.found);
      EXPECT_EQ(f.session.CurrentPage(), c.page);
      EXPECT_EQ(f.session.Interp.Search.SearchHits, c.hits);
      EXPECT_EQ(Highlighted(f.surface), c.highlighted);
    }
  }
}

namespace {
// Find as measuring every page walked tells it: the page found (0: none),
// drawn from the state its walk began with, or the page shown drawn again
// from the state before the walk.
int32_t MeasuringEveryPage(FindFixture& f, const std::string& text, int32_t startBelow, int32_t returnPage) {
  InterpreterContext& ctx = f.session.Interp;
  ctx.Search.SearchText = text;
  ctx.Search.SearchHits = 0;
  ctx.Layout.MeasureCharset = ctx.Page->Font.charset;
  ctx.Pages.CurrentPage = startBelow;
  const LayoutState before = ctx.Layout;
  LayoutState carriedIn;
  auto measure = [&] {
    carriedIn = ctx.Layout;
    MeasureCurrentPage(f.session);
    return ctx.Search.SearchHits > 0 ? ctx.Pages.CurrentPage : 0;
  };
  int32_t found = 0;
  while (found == 0 && ctx.Pages.CurrentPage < f.session.PageCount()) {
    ++ctx.Pages.CurrentPage;
    found = measure();
  }
  if (found == 0 && startBelow == f.session.PageCount()) found = measure();  // find again on the last page
  ctx.Pages.CurrentPage = found ? found : returnPage;
  ctx.Layout = found ? carriedIn : before;
  ctx.Page->Font.charset = ctx.Layout.MeasureCharset;
  DrawCurrentPage(f.session, 0);
  return found;
}
}  // namespace

// A section heading measured shows the section bar, as pagination showed
// it already: a walk passes headings without showing it again.
constexpr const char* kSectionBarShown = "ZULCMDSECTIONBAR=1";
std::vector<std::string> CommandsBut(std::vector<std::string> commands, const std::string& left) {
  std::erase(commands, left);
  return commands;
}

// Whatever a page holds that changes how later pages are read, find lands
// on the page that measuring every page finds, and draws it alike.
TEST(Find, LandsWhereMeasuringEveryPageLands) {
  const std::string cyrillic = "\xC0\xC1\xC2{\\N}";
  const std::string longLine = std::string(495, 'a') + "needle" + std::string(40, 'b') + "{\\N}";
  std::vector<std::string> reports;
  for (int at : {4, 10, 11, 12, 21}) {
    reports.push_back(PagedReport({{at, "{CS=204}"}, {35, cyrillic}}));
    reports.push_back(PagedReport({{at, "x{CS=204;"}, {at + 1, "}y{\\N}"}, {35, cyrillic}}));
    reports.push_back(PagedReport({{at, "x{\\NP}{B=1;"}, {at + 1, "{CS=204}y{\\N}"}, {35, cyrillic}}));
    reports.push_back(PagedReport({{at, "{SPACING=900}"}, {at + 1, "Needle{\\N}"}}));
    reports.push_back(PagedReport({{at, ":Part two"}, {at + 2, "{PAGE=7}needle{\\N}"}}));
    reports.push_back(PagedReport({{at, longLine}, {at + 9, "{CS=128}\x83\x41x\x83{\\N}"}}));
  }
  // A spacing left at the end of page 2 is gone after page 3's line; page
  // 4 has no line of its own to use it.
  reports.push_back(PagedReport({{15, "{SPACING=900;\\NP}"}, {16, "x{\\N}"}, {17, "y{\\NP}"}, {18, "Needle{\\NP}"}}, 18));
  // Longer than the text read at a time: pages passed over in runs of
  // their lines, a header block begun anew within, lines with outer blanks
  // and lines ended by LF alone.
  const std::string longReport =
      PagedReport({{3000, "{CS=204}"}, {5000, "[header]\r\nH2{\\N}\r\n[data]"}, {6500, "  Needle  {\\N}"},
                   {6900, cyrillic}, {6950, "  l3 "}},
                  7000);
  reports.push_back(longReport);
  std::string lineFeeds = longReport;
  for (size_t at = lineFeeds.find("\r\n"); at != std::string::npos; at = lineFeeds.find("\r\n", at))
    lineFeeds.erase(at, 1);
  reports.push_back(lineFeeds);
  reports.push_back(PagedReport({{3, "{cs=204}"}, {38, "[\xE0\xE1\xE2]"}}, 40,
                                "[HEADER]\r\n{SPACING=300}\xC0\r\n[FOOTER]\r\nF{CHARSET=0}{\\N}\r\n[DATA]\r\n"));
  struct Walk {
    std::string text;  // as typed
    int matchCase;
    FindMode mode;
    int32_t shown;
  };
  const Walk walks[] = {
      {"абв", 0, FindMode::Normal, 1},    {"àáâ", 0, FindMode::Normal, 2}, {"needle", 0, FindMode::Normal, 1},
      {"Needle", 1, FindMode::FindAgain, 1}, {"アX", 0, FindMode::Normal, 1}, {"l3", 0, FindMode::FindAgain, 4},
      {"absent", 0, FindMode::Normal, 1},
  };
  for (bool fromText : {false, true}) {
    for (size_t r = 0; r < reports.size(); ++r) {
      FindFixture walked(reports[r], fromText), measured(reports[r]);
      for (const Walk& w : walks) {
        SCOPED_TRACE("report " + std::to_string(r) + ", find " + w.text + (fromText ? ", from the text" : ""));
        for (FindFixture* f : {&walked, &measured}) {
          f->session.Interp.Search.MatchCase = static_cast<int16_t>(w.matchCase);
          f->surface.calls.clear();
          f->ui.commands.clear();
        }
        const int32_t startBelow = w.mode == FindMode::Normal ? w.shown - 1 : w.shown;
        const int32_t page = MeasuringEveryPage(measured, w.text, startBelow, w.shown);
        walked.session.Interp.Search.SearchText = w.text;
        walked.session.Interp.Pages.CurrentPage = startBelow;
        EXPECT_EQ(FindInReport(walked.session, w.mode, w.shown, walked.busy), page != 0);
        EXPECT_EQ(walked.session.CurrentPage(), measured.session.CurrentPage());
        EXPECT_EQ(walked.session.Interp.Search.SearchHits, measured.session.Interp.Search.SearchHits);
        EXPECT_EQ(walked.surface.Describe(), measured.surface.Describe());
        EXPECT_EQ(CommandsBut(walked.ui.commands, kSectionBarShown), CommandsBut(measured.ui.commands, kSectionBarShown));
        EXPECT_EQ(walked.session.Interp.Pages.PageLabels, measured.session.Interp.Pages.PageLabels);
      }
    }
  }
}

// Reports longer than the text read at a time, walked from several places:
// pages passed over in long stretches of their text land where measuring
// every page lands, with the same hits, record, status and drawing.
TEST(Find, PassesLongStretchesAsMeasuringEveryPage) {
  constexpr int kLines = 1800;  // 180 pages, about 85 KB
  auto report = [](std::map<int, std::string> lines, const std::string& head = "[HEADER]\r\nHEAD{\\N}\r\n[DATA]\r\n") {
    for (int i = 1; i <= kLines; ++i)
      lines.emplace(i, "{S=9}Line " + std::to_string(i) + " of the report, filler text{\\N}");
    return PagedReport(lines, kLines, head);
  };
  const std::string cyrillic = "\xC0\xC1\xC2{\\N}";
  const std::string footer = "[HEADER]\r\nHEAD{\\N}\r\n[FOOTER]\r\n{S=8}Foot{\\N}\r\n[DATA]\r\n";
  // Blocks choosing spacings: used within them, as a listing's header does,
  // or left to the page's first line.
  const std::string spacedBlocks = "[HEADER]\r\n{SPACING=400;\\N}HEAD{\\N}\r\n[FOOTER]\r\n{SPACING=50}F{\\N}\r\n[DATA]\r\n";
  const std::string spacingLeft = "[HEADER]\r\nHEAD{\\N}\r\n{SPACING=700}\r\n[DATA]\r\n";
  // Every line not given choosing a character set: Western on odd lines,
  // `other` on even ones.
  auto turns = [](std::map<int, std::string> lines, int other = 161) {
    for (int i = 1; i <= kLines; ++i)
      lines.emplace(i, (i % 2 ? std::string("{CHARSET=0}") : "{CS=" + std::to_string(other) + "}") + "{S=9}Line " +
                           std::to_string(i) + " of the report, filler text{\\N}");
    return PagedReport(lines, kLines);
  };
  // Lines of two-byte text, two sets in turns, a lead byte before a block.
  auto wide = [](std::map<int, std::string> lines) {
    for (int i = 1; i <= kLines; ++i)
      lines.emplace(i, (i % 2 ? std::string("{CS=128}\x83\x41\x83") : "{CS=136}\xA4\x40\xA4") + "{S=9}Line " +
                           std::to_string(i) + " \x82\xA0{\\N}");
    return PagedReport(lines, kLines);
  };
  // Every third line longer than a record, blanks where its first record ends.
  auto continued = [&](std::map<int, std::string> lines) {
    for (int i = 3; i <= kLines; i += 3) {
      std::string line = "{S=9}Line " + std::to_string(i) + " ";
      line.resize(497, 'f');
      lines.emplace(i, line + "      " + std::string(150, 'g') + "{\\N}");
    }
    return report(lines);
  };
  // Page 170 chooses none: it reads in the set page 169 left, which no
  // other page leaves.
  std::map<int, std::string> plainPage{{1690, "{CS=204}x{\\N}"}};
  for (int i = 1691; i <= 1700; ++i) plainPage.emplace(i, i == 1695 ? "Linen{\\N}" : "x" + std::to_string(i) + "{\\N}");
  // Past the hit, a set that reads "linen" otherwise: the lines are scanned, not taken as noted.
  std::map<int, std::string> turkishLater = plainPage;
  turkishLater.emplace(1750, "{CS=162}x{\\N}");
  std::string commands = "{";
  for (int i = 0; i < kMaxBlockCommands; ++i) commands += "B=1;";
  // A spacing line of its own on every page, two spacings in turns.
  std::map<int, std::string> spacings{{1702, "Needle{\\N}"}};
  for (int i = 5; i < kLines; i += 10) spacings.emplace(i, i % 20 == 5 ? "{SPACING=300}" : "{spacing=150}");
  struct Case {
    const char* name;
    std::string report;
    std::string text;
    FindMode mode;
    int32_t shown;
    int rewritten = 0;  // a line whose record is changed after the load to hold "Needle"
  };
  const Case cases[] = {
      {"first line of a page", report({{1461, "Needle first{\\N}"}}), "needle", FindMode::Normal, 1},
      {"last line of a page", report({{1460, "Needle last{\\N}"}}), "needle", FindMode::Normal, 1},
      {"split across a line end", report({{700, "x nee"}, {701, "dle y{\\N}"}, {1701, "needle{\\N}"}}), "needle",
       FindMode::Normal, 1},
      {"in the footer", report({}, footer), "foot", FindMode::FindAgain, 120},
      {"in the header", report({}), "head", FindMode::Normal, 170},
      {"in a header begun anew", report({{1000, "[header]\r\nH2{\\N}\r\n[data]"}}), "h2", FindMode::Normal, 1},
      {"blocks choosing spacings", report({{300, "{CS=204}"}, {1700, cyrillic}}, spacedBlocks), "абв", FindMode::Normal, 1},
      {"a spacing a header leaves", report({{1702, "Needle{\\N}"}}, spacingLeft), "needle", FindMode::Normal, 1},
      {"a header begun anew choosing a spacing", report({{1000, "[header]\r\n{SPACING=900}H2{\\N}\r\n[data]"}, {1702, "Needle{\\N}"}}),
       "needle", FindMode::Normal, 1},
      {"after a character set", report({{300, "{CS=204}"}, {1700, cyrillic}}), "абв", FindMode::Normal, 1},
      {"after a spacing", report({{300, "{spacing=900}"}, {1702, "Needle{\\N}"}}), "needle", FindMode::Normal, 1},
      {"a spacing line on every page", report(spacings), "needle", FindMode::Normal, 1},
      {"after an open block", report({{800, "x{CS=204;"}, {801, "}y{\\N}"}, {1700, cyrillic}}), "абв",
       FindMode::Normal, 1},
      {"after a section heading", report({{500, ":Part two"}, {1600, "{PAGE=7}needle{\\N}"}}), "needle",
       FindMode::Normal, 1},
      {"after a heading behind a CR", report({{500, "x{\\N}\r:Part two"}, {1600, "{PAGE=7}needle{\\N}"}}), "needle",
       FindMode::Normal, 1},
      {"in a continued line", report({{1200, std::string(495, 'a') + "needle" + std::string(40, 'b') + "{\\N}"}}),
       "needle", FindMode::Normal, 1},
      {"in outer blanks", report({{1234, "  needle  "}}), "needle", FindMode::Normal, 1},
      {"past the first record, lines of two on every page",
       continued({{1503, std::string(600, 'h') + " Needle{\\N}"}, {1507, std::string(700, 'i') + "{\\N}"}}), "needle",
       FindMode::Normal, 1},
      {"after lines of two records", continued({{1505, "Needle{\\N}"}}), "needle", FindMode::Normal, 1},
      {"across the blanks where a first record ends", continued({{1502, std::string(497, 'x') + "      yy{\\N}"}}),
       "x      y", FindMode::Normal, 1},
      {"lines of two records, in a set chosen", continued({{700, "{CS=204}"}, {1504, cyrillic}}), "абв",
       FindMode::Normal, 1},
      {"two-byte text", report({{400, "{CS=128}"}, {1300, "\x83\x41x\x83{\\N}"}}), "アX", FindMode::Normal, 1},
      {"not at all", report({}), "absent", FindMode::Normal, 7},
      {"again from a found page", report({{1450, "Needle{\\N}"}, {1750, "needle{\\N}"}}), "needle",
       FindMode::FindAgain, 145},
      {"again from the last page", report({{1450, "Needle{\\N}"}}), "needle", FindMode::FindAgain, 180},
      {"a record changed", report({}), "needle", FindMode::Normal, 1, 1500},
      {"character sets in turns", turns({{1700, "Needle{\\N}"}}), "needle", FindMode::Normal, 1},
      {"in turns, from a page in the other", turns({{1700, "Needle{\\N}"}}), "needle", FindMode::FindAgain, 33},
      {"in turns, a page choosing none", turns(plainPage), "linen", FindMode::Normal, 1},
      {"in turns, a page choosing none, scanned", turns(turkishLater), "linen", FindMode::Normal, 1},
      {"in turns, text only one writes", turns({{1502, "{CS=161}\xC1\xC2\xC3{\\N}"}}), "αβγ",
       FindMode::Normal, 1},
      {"in turns, text one reads otherwise", turns({{1704, "{CS=162}L\xFDne{\\N}"}}, 162), "line", FindMode::Normal,
       1},
      // "ø" is one byte in Western and another in Baltic: looked for in
      // both, the Baltic byte in a Western line is no hit.
      {"in turns, text each writes otherwise", turns({{901, "{CHARSET=0}x\xB8y{\\N}"}, {1704, "{CS=186}x\xB8y{\\N}"}}, 186),
       "XøY", FindMode::Normal, 1},
      {"in turns, a spacing among them", turns({{900, "{CS=161;SPACING=300}x{\\N}"}, {1702, "Needle{\\N}"}}), "needle",
       FindMode::Normal, 1},
      {"in turns, a two-byte set among them", turns({{1000, "{CS=128}x{\\N}"}, {1702, "Needle{\\N}"}}), "needle",
       FindMode::Normal, 1},
      // Two-byte sets in turns: lines of ASCII are passed, one of the
      // set's own letters (a trail byte "{") is measured; a page labelled
      // in them prints what no ASCII line holds.
      {"in turns of a two-byte set", turns({{1702, "Needle{\\N}"}}, 134), "needle", FindMode::Normal, 1},
      {"in turns of a two-byte set, its letters", turns({{1300, "{CS=128}\x83\x41x\x83\x41{\\N}"}, {1500, "xy{\\N}"}}, 128),
       "Xア", FindMode::Normal, 1},
      {"two-byte text in turns", wide({{1702, "Needle{\\N}"}}), "needle", FindMode::Normal, 1},
      {"two-byte text in turns, its letters", wide({{1703, "{CS=128}x\x83\x41{\\N}"}}), "Xア", FindMode::Normal, 1},
      {"two-byte text in turns, across a style", wide({{1703, "{CS=128}\x83\x41{B=1}\x83\x41{\\N}"}}), "アア",
       FindMode::Normal, 1},
      // What its bytes beyond ASCII may read as tells most lines: ASCII
      // among them, a letter in its other case, a letter a Western one is.
      {"two-byte text in turns, ASCII among its letters", wide({{1703, "{CS=128}\x83\x41 Nee dle \x83{\\N}"}}), "needle",
       FindMode::Normal, 1},
      {"two-byte text in turns, a letter in its other case", wide({{1703, "{CS=128}x\x83\xBF{\\N}"}}), "XΑ",
       FindMode::Normal, 1},
      {"two-byte text in turns, a Western letter", wide({{1703, "{CS=134}x\xA8\xA6y{\\N}"}}), "xéy", FindMode::Normal, 1},
      {"two-byte text in turns, a Western letter joined across a block",
       wide({{1703, "{CS=134}x\xA8\xA6{B=1}y\xA4{\\N}"}}), "xÉy", FindMode::Normal, 1},
      {"two-byte text in turns, a set chosen after it", wide({{1300, "{CS=128}\x83\x41{CS=204}\xC0{\\N}"}}), "вЖ",
       FindMode::Normal, 1},
      {"two-byte text in turns, a block left open after a lead byte", wide({{1300, "{CS=136}x\xA4{CS=204;"}, {1301, "}y{\\N}"},
       {1703, "\xC0\xC1\xC2{\\N}"}}), "абв", FindMode::Normal, 1},
      {"in turns of a two-byte set, a label in its letters",
       turns({{905, "{CS=128;PAGE=\x93\xFA}x{\\N}"}, {1703, "{S=9}@@pag{\\N}"}}, 128), "日", FindMode::Normal, 1},
      {"a set chosen second in a block", report({{600, "{B=1;CS=204}x{\\N}"}, {1700, cyrillic}}), "абв",
       FindMode::Normal, 1},
      // Sets no page takes up: the page found is drawn in the Western set.
      {"a set named in text", report({{600, "CS=204 x{\\N}"}, {1700, "Needle{\\N}"}}), "needle", FindMode::Normal, 1},
      {"a set past the commands a block holds", report({{600, commands + "CS=204}x{\\N}"}, {1700, "Needle{\\N}"}}),
       "needle", FindMode::Normal, 1},
      {"a set the page cannot take", report({{600, "{CS=300}x{\\N}"}, {601, "{CS=204}{CS=x}y{\\N}"}, {1700, "Needle{\\N}"}}),
       "needle", FindMode::Normal, 1},
  };
  // Every line ended alike: CR LF as written, LF or CR alone.
  auto ended = [](std::string text, const char* end) {
    for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 1)) text.replace(at, 2, end);
    return text;
  };
  for (const Case& c : cases) {
    for (const char* end : {"\r\n", "\n", "\r"}) {
      const std::string text = ended(c.report, end);
      const std::string trace = std::string(c.name) + (end[0] == '\n' ? ", LF" : end[1] ? "" : ", CR");
      auto open = [&](bool fromText, bool planned = false) {
        auto f = std::make_unique<FindFixture>(text, fromText, 300, planned);
        f->surface.calls.clear();
        const std::string line = "{S=9}Line " + std::to_string(c.rewritten) + " of the report, filler text{\\N}";
        for (int32_t r = 1; c.rewritten && r <= f->session.Store.RecordCount(); ++r)
          if (f->session.Store.Record(r).registro.substr(0, line.size()) == line) f->session.Store.SetRecordText(r, "Needle{\\N}");
        return f;
      };
      const auto measured = open(false);
      const int32_t startBelow = c.mode == FindMode::Normal ? c.shown - 1 : c.shown;
      const int32_t page = MeasuringEveryPage(*measured, c.text, startBelow, c.shown);
      for (int way = 0; way < 3; ++way) {
        const bool fromText = way > 0, planned = way == 2;
        SCOPED_TRACE(trace + (planned ? ", from the text as planned" : fromText ? ", from the text" : ""));
        const auto walked = open(fromText, planned);
        ASSERT_EQ(walked->session.PageCount(), measured->session.PageCount());
        walked->session.Interp.Search.SearchText = c.text;
        walked->session.Interp.Pages.CurrentPage = startBelow;
        EXPECT_EQ(FindInReport(walked->session, c.mode, c.shown, walked->busy), page != 0);
        EXPECT_EQ(walked->session.CurrentPage(), measured->session.CurrentPage());
        EXPECT_EQ(walked->session.CurrentRecord, measured->session.CurrentRecord);
        EXPECT_EQ(walked->session.Interp.Search.SearchHits, measured->session.Interp.Search.SearchHits);
        EXPECT_EQ(walked->surface.Describe(), measured->surface.Describe());
        ASSERT_FALSE(walked->ui.statuses.empty());
        EXPECT_EQ(walked->ui.statuses.back(), measured->session.PageStatusText());
        EXPECT_EQ(walked->boxes.shown.size(), measured->boxes.shown.size() + (page == 0 ? 1u : 0u));
      }
    }
  }
}

// Pages choosing character sets in turns are passed over together, not
// measured one by one, whatever letters the text holds: letters one of the
// sets cannot write, or writes in other bytes, or folds otherwise.
TEST(Find, PassesPagesChoosingCharacterSetsInTurnsTogether) {
  // How often a walk shows its status: once for each page it measures,
  // once for pages passed over together.
  auto statuses = [](const std::string& other, const char* text,
                     const std::string& head = "[HEADER]\r\nHEAD{\\N}\r\n[DATA]\r\n", int spacingEvery = 0,
                     int headingEvery = 0, const std::string& letters = "") {
    std::string report = head;
    for (int i = 1; i <= 1800; ++i) {
      if (spacingEvery != 0 && i % spacingEvery == 0)
        report += std::string("{SPACING=") + (i / spacingEvery % 2 ? "300" : "150") + "}\r\n";
      if (headingEvery != 0 && i % headingEvery == 0)
        report += (i / headingEvery % 2 ? ":Section " : "  :Part CS=204 {") + std::to_string(i) + "\r\n";
      report += (other.empty() ? "" : i % 2 ? "{CHARSET=0}" : "{CS=" + other + "}") + "Row " + std::to_string(i) +
                (i % 2 ? "" : letters) + "{\\N}\r\n";
    }
    FindFixture f(report, true, 300, true);
    EXPECT_GT(f.session.PageCount(), 100);
    f.ui.statuses.clear();
    EXPECT_FALSE(f.Find(text, FindMode::Normal, 1, true));
    return f.ui.statuses.size();
  };
  const size_t plain = statuses("", "absent");
  EXPECT_LT(plain, 10u);
  // A header choosing a spacing, as a listing's does, is walked afresh on every page.
  EXPECT_EQ(statuses("", "absent", "[HEADER]\r\n{SPACING=400;\\N}HEAD{\\N}\r\n[FOOTER]\r\n{SPACING=50}F{\\N}\r\n[DATA]\r\n"), plain);
  // So are pages holding a spacing line of their own: each page is
  // measured from the spacing recorded for it, whatever the page before
  // chose. (Their last page, not full, holds the report's end and is
  // looked at alone.)
  EXPECT_LE(statuses("", "absent", "[HEADER]\r\nHEAD{\\N}\r\n[DATA]\r\n", 25), plain + 1);
  EXPECT_LE(statuses("161", "nothereé", "[HEADER]\r\nHEAD{\\N}\r\n[DATA]\r\n", 7), plain + 1);
  // Section headings draw, move and hold nothing a walk looks for,
  // whatever follows their ":".
  EXPECT_LE(statuses("", "absent", "[HEADER]\r\nHEAD{\\N}\r\n[DATA]\r\n", 0, 7), plain + 1);
  EXPECT_LE(statuses("161", "nothereé", "[HEADER]\r\nHEAD{\\N}\r\n[DATA]\r\n", 0, 50), plain + 1);
  struct Case {
    const char* other;
    const char* text;
  };
  // Two-byte sets read ASCII as it stands: lines of ASCII alone pass
  // under them too.
  for (const Case& c : {Case{"161", "nothereé"}, Case{"186", "nothereø"}, Case{"204", "ничего"}, Case{"162", "line"},
                        Case{"128", "nothereé"}, Case{"129", "absent"}, Case{"134", "ボ"}, Case{"136", "row 2000"}}) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(statuses(c.other, c.text), plain);
  }
  // Two-byte letters, and a lead byte before the block after them, read a
  // character at a time.
  const std::string head = "[HEADER]\r\nHEAD{\\N}\r\n[DATA]\r\n";
  EXPECT_EQ(statuses("128", "nothereé", head, 0, 0, " \x83\x41\x83"), plain);
  EXPECT_EQ(statuses("128", "ボア", head, 0, 0, " \x83\x41\x83"), plain);
  // Lines longer than a record read as the one line they are.
  for (const Case& c : {Case{"", "absent"}, Case{"161", "nothereé"}, Case{"128", "nothereé"}})
    EXPECT_EQ(statuses(c.other, c.text, head, 0, 0, " " + std::string(600, 'w')), plain) << c.other;
}

// The lines the load notes as ones a find walk may not pass unmeasured: a
// character set chosen in a block that begins its line passes (the walk
// checks the sets the report meets), one chosen after text of the line (the
// text on both sides reads as one), a mask or a case filter, or a block it
// cannot read whole does not. A spacing passes: every page is measured
// from its recorded start.
TEST(Find, LinesChoosingACharacterSetMayBePassed) {
  std::string commands = "{";
  for (int i = 0; i < kMaxBlockCommands; ++i) commands += "B=1;";
  struct Case {
    std::string line;
    char open, close;
    bool passes;
  };
  const Case cases[] = {
      {"{CS=161}x{\\N}", '{', '}', true},
      {"{charset = 0;B=1}x{\\N}", '{', '}', true},
      {"{B=1;CS=204}x{\\N}", '{', '}', true},
      {"CS=204 in text{\\N}", '{', '}', true},
      {"{GRAPHICS=1;LINESPACING=2}x{\\N}", '{', '}', true},
      {"{SPACING=300}x{\\N}", '{', '}', true},
      {"{CS=161;SPACING=300}x{\\N}", '{', '}', true},
      {commands + "CS=204}x{\\N}", '{', '}', false},  // past the commands a block holds
      {"x{CS=204", '{', '}', false},                 // left open
      {"x{CS=204;y", '{', '}', false},
      {"x[CS=161]y[\\N]", '[', ']', false},
      {"  {CS=161}x{\\N}", '{', '}', true},
      {"x{CS=161}y{\\N}", '{', '}', false},
      {"{B=1}{CS=161}y{\\N}", '{', '}', false},
      // A mask or a case filter changes what the runs after it show.
      {"{FORMAT=000}7{\\N}", '{', '}', false},
      {"{B=1;mask=##}7{\\N}", '{', '}', false},
      {"{UPPER=Y}x{\\N}", '{', '}', false},
      {"x{lcase=1}y{\\N}", '{', '}', false},
      {"{FIRSTUP=S}x{\\N}", '{', '}', false},
      {"{MARKER=1,2,3,4}{NUMBER=5}x{\\N}", '{', '}', true},
      // A section heading passes whatever it holds.
      {":Section 7", '{', '}', true},
      {"  :Part CS=204 {", '{', '}', true},
      {":ENDOFSECTION", '{', '}', true},
      {"{CS=161}x{\\N}", '[', ']', true},  // no block under these delimiters
      {"|CS=161|x|\\N|", '|', '|', false},  // blocks not told apart
  };
  for (const Case& c : cases) EXPECT_EQ(FindMayPassLine(c.line, c.open, c.close), c.passes) << c.line;
}
