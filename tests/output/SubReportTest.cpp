#include <gtest/gtest.h>

#include "output/OutputFixture.h"
#include "output/SubReport.h"

using namespace kex;
using kextest::OutputFixture;
using kextest::ReadFile;

namespace {

// Five pages: each "\NP" ends one; sections begin on pages 1 and 3.
const std::string kPaged =
    "REPORT_TITLE=Sub\r\nPAGELENGTH=3000\r\nPAGEWIDTH=12000\r\nMAXY=2500\r\nPAGAUX=2\r\n"
    "[HEADER]\r\nHead {B;pag;I} {Pag} {PAGE=3}\r\n[DATA]\r\n"
    ":First\r\nP1 line{\\N}\r\nP1 end{\\NP}\r\n"
    "P2 line{\\N}\r\n  P2 end  {\\NP}\r\n"
    ":Second\r\nP3 line{\\N}\r\nP3 end{\\NP}\r\n"
    "P4 line{\\N}\r\nTotal{\\NP}\r\n"
    "P5 line{\\N}\r\n";

const std::string kHead =
    "REPORT_TITLE=Sub\r\nPAGELENGTH=3000\r\nPAGEWIDTH=12000\r\nMAXY=2500\r\n";

struct SubReportFixture : OutputFixture {
  SubReportFixture() { EXPECT_TRUE(Load("paged.kex", kPaged)) << LastBox(); }
  SubReportStatus Write(int32_t first, int32_t last, const std::string& section = "") {
    return WriteSubReport(session, loader.CurrentReportFile, dir / "part.kex", first, last, section);
  }
};

}  // namespace

TEST(SubReport, PageRangeKeepsTheWholeReportsPageNumbers) {
  SubReportFixture f;
  ASSERT_EQ(f.session.PageCount(), 5);
  ASSERT_EQ(f.Write(2, 4), SubReportStatus::Written);
  EXPECT_EQ(ReadFile(f.dir / "part.kex"),
            "PAGAUX_R=1\r\nOFPAG_R=5\r\n" + kHead +
                "PAGAUX=3\r\n[HEADER]\r\nHead {B;PAGAUX_R;I} {PAGAUX_R} {PAGE=3}\r\n[DATA]\r\n{PAGE=3}\r\n"
                "P2 line{\\N}\r\nP2 end  {\\NP}\r\n:Second\r\nP3 line{\\N}\r\nP3 end{\\NP}\r\n"
                "P4 line{\\N}\r\nTotal{SPACING=0;SPACING=0;\\N}\r\n");

  // The part is a report the loader takes, numbered on from page 2.
  OutputFixture g;
  ASSERT_TRUE(g.Load("part.kex", ReadFile(f.dir / "part.kex"))) << g.LastBox();
  EXPECT_EQ(g.session.Interp.Pages.RangePageOffset, 1);
  EXPECT_EQ(g.session.PageCount(), 3);
  // It prints the page count of the whole report, and so does a part of it.
  EXPECT_EQ(g.session.Interp.Pages.PrintedPageCount(), 5);
  ASSERT_EQ(WriteSubReport(g.session, g.loader.CurrentReportFile, g.dir / "again.kex", 2, 2, ""),
            SubReportStatus::Written);
  EXPECT_EQ(ReadFile(g.dir / "again.kex").substr(0, 23), "PAGAUX_R=1\r\nOFPAG_R=5\r\n");
}

TEST(SubReport, SectionsRunToTheirLastPageOrToTheEnd) {
  SubReportFixture f;
  // First ends on page 2: the next section begins page 3.
  ASSERT_EQ(f.Write(0, 0, "First"), SubReportStatus::Written);
  std::string part = ReadFile(f.dir / "part.kex");
  EXPECT_EQ(part.substr(0, 12), "PAGAUX_R=0\r\n");
  EXPECT_NE(part.find("\r\n:First\r\nP1 line"), std::string::npos);
  EXPECT_TRUE(part.ends_with("P2 line{\\N}\r\nP2 end  {SPACING=0;SPACING=0;\\N}\r\n")) << part;
  EXPECT_EQ(part.find(":Second"), std::string::npos) << part;

  ASSERT_EQ(f.Write(0, 0, "Second"), SubReportStatus::Written);
  part = ReadFile(f.dir / "part.kex");
  EXPECT_EQ(part.substr(0, 12), "PAGAUX_R=2\r\n");
  EXPECT_TRUE(part.ends_with("[DATA]\r\n{PAGE=3}\r\n:Second\r\nP3 line{\\N}\r\nP3 end{\\NP}\r\nP4 line{\\N}\r\n"
                             "Total{\\NP}\r\nP5 line{\\N}\r\n"))
      << part;
  EXPECT_EQ(part.find("END_OF_FILE"), std::string::npos);
}

