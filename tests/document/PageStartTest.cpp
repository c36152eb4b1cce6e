// A page begins from the state recorded for it when the report was laid
// out: drawing it after any other page, or finding on it, draws it as
// drawing the report from its first page on does.
#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "barcode/SurfaceBarcodeDrawer.h"
#include "document/SessionFixture.h"

namespace {

using kextest::SessionFixture;

// Every text run of a page: where, how large and in which character set.
std::string Runs(const kex::RecordingSurface& surface) {
  std::ostringstream out;
  for (const kex::SurfaceCall& c : surface.calls) {
    if (c.kind != kex::SurfaceCallKind::Print) continue;
    out << c.text << " @" << c.state.CurrentX << "," << c.state.CurrentY << " " << c.state.Font.name << " "
        << c.state.Font.size << " cs" << c.state.Font.charset << (c.state.Font.bold ? " bold" : "") << "; ";
  }
  return out.str();
}

std::string DrawnRuns(SessionFixture& f, int32_t page) {
  f.DrawPage(page);
  return Runs(f.surface);
}

struct Case {
  const char* name;
  std::string report;
  int32_t pages;
  // A run of each page as drawn in order, when the case names one.
  std::vector<std::string> expected;
};

std::vector<Case> Cases() {
  return {
      {"size and character set set on the page after",
       "[HEADER]\n[DATA]\nFIRST page text{\\N}\n{\\NP}\n{S=24}{CS=161}SECOND \xC1\xC2\xC3{\\N}\n",
       2,
       {"FIRST page text @0,0 arial 8 cs0; ", "SECOND \xC1\xC2\xC3 @0,0 arial 24 cs161; "}},
      {"a spacing pending at a page break",
       "[HEADER]\n[DATA]\nP1{\\N}\n{SPACING=900}{\\NP}\nP2a{\\N}\nP2b{\\N}\n{\\NP}\nP3{\\N}\n",
       3,
       {"P1 @0,0 arial 8 cs0; ", "P2a @0,0 arial 8 cs0; P2b @0,900 arial 8 cs0; ", "P3 @0,0 arial 8 cs0; "}},
      {"a character set carried into the next page",
       "[HEADER]\n[DATA]\n{CS=161}A\xC1{\\N}\n{\\NP}\nB\xC2{\\N}\n{CS=0}{\\NP}\nC{\\N}\n",
       3,
       {"A\xC1 @0,0 arial 8 cs161; ", "B\xC2 @0,0 arial 8 cs161; ", "C @0,0 arial 8 cs0; "}},
      {"font, region, barcode and link left by a page",
       "[HEADER]\nHead{\\N}\n[DATA]\n{F=courier;S=12;NOPRINT}hidden{\\N}\n{B=Y}{\\NP}\n"
       "{PRINT;LINK=KEXCMDNEXTPAGE}next{\\N}\n{BAR;S=10;A=R}{\\NP}\n{NOBAR}plain{\\N}\n",
       3,
       {}},
      {"a header and footer that change the font",
       "MAXY=1000\n[HEADER]\n{S=14}Head{\\N}\n[FOOTER]\n{CS=161;S=6}Foot\xC4{\\N}\n[DATA]\n"
       "L1{\\N}\nL2{\\N}\nL3{\\N}\nL4{\\N}\nL5{\\N}\nL6{\\N}\nL7{\\N}\n{S=30}L8{\\N}\nL9{\\N}\n",
       2,
       {}},
  };
}

TEST(PageStart, APageDrawnAfterAnyOtherEqualsItsDrawingInOrder) {
  for (const Case& c : Cases()) {
    SessionFixture f;
    f.Open(c.report);
    kex::PaginateReport(f.session);
    ASSERT_EQ(f.session.PageCount(), c.pages) << c.name;
    std::vector<std::string> inOrder;
    for (int32_t p = 1; p <= c.pages; ++p) inOrder.push_back(DrawnRuns(f, p));
    if (!c.expected.empty()) EXPECT_EQ(inOrder, c.expected) << c.name;
    for (int32_t before = 1; before <= c.pages; ++before) {
      for (int32_t p = 1; p <= c.pages; ++p) {
        DrawnRuns(f, before);
        EXPECT_EQ(DrawnRuns(f, p), inOrder[static_cast<size_t>(p - 1)])
            << c.name << ": page " << p << " after page " << before;
      }
    }
    // Found on first, before any page in order: drawn from the same state.
    SessionFixture cold;
    cold.Open(c.report);
    kex::PaginateReport(cold.session);
    EXPECT_EQ(DrawnRuns(cold, c.pages), inOrder.back()) << c.name;
  }
}

TEST(PageStart, FindWalksEachPageFromItsOwnStart) {
  // The Greek page after a page that goes back to the Western set: the
  // find walk reads page 3 in the set page 2 left, whichever page it began on.
  SessionFixture f;
  f.Open("[HEADER]\n[DATA]\nW1{\\N}\n{CS=161}{\\NP}\n\xD3\xCF\xD6\xC9\xC1{\\N}\n{\\NP}\n"
         "\xD3\xCF\xD6\xC9\xC1 again{\\N}\n{CS=0}end{\\N}\n");
  kex::PaginateReport(f.session);
  ASSERT_EQ(f.session.PageCount(), 3);
  for (int32_t from : {3, 1}) {
    f.DrawPage(from);
    f.session.Interp.Pages.CurrentPage = 3;
    f.session.Interp.Search.SearchText = "\xCE\xA3\xCE\x9F\xCE\xA6\xCE\x99\xCE\x91";  // as typed
    f.session.Interp.Search.SearchHits = 0;
    kex::MeasureCurrentPage(f.session);
    EXPECT_EQ(f.session.Interp.Search.SearchHits, 1) << "after page " << from;
    f.session.Interp.Search.SearchText.clear();
  }
}

}  // namespace

