// A page begins from the state recorded for it when the report was laid
// out: drawing it after any other page, or finding on it, draws it as
// drawing the report from its first page on does.
#include <gtest/gtest.h>

#include <sstream>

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
