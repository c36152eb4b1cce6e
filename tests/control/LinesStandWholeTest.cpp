// Every line of a report stands whole on a page of the window and of the
// paper: a line that would reach past the page's edge begins the next page,
// one taller than a page's room is cut where it stands and the programs
// say so, a header and footer that leave no room for a line give way, and
// a print-only margin the paper cannot take leaves the report's own.
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <cstdio>
#include <map>
#include <regex>
#include <set>

#include "control/WindowBesidePaper.h"
#include "document/PageFit.h"
#include "document/Paging.h"
#include "interp/ReportErrors.h"

namespace {

using kextest::ControlFixture;
using kextest::PdfWord;
using kextest::ExpectWholeOnTheSamePages;
using kextest::Lines;
using kextest::Window;

// A dark blue picture, placed by the lines below.
void WritePicture(const std::string& path) {
  QImage picture(20, 20, QImage::Format_RGB32);
  picture.fill(Qt::darkBlue);
  ASSERT_TRUE(picture.save(QString::fromStdString(path)));
}

// A line taller than its advance, at the foot of an A6 page of 39 lines,
// begins page 2 on screen and on paper alike when it would not stand whole
// on page 1, and stays when it would; nothing is said of it. Above a footer
// it ends above the footer's first line as it would at the foot.
TEST(LinesStandWhole, ALineReachingPastTheFootBeginsTheNextPage) {
  ControlFixture f;
  WritePicture(f.dir / "tall.png");
  struct Case {
    const char* line;
    const char* word;
    int page;
    int footerLines = 0;  // each as tall as a line of the page's, leaving room for one line fewer
  } cases[] = {
      {"{S=36;SPACING=900}{100}WBIGHEAD{\\N}", "WBIGHEAD", 2},
      {"{S=30}{100}WLARGE{\\N}", "WLARGE", 2},
      {"{S=24}{100}WFITS{\\N}", "WFITS", 1},
      {"{BOXF=100,0,3000,1000}{S=8}{1000}WBOXED{\\N}", "WBOXED", 2},
      {"{PIC=tall.png,3000,0,300,1200}{S=8}{100}WPICTURED{\\N}", "WPICTURED", 2},
      {"{100}WFIRST{\\N}{100}WSECOND{\\N}{100}WTHIRD{\\N}{100}WFOURTH{\\N}", "WFOURTH", 2},
      {"{S=30}{100}WOVERFOOT{\\N}", "WOVERFOOT", 2, 2},
      // Ending where the footer begins.
      {"{S=12}{100}WTOUCHES{\\N}", "WTOUCHES", 1, 2},
  };
  for (const Case& c : cases) {
    const std::string report =
        f.Write("tall.kex", "PAPERSIZE=A6\n[HEADER]\n" +
                                (c.footerLines > 0 ? "[FOOTER]\n" + Lines("{100}FOOT%d{\\N}\n", c.footerLines) : "") +
                                "[DATA]\n" + Lines("{100}WLINE%02d{\\N}\n", 39 - c.footerLines - (c.footerLines > 0 ? 1 : 0)) + c.line +
                                "\n{S=8}{100}WAFTER{\\N}\n");
    Window window(f, report);
    ASSERT_TRUE(window.loaded) << c.line;
    for (const std::string program : kextest::kPrograms) {
      SCOPED_TRACE(program + ": " + c.line);
      const kextest::Printed p = kextest::PrintWith(f, program, report, f.dir / "tall.pdf");
      ASSERT_TRUE(p.ok) << p.run.err << p.run.out;
      EXPECT_EQ(p.run.err.find("cuts it"), std::string::npos) << p.run.err;
      const std::optional<PdfWord> word = kextest::PrintedWord(f.dir / "tall.pdf", c.word);
      ASSERT_TRUE(word.has_value());
      EXPECT_EQ(word->page, c.page);
      ExpectWholeOnTheSamePages(window, f.dir / "tall.pdf", "W");
    }
  }
}

// The size a page's last line leaves is the size the next page's lines
// begin in, however early the page reached the report's largest size: page
// 2 begins in it and goes back at once, its last line, at the foot, takes
// it up again for page 3, whose last line then begins page 4.
TEST(LinesStandWhole, TheSizeAPageLeavesIsTheNextPagesAfterItsLargest) {
  ControlFixture f;
  const std::string report = f.Write(
      "carry.kex", "PAPERSIZE=A6\n[HEADER]\n[DATA]\n" + Lines("{100}WPAGE%02d{\\N}\n", 39) +
                       "{100}WUP{S=30}{\\N}{\\NP}\n{100}WBIG{S=8}{\\N}\n" + Lines("{100}WLINE%02d{\\N}\n", 38) +
                       "{100}WTURN{S=30}{\\N}{\\NP}\n" + Lines("{100}WNEXT%02d{\\N}\n", 40));
  Window window(f, report);
  ASSERT_TRUE(window.loaded);
  for (const std::string program : kextest::kPrograms) {
    SCOPED_TRACE(program);
    const kextest::Printed p = kextest::PrintWith(f, program, report, f.dir / "carry.pdf");
    ASSERT_TRUE(p.ok) << p.run.err << p.run.out;
    EXPECT_EQ(p.run.err.find("cuts it"), std::string::npos) << p.run.err;
    const std::optional<PdfWord> turn = kextest::PrintedWord(f.dir / "carry.pdf", "WTURN");
    const std::optional<PdfWord> last = kextest::PrintedWord(f.dir / "carry.pdf", "WNEXT40");
    ASSERT_TRUE(turn.has_value() && last.has_value());
    EXPECT_EQ(turn->page, 2);
    EXPECT_EQ(last->page, 4);
    ExpectWholeOnTheSamePages(window, f.dir / "carry.pdf", "W");
  }
}

// A line no page has room for stays where it stands, cut by the page's
// edge, and every program and the library say so, naming the report and
// the line and why: it is taller than a page's room, or it draws at a
// place of its own below the foot, whatever page it stands on (text, a
// picture, a chart, in the data or the header). The window's status says
// the same. The job counts as printed.
TEST(LinesStandWhole, ALineNoPageHoldsIsCutAndSaidWithItsCause) {
  ControlFixture f;
  WritePicture(f.dir / "tall.png");
  const std::string tall = " and is taller than the room a page has for it, so the page's edge cuts it.";
  const std::string low = ", so the page's edge cuts it.";
  struct Case {
    std::string header, line;
    const char* word;
    int page;  // where it stands, cut
    std::string said;
    int status;  // the window's words for it
  } cases[] = {
      {"", "{S=400}{100}WHUGE{\\N}", "WHUGE", 1, "the line reaches past the foot of page 1" + tall, 420},
      // Moved below the foot, the line's flow runs on from there: a page of
      // its own holds it no more than the page before.
      {"", "{XY=100,9000}{100}WBELOW{\\N}", "WBELOW", 2, "the line reaches past the foot of page 2" + tall, 420},
      // Drawn below the foot of any page it stands on, past the line's
      // flow: the next page would hold it no more whole, so it stays.
      {"", "{S=8}{100}WPICTURE{PIC=tall.png,500,9000,600,1500}{\\N}", "WPICTURE", 1,
       "the line draws at a place of its own below the foot of page 1" + low, 445},
      {"", "{S=8}{100}WCHART{GRAPH_TYPE=bar;GRAPH_SERIE_1_VALUES=1|2|3;GRAPH_WIDTH=2000;GRAPH_HEIGHT=1000;BUILDGRAPH=100,9000}{\\N}",
       "WCHART", 1, "the line draws at a place of its own below the foot of page 1" + low, 445},
      {"{S=8}{100}HEADPIC{PIC=tall.png,3000,9500,300,300}{\\N}", "", "HEADPIC", 1,
       "the line draws at a place of its own below the foot of page 1" + low, 445},
  };
  for (const Case& c : cases) {
    const std::string cut = c.header.empty() ? c.line : c.header;
    const std::string report = f.Write("huge.kex", "PAPERSIZE=A6\n[HEADER]\n" + c.header + "\n[DATA]\n" +
                                                       Lines("{100}WLINE%02d{\\N}\n", 10) + c.line +
                                                       "\n{S=8}{100}WAFTER{\\N}\n");
    Window window(f, report);
    ASSERT_TRUE(window.loaded) << cut;
    window.Page(c.page);
    const std::string status = kex::paging::PageFitText(window.snap.session, c.page);
    EXPECT_NE(status.find(" " + f.process->Language(c.status) + " \"" + cut + "\""), std::string::npos) << status;
    // The one cause, not the other.
    EXPECT_EQ(status.find(f.process->Language(c.status == 420 ? 445 : 420)), std::string::npos) << status;
    for (const std::string program : kextest::kPrograms) {
      SCOPED_TRACE(program + ": " + cut);
      const kextest::Printed p = kextest::PrintWith(f, program, report, f.dir / "huge.pdf");
      ASSERT_TRUE(p.ok) << p.run.err << p.run.out;
      const std::string said = p.run.err + p.run.out;
      EXPECT_NE(said.find("huge.kex: line \"" + cut + "\": " + c.said), std::string::npos) << said;
      ExpectWholeOnTheSamePages(window, f.dir / "huge.pdf", "W", {c.word});
    }
  }
}

// What a line draws above the page's top edge no page holds, whatever
// draws it there (a circle of its size, a picture, box or line placed
// above): the page cuts it, and the window's status and every program say
// so, naming the line, as they name what crosses a side. A place above
// the report's origin that the top margin keeps on the page is no cut.
TEST(LinesStandWhole, WhatReachesAboveThePagesTopIsCutAndSaid) {
  ControlFixture f;
  WritePicture(f.dir / "tall.png");
  struct Case {
    const char* settings;
    const char* line;
    const char* edges;  // "": nothing is cut
  } cases[] = {
      {"", "{S=10}{100}WCIRCLE{CIRCLE=3000,0,2000}{\\N}", "top"},
      {"", "{PIC=tall.png,500,-1000,600,1500}{100}WPICTURE{\\N}", "top"},
      {"", "{BOX=100,-800,2000,1000}{100}WBOX{\\N}", "top"},
      {"", "{XYLINE=100,-800,3000,-800}{100}WRULE{\\N}", "top"},
      {"", "{ANYLINE=500,-600,0,400}{100}WSTROKE{\\N}", "top"},
      {"", "{C=4;BOXF=-500,-500,1000,800;C=0}{1000}WCORNER{\\N}", "left side and top"},
      {"", "{XYLINE=-500,100,3000,100}{100}WLEFT{\\N}", "left side"},
      {"TM=1440\n", "{BOX=100,-800,2000,1000}{100}WMARGIN{\\N}", ""},
  };
  for (const Case& c : cases) {
    const std::string report =
        f.Write("top.kex", std::string("PAPERSIZE=A6\n") + c.settings + "[HEADER]\n[DATA]\n" + c.line +
                               "\n{S=8}{100}WAFTER{\\N}\n");
    Window window(f, report);
    ASSERT_TRUE(window.loaded) << c.line;
    window.Page(1);
    const bool cut = *c.edges != 0;
    EXPECT_EQ(kex::paging::PageFitText(window.snap.session, 1),
              cut ? " " + f.process->Language(457) + " \"" + c.line + "\"" : "")
        << c.line;
    for (const std::string program : kextest::kPrograms) {
      SCOPED_TRACE(program + ": " + c.line);
      const kextest::Printed p = kextest::PrintWith(f, program, report, f.dir / "top.pdf");
      ASSERT_TRUE(p.ok) << p.run.err << p.run.out;
      const std::string said = p.run.err + p.run.out;
      if (cut)
        EXPECT_NE(said.find("top.kex: line \"" + std::string(c.line) + "\": the line reaches past the page's " +
                            c.edges + " on page 1, so the page cuts it."),
                  std::string::npos)
            << said;
      else
        EXPECT_EQ(said.find("cuts it"), std::string::npos) << said;
      EXPECT_EQ(said.find("WAFTER"), std::string::npos) << said;
    }
  }
}

// A frame or a rule a footer places over the page by its own place takes
// no room from the page's lines, as the same in the header does not: no
// line is said to be drawn over the footer, none is cut, and every line
// stands whole on the same page of the window and the paper. A line that
// reaches past the foot and into the footer's words on its way is said
// both cut by the edge and drawn over the footer.
TEST(LinesStandWhole, AFootersFrameTakesNoRoomAndALineOverItsWordsIsSaid) {
  ControlFixture f;
  const struct {
    const char* blocks;
    std::string data;
    std::vector<std::string> said;
  } cases[] = {
      {"[FOOTER]\n{BOX=100,100,5700,8000}{100}FOOTWORD{\\N}\n", Lines("{100}WDATA%02d{\\N}\n", 70), {}},
      {"[FOOTER]\n{XYLINE=3000,100,3000,8000}{100}FOOTWORD{\\N}\n", Lines("{100}WDATA%02d{\\N}\n", 70), {}},
      {"{BOX=100,100,5700,8000}{100}HEADWORD{\\N}\n", Lines("{100}WDATA%02d{\\N}\n", 70), {}},
      {"[FOOTER]\n{100}FOOTWORD{\\N}\n", "{100}WFIRST{C=1;BOXF=3000,0,1000,20000;C=0}{\\N}\n{100}WAFTER{\\N}\n",
       {"the line reaches past the foot of page 1 and is taller than the room a page has for it, so the page's edge "
        "cuts it.",
        "the line is taller than the room above the footer on page 1, so it is drawn over the footer there."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.blocks);
    const std::string report = f.Write("frame.kex", std::string("PAPERSIZE=A5\n[HEADER]\n") + c.blocks + "[DATA]\n" + c.data);
    Window window(f, report);
    ASSERT_TRUE(window.loaded);
    for (int page = 1; page <= window.Pages(); ++page) {
      window.Page(page);
      EXPECT_EQ(kex::paging::PageFitText(window.snap.session, page).empty(), c.said.empty()) << page;
    }
    for (const std::string program : kextest::kPrograms) {
      SCOPED_TRACE(program);
      const kextest::Printed p = kextest::PrintWith(f, program, report, f.dir / "frame.pdf");
      ASSERT_TRUE(p.ok) << p.run.err << p.run.out;
      const std::string said = p.run.err + p.run.out;
      if (c.said.empty()) {
        EXPECT_EQ(said.find("over the footer"), std::string::npos) << said;
        EXPECT_EQ(said.find("cuts it"), std::string::npos) << said;
        ExpectWholeOnTheSamePages(window, f.dir / "frame.pdf", "W");
      }
      for (const std::string& note : c.said)
        EXPECT_NE(said.find("frame.kex: line \"{100}WFIRST{C=1;BOXF=3000,0,1000,20000;C=0}{\\N}\": " + note),
                  std::string::npos)
            << said;
    }
  }
}

// A header and footer that leave no room for a line are left out where
// they leave none, the footer first: every line of the report then stands
// whole on a page of both, and the programs say what was left out, and
// nothing of a COMMON line the header pushed past the foot, which stands
// whole without it.
TEST(LinesStandWhole, AHeaderAndFooterLeavingNoRoomGiveWay) {
  ControlFixture f;
  struct Case {
    const char* blocks;
    const char* said;
  } cases[] = {
      {"[HEADER]\n{100}HEAD1{\\N}\n{100}HEAD2{\\N}\n", "so the header was left out there"},
      {"[HEADER]\n{100}HEAD1{\\N}\n[FOOTER]\n{100}FOOT1{\\N}\n", "so the footer was left out there"},
      {"[HEADER]\n{100}HEAD1{\\N}\n{100}HEAD2{\\N}\n[FOOTER]\n{100}FOOT1{\\N}\n",
       "so the header and footer were left out there"},
      {"COMMON={100}WCOMMON{\\N}\n[HEADER]\n{100}HEAD1{\\N}\n{100}HEAD2{\\N}\n", "so the header was left out there"},
  };
  for (const Case& c : cases) {
    const std::string report = f.Write("head.kex", std::string("PAGELENGTH=2500\nPAGEWIDTH=8000\nSPACING=1200\n") +
                                                       c.blocks + "[DATA]\n" + Lines("{100}WDATA%02d{\\N}\n", 9));
    Window window(f, report);
    ASSERT_TRUE(window.loaded) << c.blocks;
    for (const std::string program : kextest::kPrograms) {
      SCOPED_TRACE(program + ": " + c.blocks);
      const kextest::Printed p = kextest::PrintWith(f, program, report, f.dir / "head.pdf");
      ASSERT_TRUE(p.ok) << p.run.err << p.run.out;
      EXPECT_NE((p.run.err + p.run.out).find(c.said), std::string::npos) << p.run.err << p.run.out;
      EXPECT_EQ((p.run.err + p.run.out).find("cuts it"), std::string::npos) << p.run.err << p.run.out;
      EXPECT_EQ(kextest::PagesOfLines(f.dir / "head.pdf", "WDATA").size(), 9u);
      ExpectWholeOnTheSamePages(window, f.dir / "head.pdf", "WDATA");
    }
  }
}

// A print-only margin the paper cannot take leaves the report's own margin
// in force on paper, as if the report gave none: the line prints where the
// window shows it, and the programs say which value was left out.
TEST(LinesStandWhole, ARefusedPrintOnlyMarginLeavesTheReportsOwn) {
  ControlFixture f;
  struct Case {
    const char* settings;
    const char* refused;
    double x, y;  // points where the line begins on paper
  } cases[] = {
      {"PAPERSIZE=A4\nLM=1440\nPLM=12000\n", "PLM=12000", 72, 0},
      {"PAPERSIZE=A4\nTM=1440\nPTM=17000\n", "PTM=17000", 0, 72},
      {"PAPERSIZE=A4\nLM=720\nTM=2880\nPLM=-5\nPTM=16500\n", "PLM=-5", 36, 144},
      {"PAPERSIZE=A4\nLM=1440\nPLM=abc\n", "PLM=abc", 72, 0},
      {"PAPERSIZE=A4\nTM=1440\nPTM=-\n", "PTM=-", 0, 72},
  };
  for (const Case& c : cases) {
    const std::string report = f.Write("margin.kex", std::string(c.settings) + "[HEADER]\n[DATA]\nLEFTWORD{\\N}\n");
    Window window(f, report);
    ASSERT_TRUE(window.loaded);
    const QImage shown = window.Page(1);
    int left = shown.width(), top = shown.height();
    for (int y = 0; y < shown.height(); ++y)
      for (int x = 0; x < shown.width(); ++x)
        if (kextest::StrongInk(shown.pixel(x, y))) left = std::min(left, x), top = std::min(top, y);
    for (const std::string program : kextest::kPrograms) {
      SCOPED_TRACE(program + ": " + c.settings);
      const kextest::Printed p = kextest::PrintWith(f, program, report, f.dir / "margin.pdf");
      ASSERT_TRUE(p.ok) << p.run.err << p.run.out;
      EXPECT_NE((p.run.err + p.run.out).find(std::string(c.refused) + ": " + f.process->Language(kex::kTextCommandRefused)),
                std::string::npos)
          << p.run.err << p.run.out;
      const std::optional<PdfWord> word = kextest::PrintedWord(f.dir / "margin.pdf", "LEFTWORD");
      ASSERT_TRUE(word.has_value());
      EXPECT_NEAR(word->x, c.x, 0.5);
      EXPECT_NEAR(word->y, c.y, 1);
      // The window shows the line where the paper has it (96 pixels an inch).
      EXPECT_NEAR(left, c.x * 96 / 72, 3);
      EXPECT_NEAR(top, c.y * 96 / 72, 6);
    }
  }
}

}  // namespace