namespace {

// A report of ten-line pages mixing what a page leaves for the next: the
// character set (two-byte text too), font and size, spacing, the printing
// region, barcodes with their height and angle waiting for a run, links
// left pending into later lines and pages, chart properties, trimming and
// masks a pending link reads its run through, blocks left open over a line's
// end, bracketed lines, headings, blank and long lines, headers and footers
// that set them, and footer blocks among a page's lines.
std::string GeneratedReport(unsigned seed) {
  std::mt19937 random(seed);
  auto pick = [&](std::initializer_list<const char*> items) {
    return std::string(items.begin()[random() % items.size()]);
  };
  auto block = [&]() -> std::string {
    switch (random() % 22) {
      case 0: return "{CS=" + pick({"0", "161", "204", "177", "128", "238"}) + "}";
      case 1: return "{CHARSET=" + pick({"0", "161", "999"}) + "}";
      case 2: return "{F=" + pick({"courier", "verdana", " "}) + "}";
      case 3: return "{S=" + pick({"9", "12", "0", "abc", "30"}) + "}";
      case 4: return "{SPACING=" + pick({"300", "100"}) + "}";
      case 5: return pick({"{NOPRINT}", "{PRINT}"});
      case 6: return pick({"{BAR}", "{EAN13}", "{B128B}", "{NOBAR}"});
      case 7: return "{BARHEIGHT=" + pick({"300", "-1"}) + "}";
      case 8: return pick({"{ANG=90}", "{VERT}", "{VERTBAR}", "{ANG=0}"});
      case 9: return "{LINK=KEXCMD" + pick({"ONE", "TWO"}) + "}";
      case 10: return "{NOLINK}";
      case 11: return "{GRAPH_TITLE=" + pick({"Sales", "Costs"}) + "}";
      case 12: return "{TRIM=" + pick({"N", "Y"}) + "}";
      case 13: return pick({"{FORMAT=##}", "{FORMAT=}", "{UPPER=Y}"});
      case 14: return pick({"{B=1}", "{A=R}", "{C=3}", "{100}", "{3000}", "{XY=100,300}"});
      case 15: return "{S=" + pick({"9", "14"}) + ";CS=" + pick({"161", "0"}) + ";" + pick({"NOPRINT", "PRINT", "B=0"}) + "}";
      case 16: return "{PIC=none.png,0,0,10,10," + pick({"KEXCMDPIC", ""}) + "}";
      case 17: return "{BARWIDTH=" + pick({"2", "0"}) + "}";
      case 18: return "{\\P}";
      default: return "";
    }
  };
  auto text = [&]() { return pick({"word", "  ", "\xC1\xE2", "\x83{x", "12", "", "a b"}); };
  auto line = [&]() -> std::string {
    switch (random() % 30) {
      case 0: return "[bracketed " + text() + "]";
      case 1: return ":Section " + text();
      case 2: return "";
      case 3: return std::string(520, 'w') + block() + "tail{\\N}";
      case 4: return "open " + text() + "{S=12;";
      case 5: return "CS=161}" + text() + "{\\N}";
      case 6: return "{\\NP}";
      case 7: return "[FOOTER]\r\n" + block() + "Foot " + text() + "{\\N}\r\n[DATA]";
      default: {
        std::string l;
        for (int k = static_cast<int>(random() % 4); k >= 0; --k) l += block() + text();
        return l + (random() % 5 == 0 ? "" : "{\\N}");
      }
    }
  };
  std::string r = "[HEADER]\r\n" + block() + "Head " + text() + "{\\N}\r\n[FOOTER]\r\n" + block() + "Foot{\\N}\r\n[DATA]\r\n";
  for (int i = 0; i < 140; ++i) r += line() + "\r\n";
  return r;
}

// A report whose lines change what a page leaves only by commands that set
// it outright (sizes, fonts, character sets, printing regions, barcodes and
// their widths), each at a period of its own, with spacing lines of their
// own, page breaks, footer blocks and headers begun anew: pages whose last
// line sets what the lines may set, and pages whose does not. Now and then
// a line of another kind (a link waiting for its run, a block left open,
// two-byte text), after which every page is walked whole.
std::string RegularReport(unsigned seed) {
  std::mt19937 random(seed);
  auto pick = [&](std::initializer_list<const char*> items) {
    return std::string(items.begin()[random() % items.size()]);
  };
  // Each kind on every line, now and then, or never: pages whose last
  // line sets all the lines set.
  const bool aligned = random() % 2 == 0;
  // The same value of each kind throughout, now and then: pages alike.
  const bool steady = random() % 2 == 0;
  auto value = [&](std::initializer_list<const char*> items) { return steady ? std::string(*items.begin()) : pick(items); };
  auto every = [&](int most) {
    const unsigned way = random() % 4;
    return way == 0 || (aligned && way != 1) ? 1 : way == 1 ? 100000 : 1 + static_cast<int>(random() % static_cast<unsigned>(most));
  };
  const int sizes = every(7), fonts = every(14), sets = every(21), regions = every(28), bars = every(35),
            spacings = every(21), breaks = 8 + every(20) % 20;
  const bool odd = random() % 3 == 0;
  std::string r = "[HEADER]\r\n" + pick({"{S=10;B=1}", "{F=verdana}", "", "{CS=161}"}) + "Head{\\N}\r\n[FOOTER]\r\n" +
                  pick({"{S=8}", "", "{NOPRINT}Hidden{\\N}{PRINT}"}) + "Foot{\\N}\r\n[DATA]\r\n";
  for (int i = 1; i <= 300; ++i) {
    std::string l;
    if (i % spacings == 0) r += pick({"{SPACING=300}", "{spacing=150}", "  {SPACING=200}  "}) + "\r\n";
    if (i % sizes == 0) l += "{S=" + value({"9", "12", "14", "abc"}) + "}";
    if (i % fonts == 0) l += "{F=" + value({"courier", "arial", "verdana"}) + "}";
    if (i % sets == 0) l += "{CS=" + value({"0", "161", "204"}) + "}";
    if (i % regions == 0) l += value({"{NOPRINT}", "{PRINT}", "{noprint;S=11}"});
    if (i % bars == 0) l += value({"{BAR}", "{NOBAR}", "{EAN13}", "{BARWIDTH=2}", "{B39;BARWIDTH=3}"});
    l += pick({"Row ", "{100}Row ", "{3000}{B=1}Row "}) + std::to_string(i) + pick({"{\\N}", "{\\N}", ""});
    if (i % breaks == 0) l += "{\\NP}";
    if (random() % 40 == 0) l += "\r\n[FOOTER]\r\n" + pick({"{S=7}", "{F=courier}"}) + "F2{\\N}\r\n[DATA]";
    if (random() % 60 == 0) l += "\r\n[HEADER]\r\n" + pick({"{S=15}", "{CS=204}"}) + "H2{\\N}\r\n[DATA]";
    if (odd && i == 150) l += pick({"{LINK=KEXCMDNEXT}", "x{S=12;", "{CS=128}\x83{x{\\N}", "{GRAPH_TITLE=T}"});
    r += l + "\r\n";
  }
  return r;
}

}  // namespace

