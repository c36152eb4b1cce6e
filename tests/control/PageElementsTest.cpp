// What a page holds besides its own lines stands whole on it, in the window
// and on paper alike, or is said: a footer drawing below the page's foot
// begins higher, a footer or COMMON line leaving no room for a line gives
// way, and a chart at the foot begins the next page as a picture does.
#include <gtest/gtest.h>

#include <QImage>
#include <cstdio>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "control/WindowBesidePaper.h"
#include "document/PageFit.h"

namespace {

using kextest::ControlFixture;
using kextest::ExpectWholeOnTheSamePages;
using kextest::Lines;
using kextest::PdfWord;
using kextest::Window;

// The pages of a PDF each picture stands on, in order.
std::vector<int> PicturePages(const std::string& pdf) {
  std::vector<int> pages;
  const std::string list = kextest::RunCommand("pdfimages -list '" + pdf + "' 2>/dev/null");
  static const std::regex row("\n *([0-9]+) +[0-9]+ +image ");
  for (std::sregex_iterator it(list.begin(), list.end(), row), end; it != end; ++it) pages.push_back(std::stoi((*it)[1]));
  return pages;
}

// Every page of the PDF shows `word` once and whole.
void ExpectOnEveryPageWhole(const std::string& pdf, const std::string& word) {
  const std::vector<double> heights = kextest::PdfPageHeights(pdf);
  std::vector<int> pages;
  for (const PdfWord& w : kextest::PdfWords(pdf)) {
    if (w.text != word) continue;
    pages.push_back(w.page);
    EXPECT_LE(w.bottom, heights[static_cast<size_t>(w.page - 1)] + 0.5) << word << " on page " << w.page;
  }
  std::vector<int> every;
  for (int p = 1; p <= static_cast<int>(heights.size()); ++p) every.push_back(p);
  EXPECT_EQ(pages, every) << word;
}

// A footer whose lines draw further down than their advances reach (large
// text, a box) begins higher on every page, so that it ends above the
// page's foot; one drawn at a place of its own below the data area takes
// no room from the lines, however far its advances reach. It stands whole
// in the window and on paper, the data lines keep clear of it, and nothing
// needs saying.
TEST(PageElements, AFooterStandsWholeWithoutAWord) {
  ControlFixture f;
  struct Case {
    const char* footer;
    const char* word;
    int lines;
    int boxRows;  // the height of the box it draws in the window's pixels (0: none)
  } cases[] = {
      {"{S=48}FOOTBIG{\\N}\n", "FOOTBIG", 2, 0},
      {"{S=8}{100}FOOTTOP{\\N}\n{S=36;SPACING=100}{100}FOOTTALL{\\N}\n", "FOOTTALL", 90, 0},
      {"{BOXF=100,0,3000,1500}{S=8}{3500}FOOTBOX{\\N}\n", "FOOTBOX", 60, 100},
      {"{XY=100,8000}{S=8}{100}FOOTPLACED{\\N}\n", "FOOTPLACED", 60, 0},
  };
  for (const Case& c : cases) {
    const std::string report = f.Write("foot.kex", std::string("PAPERSIZE=A6\n[HEADER]\n[FOOTER]\n") + c.footer +
                                                       "[DATA]\n" + Lines("{S=8}{100}DATA%02d{\\N}\n", c.lines));
    Window window(f, report);
    ASSERT_TRUE(window.loaded) << c.footer;
    for (int page = 1; page <= window.Pages(); ++page) {
      EXPECT_EQ(kex::paging::PageFitText(window.snap.session, page), "") << c.footer;
      // A box ending at the very foot inks the page's last row: it is whole
      // when it is as tall as drawn.
      if (c.boxRows > 0) {
        const QImage image = window.Page(page);
        int rows = 0;
        for (int y = 0; y < image.height(); ++y) rows += kextest::StrongInk(image.pixel(50, y)) ? 1 : 0;
        EXPECT_NEAR(rows, c.boxRows, 1) << "page " << page;
      }
    }
    for (const std::string program : kextest::kPrograms) {
      SCOPED_TRACE(program + ": " + c.footer);
      const kextest::Printed p = kextest::PrintWith(f, program, report, f.dir / "foot.pdf");
      ASSERT_TRUE(p.ok) << p.run.err << p.run.out;
      EXPECT_EQ((p.run.err + p.run.out).find("foot.kex: "), std::string::npos) << p.run.err << p.run.out;
      ExpectOnEveryPageWhole(f.dir / "foot.pdf", c.word);
      EXPECT_EQ(kextest::PagesOfLines(f.dir / "foot.pdf", "DATA").size(), static_cast<size_t>(c.lines));
      ExpectWholeOnTheSamePages(window, f.dir / "foot.pdf", "DATA", {}, c.boxRows == 0);
    }
  }
}

// A footer that leaves no room for a line, by its advances or by what it
// draws below them, is left out where it leaves none and said; it is never
// drawn above the page or over the data lines.
TEST(PageElements, AFooterLeavingNoRoomGivesWayAndIsSaid) {
  ControlFixture f;
  const char* const small = "PAGELENGTH=3000\nPAGEWIDTH=6000\n";
  struct Case {
    const char* page;
    const char* footer;
  } cases[] = {
      {small, "{S=10;SPACING=2600}FOOTA{\\N}\n"},
      {small, "{S=10;SPACING=2400}FOOTA{\\N}\n"},
      {small, "{SPACING=700}FOOTA{\\N}\n{SPACING=700}FOOTB{\\N}\n{SPACING=700}FOOTC{\\N}\n{SPACING=700}FOOTD{\\N}\n"},
      {small, "{S=10;SPACING=3000}FOOTA{\\N}\n"},
      {"PAPERSIZE=A6\n", "{S=400}FOOTHUGE{\\N}\n"},
  };
  for (const Case& c : cases) {
    const std::string report = f.Write("room.kex", std::string(c.page) + "[HEADER]\n[FOOTER]\n" + c.footer + "[DATA]\n" +
                                                       Lines("{S=10}{100}DATA%d{\\N}\n", 3));
    Window window(f, report);
    ASSERT_TRUE(window.loaded) << c.footer;
    EXPECT_EQ(kex::paging::PageFitText(window.snap.session, 1), " " + f.process->Language(421)) << c.footer;
    EXPECT_TRUE(kextest::WindowPagesOf(window, "FOOT").empty()) << c.footer;
    for (const std::string program : kextest::kPrograms) {
      SCOPED_TRACE(program + ": " + c.footer);
      const kextest::Printed p = kextest::PrintWith(f, program, report, f.dir / "room.pdf");
      ASSERT_TRUE(p.ok) << p.run.err << p.run.out;
      EXPECT_NE((p.run.err + p.run.out).find("room.kex: the header and footer leave no room for a line on page 1, so "
                                             "the footer was left out there."),
                std::string::npos)
          << p.run.err << p.run.out;
      EXPECT_TRUE(kextest::PagesOfLines(f.dir / "room.pdf", "FOOT").empty());
      EXPECT_EQ(kextest::PagesOfLines(f.dir / "room.pdf", "DATA").size(), 3u);
      ExpectWholeOnTheSamePages(window, f.dir / "room.pdf", "DATA");
    }
  }
}

// A header, footer or COMMON line no page has room for, or one drawn at a
// place of the page below its foot, stays where it stands, cut by the
// page's edge, and the window's status and every program name it on each
// page; the rest of the page stands as it would without it.
TEST(PageElements, APartOfThePageNoPageHasRoomForIsCutAndSaid) {
  ControlFixture f;
  struct Case {
    const char* settings;
    const char* blocks;
    const char* line;  // the line named
  } cases[] = {
      {"", "[HEADER]\n{S=400}{100}HEADHUGE{\\N}\n", "{S=400}{100}HEADHUGE{\\N}"},
      {"COMMON={S=400}{100}COMMONHUGE{\\N}\n", "[HEADER]\n", "{S=400}{100}COMMONHUGE{\\N}"},
      {"", "[HEADER]\n[FOOTER]\n{XY=100,8300}{S=8}{100}FOOTCUT{\\N}\n", "{XY=100,8300}{S=8}{100}FOOTCUT{\\N}"},
  };
  for (const Case& c : cases) {
    const std::string report = f.Write("part.kex", std::string("PAPERSIZE=A6\n") + c.settings + c.blocks + "[DATA]\n" +
                                                       Lines("{S=8}{100}DATA%02d{\\N}\n", 50));
    Window window(f, report);
    ASSERT_TRUE(window.loaded) << c.line;
    ASSERT_EQ(window.Pages(), 2) << c.line;
    // Text of 400 points is wider than the page too.
    const bool wide = std::string(c.line).starts_with("{S=400}");
    for (int page = 1; page <= 2; ++page) {
      window.Page(page);
      EXPECT_EQ(kex::paging::PageFitText(window.snap.session, page),
                " " + f.process->Language(420) + " \"" + c.line + "\"" +
                    (wide ? " " + f.process->Language(457) + " \"" + c.line + "\"" : ""))
          << c.line;
    }
    for (const std::string program : kextest::kPrograms) {
      SCOPED_TRACE(program + ": " + c.line);
      const kextest::Printed p = kextest::PrintWith(f, program, report, f.dir / "part.pdf");
      ASSERT_TRUE(p.ok) << p.run.err << p.run.out;
      EXPECT_NE((p.run.err + p.run.out)
                    .find("part.kex: line \"" + std::string(c.line) +
                          "\": the line reaches past the foot of 2 pages from page 1 and is taller than the room a page "
                          "has for it, so the page's edge cuts it."),
                std::string::npos)
          << p.run.err << p.run.out;
      ExpectWholeOnTheSamePages(window, f.dir / "part.pdf", "DATA", {}, false);
    }
  }
}

// A chart at the foot of a page begins the next page, as a picture of its
// height does, on screen and on paper alike; one where it fits stays; one
// taller than a page stays where it stands, cut by the page's edge, and the
// programs say so.
TEST(PageElements, AChartAtTheFootBeginsTheNextPage) {
  ControlFixture f;
  const std::string chart = "{GRAPH_TITLE=Sales;GRAPH_SERIE_1_TYPE=bar;GRAPH_SERIE_1_VALUES=1,2,3;";
  struct Case {
    int linesBefore;
    std::string chart;
    int page;
    bool cut;
  } cases[] = {
      {39, chart + "BUILDGRAPH=100,0}", 2, false},
      {10, chart + "BUILDGRAPH=100,0}", 1, false},
      {10, chart + "GRAPH_HEIGHT=14000;BUILDGRAPH=100,0}", 1, true},
  };
  for (const Case& c : cases) {
    const std::string report =
        f.Write("chart.kex", "PAPERSIZE=A6\n[HEADER]\n[DATA]\n" + Lines("{S=8}{100}LINE%02d{\\N}\n", c.linesBefore) +
                                 c.chart + "\n{S=8}{100}{SPACING=3000;\\N}LAST{\\N}\n");
    Window window(f, report);
    ASSERT_TRUE(window.loaded) << c.chart;
    for (const std::string program : kextest::kPrograms) {
      SCOPED_TRACE(program + ": " + c.chart);
      const kextest::Printed p = kextest::PrintWith(f, program, report, f.dir / "chart.pdf");
      ASSERT_TRUE(p.ok) << p.run.err << p.run.out;
      EXPECT_EQ(PicturePages(f.dir / "chart.pdf"), std::vector<int>{c.page});
      const std::string said = "chart.kex: line \"" + c.chart + "\": the line reaches past the foot of page";
      EXPECT_EQ((p.run.err + p.run.out).find(said) != std::string::npos, c.cut) << p.run.err << p.run.out;
      ExpectWholeOnTheSamePages(window, f.dir / "chart.pdf", "L", {}, !c.cut);
    }
  }
}

// Whatever a line draws past the page's right or left side (text, a
// picture, a box, a barcode, a chart) is cut there: the window's status of
// its page and every program name the line, in the same words, however
// often the page is drawn; a line within the sides is not named.
TEST(PageElements, WhatALineDrawsPastThePagesSideIsNamed) {
  ControlFixture f;
  QImage picture(20, 40, QImage::Format_RGB32);
  picture.fill(Qt::darkGreen);
  ASSERT_TRUE(picture.save(QString::fromStdString(f.dir / "tall.png")));
  struct Case {
    const char* line;
    const char* side;  // nullptr: nothing is said
  } cases[] = {
      {"{5500}SIDETEXT words{\\N}", "right"},
      {"{S=8}{100}SIDEPIC{PIC=tall.png,5800,0,300,300}{\\N}", "right"},
      {"{S=8}{100}SIDEBOX{C=3;BOXF=5500,0,1500,300;C=0}{\\N}", "right"},
      {"{BARHEIGHT=300}{EAN13}{5000}4006381333931{NOBAR}{\\N}", "right"},
      {"{S=8}{100}SIDECHART{GRAPH_TYPE=bar;GRAPH_SERIE_1_VALUES=1|2|3;GRAPH_WIDTH=2000;GRAPH_HEIGHT=1000;"
       "BUILDGRAPH=5000,0}{SPACING=1200;\\N}",
       "right"},
      {"{S=8}{100}SIDELEFT{C=3;BOXF=-900,0,1500,300;C=0}{\\N}", "left"},
      {"{S=8}{100}SIDEWIDE{C=3;BOXF=-900,0,8000,300;C=0}{\\N}", "right and left"},
      {"{S=8}{4000}SIDEFITS{C=3;BOXF=4000,0,1500,300;C=0}{\\N}", nullptr},
  };
  for (const Case& c : cases) {
    const std::string report =
        f.Write("side.kex", std::string("PAPERSIZE=A6\n[HEADER]\n[DATA]\n") + c.line + "\n{S=8}{100}DATA1{\\N}\n");
    Window window(f, report);
    ASSERT_TRUE(window.loaded) << c.line;
    window.Page(1);
    const std::string status = kex::paging::PageFitText(window.snap.session, 1);
    EXPECT_EQ(status, c.side ? " " + f.process->Language(457) + " \"" + c.line + "\"" : "") << c.line;
    ASSERT_FALSE(window.snap.statuses.empty());
    EXPECT_TRUE(window.snap.statuses.back().ends_with(status)) << window.snap.statuses.back();
    for (const std::string program : kextest::kPrograms) {
      SCOPED_TRACE(program + ": " + c.line);
      const kextest::Printed p = kextest::PrintWith(f, program, report, f.dir / "side.pdf");
      ASSERT_TRUE(p.ok) << p.run.err << p.run.out;
      const std::string said = p.run.err + p.run.out;
      if (!c.side) {
        EXPECT_EQ(said.find("past the page's"), std::string::npos) << said;
        continue;
      }
      const std::string note = "side.kex: line \"" + std::string(c.line) + "\": the line reaches past the page's " +
                               c.side + (std::strchr(c.side, ' ') ? " sides" : " side") +
                               " on page 1, so the page cuts it.";
      EXPECT_NE(said.find(note), std::string::npos) << said;
      ExpectWholeOnTheSamePages(window, f.dir / "side.pdf", "DATA");
    }
  }
}

// A listing's line cut by the page is quoted as the listing holds it, by
// the window and by every program alike: the report written from it keeps
// its text between command signs of its own that no note may show.
TEST(PageElements, ALineOfAListingIsQuotedAsTheListingHoldsIt) {
  ControlFixture f;
  struct Case {
    const char* ini;
    const char* line;
    const char* said;  // what the programs say of it, after the quote
  } cases[] = {
      {"TXT_FONTSIZE=40\n", "WIDE1   listed {braces} line", "the line reaches past the page's right side on page 1"},
      // Commands the listing gives in its own signs.
      {"TXT_FONTSIZE=40\n", "{{B=Y}}WIDE2{{B=N}} listed line }} of text", "the line reaches past the page's right side"},
      {"TXT_FONTSIZE=300\nTXT_LENGTH=3000\n", "TALL3 listed", "the line reaches past the foot of page 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    f.Write("data/Kex/KEX.INI", c.ini);
    const std::string listing = f.Write("cut.txt", std::string(c.line) + "\nAFTER\n");
    Window window(f, listing);
    ASSERT_TRUE(window.loaded);
    window.Page(1);
    const std::string status = kex::paging::PageFitText(window.snap.session, 1);
    EXPECT_TRUE(status.ends_with(" \"" + std::string(c.line) + "\"")) << status;
    for (const std::string program : kextest::kPrograms) {
      SCOPED_TRACE(program);
      const kextest::Printed p = kextest::PrintWith(f, program, listing, f.dir / "cut.pdf");
      ASSERT_TRUE(p.ok) << p.run.err << p.run.out;
      const std::string said = p.run.err + p.run.out;
      EXPECT_NE(said.find("cut.txt: line \"" + std::string(c.line) + "\": " + c.said), std::string::npos) << said;
    }
  }
}

// A report of many lines past the page's sides names every one, each once
// and none only counted: the programs' notes are where a user finds the
// line to mend; the window still names the line of the page shown.
TEST(PageElements, ManyLinesPastTheSidesAreEachNamedOnce) {
  ControlFixture f;
  const int kLines = 14;
  const std::string report =
      f.Write("wide.kex", "PAPERSIZE=A6\n[HEADER]\n[DATA]\n" + Lines("{S=8}{5500}WIDE%02d words{\\N}\n", kLines));
  Window window(f, report);
  ASSERT_TRUE(window.loaded);
  window.Page(window.Pages());
  EXPECT_NE(kex::paging::PageFitText(window.snap.session, window.Pages()).find("WIDE" + std::to_string(kLines) + " words"),
            std::string::npos);
  for (const std::string program : kextest::kPrograms) {
    SCOPED_TRACE(program);
    const kextest::Printed p = kextest::PrintWith(f, program, report, f.dir / "wide.pdf");
    ASSERT_TRUE(p.ok) << p.run.err << p.run.out;
    const std::string said = p.run.err + p.run.out;
    size_t named = 0;
    for (size_t at = said.find("so the page cuts it."); at != std::string::npos;
         at = said.find("so the page cuts it.", at + 1))
      ++named;
    EXPECT_EQ(named, static_cast<size_t>(kLines)) << said;
    for (int line = 1; line <= kLines; ++line) {
      char word[16];
      std::snprintf(word, sizeof word, "WIDE%02d words", line);
      EXPECT_NE(said.find(word), std::string::npos) << word << "\n" << said;
    }
    EXPECT_EQ(said.find("more lines"), std::string::npos) << said;
  }
}

// Past the lines the programs name, a note of a line past the sides keeps
// no text: the memory of a report of many such lines does not grow with
// them. The window's status still names the line of every page shown, read
// again from the report: one of two records, and the COMMON line, which no
// record of the page holds, as well.
TEST(PageElements, EveryPageShownNamesItsLinesPastTheSides) {
  ControlFixture f;
  const int kPages = 14;
  const std::string common = "{S=8}{5500}COMMONWIDE{\\N}";
  const struct Case {
    const char* name;
    bool common;               // the COMMON line reaches past the side too
    std::string before, after;  // each page's line: before, its number, after
  } cases[] = {
      {"a line", false, "{S=8}{5500}WIDE", " words{\\N}{\\NP}"},
      {"a line of two records", false, "{S=8}{5500}WIDE", " " + std::string(900, 'w') + "{\\N}{\\NP}"},
      {"the COMMON line", true, "{S=8}{5500}WIDE", " words{\\N}{\\NP}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string lines;
    for (int n = 1; n <= kPages; ++n) lines += c.before + std::to_string(n) + c.after + "\n";
    lines += "{S=8}{100}END{\\N}\n";  // the last page break stays where it is
    const std::string report =
        f.Write("wide.kex", "PAPERSIZE=A6\n" + (c.common ? "COMMON=" + common + "\n" : "") + "[HEADER]\n[DATA]\n" + lines);
    Window window(f, report);
    ASSERT_TRUE(window.loaded);
    ASSERT_EQ(window.Pages(), kPages + 1);
    const std::string cut = " " + f.process->Language(457) + " \"";
    for (int page = 1; page <= kPages; ++page) {
      window.Page(page);
      const std::string line = c.before + std::to_string(page) + c.after;
      EXPECT_EQ(kex::paging::PageFitText(window.snap.session, page),
                (c.common ? cut + common + "\"" : "") + cut + line + "\"")
          << page;
    }
    size_t withText = 0;
    for (const kex::PageIndex::FitNote& note : window.snap.session.Pages.FitNotes) {
      withText += !note.Line.empty() && note.Line.find("COMMONWIDE") == std::string::npos;
      // A note without its text holds no room for it either.
      if (note.Line.empty()) EXPECT_EQ(note.Line.capacity(), std::string().capacity()) << note.Page;
    }
    EXPECT_EQ(withText, kex::PageIndex::kFitLinesNamed - (c.common ? 1 : 0));
  }
}

// A COMMON line is the first line of every page: where it leaves no room
// for a line it gives way, after the header and footer, and is said, so
// that the data lines fill the pages; one that leaves room shows on every
// page.
TEST(PageElements, ACommonLineLeavingNoRoomGivesWayAndIsSaid) {
  ControlFixture f;
  struct Case {
    std::string settings;
    const char* header;  // its lines, and a footer after them
    const char* said;  // nullptr: nothing is said
    int pages;
    bool commonShown;
  } cases[] = {
      {"PAPERSIZE=A6\nCOMMON={SPACING=9000}COMMONBIG{\\N}\n", "",
       "the COMMON line leaves no room for a line on page 1, so the COMMON line was left out there.", 1, false},
      {"PAGELENGTH=2500\nPAGEWIDTH=8000\nSPACING=1200\nCOMMON=COMMONTWO{\\N}\n", "HEAD1{\\N}\n",
       "the header and footer leave no room for a line on 3 pages from page 1, so the header was left out there.", 3,
       true},
      {"PAGELENGTH=2500\nPAGEWIDTH=8000\nSPACING=1200\nCOMMON={SPACING=2000}COMMONTALL{\\N}\n", "HEAD1{\\N}\n",
       "the COMMON line leaves no room for a line on 3 pages from page 1, so the COMMON line was left out there.",
       3, false},
      {"PAPERSIZE=A6\nCOMMON={S=8}COMMONFITS{\\N}\n", "", nullptr, 1, true},
      // A page of one line's room: the footer gives way, the COMMON line stays.
      {"PAGELENGTH=900\nPAGEWIDTH=6000\nCOMMON={S=9.25;SPACING=213}{100}COMMONONE{\\N}\n",
       "[FOOTER]\n{S=18.75}{100}FOOTONE{\\N}\n",
       "the header and footer leave no room for a line on 3 pages from page 1, so the footer was left out there.", 3,
       true},
  };
  for (const Case& c : cases) {
    const std::string report =
        f.Write("common.kex", c.settings + "[HEADER]\n" + c.header + "[DATA]\n" + Lines("{S=8}{100}DATA%d{\\N}\n", 3));
    Window window(f, report);
    ASSERT_TRUE(window.loaded) << c.settings;
    EXPECT_EQ(window.Pages(), c.pages) << c.settings;
    const std::string status = kex::paging::PageFitText(window.snap.session, 1);
    EXPECT_EQ(status.find(f.process->Language(455)) != std::string::npos, !c.commonShown) << status;
    EXPECT_EQ(kextest::WindowPagesOf(window, "COMMON").size(), c.commonShown ? 1u : 0u) << c.settings;
    for (const std::string program : kextest::kPrograms) {
      SCOPED_TRACE(program + ": " + c.settings);
      const kextest::Printed p = kextest::PrintWith(f, program, report, f.dir / "common.pdf");
      ASSERT_TRUE(p.ok) << p.run.err << p.run.out;
      const std::string said = p.run.err + p.run.out;
      if (c.said) EXPECT_NE(said.find(std::string("common.kex: ") + c.said), std::string::npos) << said;
      else EXPECT_EQ(said.find("common.kex: "), std::string::npos) << said;
      EXPECT_EQ(said.find("the line reaches past"), std::string::npos) << said;
      const auto common = kextest::PagesOfLines(f.dir / "common.pdf", "COMMON");
      EXPECT_EQ(common.empty(), !c.commonShown);
      if (c.commonShown) EXPECT_EQ(common.begin()->second.size(), static_cast<size_t>(c.pages));
      ExpectWholeOnTheSamePages(window, f.dir / "common.pdf", "DATA");
    }
  }
}

// The notes count the pages the window shows: a report whose last page is
// exactly full lays out a page after it that holds nothing and is dropped,
// and nothing is said of that page.
TEST(PageElements, NotesCountThePagesTheWindowShows) {
  ControlFixture f;
  for (const int lines : {7, 8}) {
    const std::string report =
        f.Write("count.kex", "PAGELENGTH=2500\nPAGEWIDTH=8000\nSPACING=1200\n[HEADER]\nHEAD1{\\N}\nHEAD2{\\N}\n[DATA]\n" +
                                 Lines("{100}DATA%d{\\N}\n", lines));
    Window window(f, report);
    ASSERT_TRUE(window.loaded);
    ASSERT_EQ(window.Pages(), 4) << lines;
    EXPECT_EQ(kex::paging::PageFitText(window.snap.session, 5), "");
    for (const std::string program : kextest::kPrograms) {
      SCOPED_TRACE(program + " " + std::to_string(lines));
      const kextest::Printed p = kextest::PrintWith(f, program, report, f.dir / "count.pdf");
      ASSERT_TRUE(p.ok) << p.run.err << p.run.out;
      EXPECT_NE((p.run.err + p.run.out).find("no room for a line on 4 pages from page 1, so the header was left out"),
                std::string::npos)
          << p.run.err << p.run.out;
      EXPECT_EQ(kextest::PdfPages(f.dir / "count.pdf"), 4);
    }
  }
}

}  // namespace