TEST(SubReport, RequestsWithoutPagesAreRefusedAndWriteNothing) {
  SubReportFixture f;
  EXPECT_EQ(f.Write(0, 0, "Missing"), SubReportStatus::SectionNotFound);
  EXPECT_EQ(f.Write(0, 0, ""), SubReportStatus::SectionNotFound);
  EXPECT_EQ(f.Write(9, 9), SubReportStatus::PagesNotFound);
  EXPECT_EQ(f.Write(3, 2), SubReportStatus::PagesNotFound);
  EXPECT_FALSE(kextest::Exists(f.dir / "part.kex"));
  // The page limit itself as last page: to the end of the report.
  ASSERT_EQ(f.Write(4, f.folders.MaxPages), SubReportStatus::Written);
  EXPECT_TRUE(ReadFile(f.dir / "part.kex").ends_with("Total{\\NP}\r\nP5 line{\\N}\r\n"));
}

TEST(SubReport, LastLineSpacingAndCaseFreeReplacement) {
  struct Case {
    const char* line;
    const char* held;
  } cases[] = {
      {"Total{\\NP}", "Total{SPACING=0;SPACING=0;\\N}"},
      {"Total{B;\\n}", "Total{B;SPACING=0;\\N}"},
      {"Total", "Total"},
      {"{\\N}Total", "{\\N}Total"},
      {"A{\\N}B{x}", "A{\\N}B{x}"},
  };
  for (const auto& c : cases) EXPECT_EQ(HoldLastLineSpacing(c.line, '{', '}'), c.held) << c.line;
  EXPECT_EQ(ReplaceNoCase("{Pag} {PAG;x}", "{pag}", "{PAGAUX_R}"), "{PAGAUX_R} {PAG;x}");
}

// Every page-number word of the part prints the whole report's number: PAG
// as a command of any block (blanks around it, a block left open at the
// line's end), in the header, the footer and the data alike, and PAGAUX
// though the report sets no offset; letters in text or a value stay.
TEST(SubReport, PageNumberWordsAnywhereNumberOnFromTheWholeReport) {
  OutputFixture f;
  ASSERT_TRUE(f.Load("words.kex",
                     "PAGELENGTH=3000\r\nPAGEWIDTH=12000\r\nMAXY=2500\r\n[HEADER]\r\nHead {PAGAUX}{\\N}\r\n"
                     "[FOOTER]\r\nFoot { pag ;B}{\\N}\r\n[DATA]\r\nP1{\\N}\r\n{\\NP}\r\n"
                     "P2 pag;pag {B;Pag;pag}{PAGE=9;PAG\r\n{\\N}\r\n"))
      << f.LastBox();
  ASSERT_EQ(f.session.PageCount(), 2);
  ASSERT_EQ(WriteSubReport(f.session, f.loader.CurrentReportFile, f.dir / "part.kex", 2, 2, ""),
            SubReportStatus::Written);
  EXPECT_EQ(ReadFile(f.dir / "part.kex"),
            "PAGAUX_R=1\r\nOFPAG_R=2\r\nPAGELENGTH=3000\r\nPAGEWIDTH=12000\r\nMAXY=2500\r\nPAGAUX=1\r\n"
            "[HEADER]\r\nHead {PAGAUX}{\\N}\r\n[FOOTER]\r\nFoot { PAGAUX_R ;B}{\\N}\r\n[DATA]\r\n{PAGE=9}\r\n"
            "P2 pag;pag {B;PAGAUX_R;PAGAUX_R}{PAGE=9;PAGAUX_R\r\n{\\N}\r\n");
}