// Each page's start as pagination recorded it is what drawing the pages
// before it in order leaves, every line drawn: the start taken from the
// lines that can change it equals the one the draw pass reaches, whatever
// mix of state a report carries from page to page.
TEST(PageStart, RecordedStartsEqualDrawingThePagesInOrder) {
  for (unsigned seed = 1; seed <= 40; ++seed) {
    const std::string report = GeneratedReport(seed);
    // From the store's file; from the text; from the text with the plan
    // the loader's include pass makes of it, which tells what its data lines
    // may set, so pages ending alike are walked once; and so on a page
    // with a foot, roomy or close below the data area, where each page is
    // drawn aside as it is laid out and lines reaching past it move on.
    static const char* const ways[] = {"", ", from the text", ", as loaded", ", with a foot", ", with a close foot"};
    for (const int way : {0, 1, 2, 3, 4}) {
      SCOPED_TRACE("seed " + std::to_string(seed) + ways[way]);
      SessionFixture f;
      kex::SurfaceBarcodeDrawer barcodes;
      f.session.Interp.Barcodes = &barcodes;
      f.holdText = way > 0;
      f.copyText = way >= 2;
      f.Open(report);
      kex::LayoutState& l = f.session.Interp.Layout;
      if (way >= 3) l.PageFoot = way == 3 ? l.PageLength : l.MaxY + 300;
      kex::PaginateReport(f.session);
      const int32_t count = f.session.PageCount();
      ASSERT_GT(count, 3);
      f.ExpectStartsAsDrawnInOrder();
      if (testing::Test::HasFatalFailure()) return;
    }
  }
}

// Pages that begin alike and end on a line setting the same are walked
// once: what each page begins with is still what drawing the pages before
// it in order leaves, page by page, and every page is drawn from its own
// start as it is drawn in order.
TEST(PageStart, PagesEndingAlikeBeginWhereDrawingInOrderLeaves) {
  for (unsigned seed = 1; seed <= 60; ++seed) {
    const std::string report = RegularReport(seed);
    // Without a foot; with one, where the pages drawn aside as they are
    // laid out tell what they leave.
    for (const bool foot : {false, true}) {
      SCOPED_TRACE("seed " + std::to_string(seed) + (foot ? ", with a foot" : ""));
      SessionFixture f;
      kex::SurfaceBarcodeDrawer barcodes;
      f.session.Interp.Barcodes = &barcodes;
      f.holdText = true;
      f.copyText = true;
      f.Open(report);
      if (foot) f.session.Interp.Layout.PageFoot = f.session.Interp.Layout.PageLength;
      kex::PaginateReport(f.session);
      const int32_t count = f.session.PageCount();
      ASSERT_GT(count, 10);
      f.ExpectStartsAsDrawnInOrder();
      if (testing::Test::HasFatalFailure()) return;
    }
  }
}

// Pages that each end at a header block of their own are walked once where
// they begin alike, end on a line setting the same and show a header of the
// same lines: a page whose header block or last line before the block sets
// otherwise begins the next page where drawing in order leaves it.
TEST(PageStart, PagesEndingAtAHeaderBlockBeginWhereDrawingInOrderLeaves) {
  struct Row {
    const char* name;
    // Page by page, the font of the header block that ends it (c courier,
    // v verdana) and the size its last line sets (1: 9, 2: 12).
    std::string fonts, sizes;
  };
  const Row rows[] = {
      {"header blocks of other lines", "ccvcvv", "111111"},
      {"last lines setting otherwise", "cccccc", "112122"},
  };
  for (const Row& row : rows) {
    std::string report = "[HEADER]\r\nHead{\\N}\r\n[DATA]\r\n";
    for (size_t p = 0; p < row.fonts.size(); ++p)
      report += std::string("{S=9}Row{\\N}\r\n{S=9}Row{\\N}\r\n{S=") +
                (row.sizes[p] == '1' ? "9" : "12") + "}Last{\\N}\r\n[HEADER]\r\n{F=" +
                (row.fonts[p] == 'c' ? "courier" : "verdana") + "}Head{\\N}\r\n[DATA]\r\n";
    report += "{S=9}End{\\N}\r\n";
    // Recorded after pagination; and carried as each page is laid out.
    for (const bool foot : {false, true}) {
      SCOPED_TRACE(std::string(row.name) + (foot ? ", with a foot" : ""));
      SessionFixture f;
      f.holdText = true;
      f.copyText = true;
      f.Open(report);
      if (foot) f.session.Interp.Layout.PageFoot = f.session.Interp.Layout.PageLength;
      kex::PaginateReport(f.session);
      ASSERT_EQ(f.session.PageCount(), 7);
      f.ExpectStartsAsDrawnInOrder();
    }
  }
}

// Pages drawn aside while the report is laid out do not know the page
// count yet: a field of it prints blank there, and a link waiting for a run
// of text waits on past it, where drawing the page in order places it.
TEST(PageStart, ALinkWaitingAtAFieldOfThePageCountBeginsNoPage) {
  SessionFixture f;
  f.holdText = true;
  f.copyText = true;
  f.Open("[HEADER]\r\n{BAR}{CS=161}{100}\xC1\xE2\xE3{\\N}\r\n{LINK=KEXCMDNOTHING}{100}\xC1\xE2\xE3{\\N}\r\n[DATA]\r\n"
         "{NOBAR}{100}@@page{\\N}\r\n[HEADER]\r\n{F=verdana}{S=24}{100}@@page{\\N}\r\n[DATA]\r\n"
         "{SPACING=150}{2000}col{\\N}\r\n");
  f.session.Interp.Layout.PageFoot = f.session.Interp.Layout.PageLength;
  kex::PaginateReport(f.session);
  ASSERT_EQ(f.session.PageCount(), 2);
  f.ExpectStartsAsDrawnInOrder();
}
