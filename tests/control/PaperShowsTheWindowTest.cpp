// What the window shows is what the paper gets: the report's marks, the
// page's own shape, print-only margins, listing margins and every line a
// report holds, printed by the real programs and compared with the
// window's own drawing of the same page.
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "control/WindowBesidePaper.h"
#include "interp/ReportErrors.h"

namespace {

using kextest::ControlFixture;
using kextest::StrongInk;
using kextest::kPrograms;
using kextest::PagesOfLines;
using kextest::PdfPage;
using kextest::Printed;
using kextest::PrintedWord;
using kextest::PrintWith;
using kextest::Window;

std::set<std::pair<int, int>> InkIn(const QImage& page, const QRect& box) {
  std::set<std::pair<int, int>> ink;
  const QRect r = box.intersected(page.rect());
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x)
      if (StrongInk(page.pixel(x, y))) ink.insert({x, y});
  return ink;
}

// The bands of rows holding ink: one per line of text on a page of lines.
int InkedBands(const QImage& page) {
  int bands = 0;
  bool in = false;
  for (int y = 0; y < page.height(); ++y) {
    bool inked = false;
    for (int x = 0; x < page.width() && !inked; ++x) inked = StrongInk(page.pixel(x, y));
    if (inked && !in) ++bands;
    in = inked;
  }
  return bands;
}

// A check mark is the window's picture on paper: the same dots, the same
// size, in the same place, whatever its colour.
TEST(PaperShowsTheWindow, ACheckMarkPrintsAsTheWindowShowsIt) {
  ControlFixture f;
  for (int colour = 1; colour <= 5; ++colour) {
    const std::string report = f.Write("check.kex", "[HEADER]\n[DATA]\n{CHECK=4000,600," + std::to_string(colour) +
                                                        "}line one{\\N}\n");
    Window window(f, report);
    ASSERT_TRUE(window.loaded);
    const QImage shown = window.Page(1);
    // Twips 4000..4240 across and 600..840 down, a pixel to spare.
    const QRect mark(4000 / 15 - 1, 600 / 15 - 1, 18, 18);
    const std::set<std::pair<int, int>> expected = InkIn(shown, mark);
    ASSERT_GT(expected.size(), 20u) << "colour " << colour;
    for (const std::string program : {"kex2pdf", "kexhost"}) {
      SCOPED_TRACE(program + " colour " + std::to_string(colour));
      const Printed p = PrintWith(f, program, report, f.dir / "check.pdf");
      ASSERT_TRUE(p.ok) << p.run.err << p.run.out;
      const QImage paper = PdfPage(f.dir / "check.pdf", 1);
      ASSERT_EQ(paper.size(), shown.size());
      const std::set<std::pair<int, int>> printed = InkIn(paper, mark);
      size_t both = 0;
      for (const auto& dot : printed) both += expected.count(dot);
      EXPECT_GE(both, expected.size() * 9 / 10) << printed.size() << " dots printed";
      EXPECT_LE(printed.size(), expected.size() * 11 / 10);
    }
  }
}

// A printed page takes the shape of the window's page, turned papers and
// pages wider than long too, and holds every word the window shows; a
// printer gets the sheet upright and the orientation that turns it so.
TEST(PaperShowsTheWindow, APrintedPageHasTheShapeOfTheWindowsPage) {
  ControlFixture f;
  struct Case {
    const char* settings;
    bool everyProgram;
  } cases[] = {
      {"PAPERSIZE=A4ROTATED\n", true},
      {"PAPERSIZE=118\n", true},
      {"PAPERSIZE=(custom)\nPAGEWIDTH=16840\nPAGELENGTH=11900\n", true},
      {"PAPERSIZE=B4(JIS)ROTATED\n", false},
      {"PAPERSIZE=A4ROTATED\nSENDPAPERTOPRINTER=Y\n", false},
      {"PAPERSIZE=A4\nSENDPAPERTOPRINTER=A4ROTATED\n", false},
      {"PAPERSIZE=A4\nORIENTATION=2\n", false},
      {"PAPERSIZE=A4ROTATED\nORIENTATION=2\n", false},
      {"PAGEWIDTH=8000\nPAGELENGTH=10000\n", false},
      {"PAPERSIZE=A5\nZEBRA=Y\n", false},
      {"PAPERSIZE=A3\nSENDPAPERTOPRINTER=N\n", false},
      {"PAPERSIZE=133\n", false},
  };
  const std::vector<std::pair<std::string, int>> words = {{"LEFTMARK", 200}, {"MIDMARK", 5000}, {"RIGHTMARK", 15000}};
  for (const Case& c : cases) {
    const std::string report = f.Write("shape.kex", std::string(c.settings) +
                                                        "[HEADER]\n[DATA]\n{200}LEFTMARK{5000}MIDMARK{15000}RIGHTMARK{\\N}\n");
    Window window(f, report);
    ASSERT_TRUE(window.loaded) << c.settings;
    const QImage shown = window.Page(1);
    for (const std::string program : kPrograms) {
      if (!c.everyProgram && program != "kex2pdf") continue;
      SCOPED_TRACE(program + ": " + c.settings);
      const Printed p = PrintWith(f, program, report, f.dir / "shape.pdf");
      ASSERT_TRUE(p.ok) << p.run.err << p.run.out;
      const QImage paper = PdfPage(f.dir / "shape.pdf", 1);
      EXPECT_NEAR(paper.width(), shown.width(), 1);
      EXPECT_NEAR(paper.height(), shown.height(), 1);
      for (const auto& [word, x] : words) {
        const bool onScreen = !InkIn(shown, QRect(x / 15, 0, 30, 14)).empty();
        const std::optional<kextest::PdfWord> printed = PrintedWord(f.dir / "shape.pdf", word);
        EXPECT_EQ(printed.has_value(), onScreen) << word;
        if (printed) EXPECT_NEAR(printed->x, x / 20.0, 1) << word;
      }
    }
    // The printer of the same job: the sheet upright, turned as the page lies.
    kextest::PrintFixture job;
    ASSERT_EQ(job.Print(job.Write("shape.kex", kextest::ReadFile(report))), kex::kResponseDone) << c.settings;
    const kex::ControlPrinter& printer = job.process->Printer;
    ASSERT_TRUE(printer.Paper.has_value()) << c.settings;
    const QSizeF sheet = printer.Paper->size(QPageSize::Point);
    EXPECT_LE(sheet.width(), sheet.height()) << c.settings;
    EXPECT_EQ(printer.Orientation, shown.width() > shown.height() ? 2 : 1) << c.settings;
  }
}

// A page larger than the paper the report sends it to is printed as far as
// the paper goes, and the programs and the library say so; fitted to the
// paper, the whole page prints and nothing is said.
TEST(PaperShowsTheWindow, APageLargerThanItsPaperIsToldOf) {
  ControlFixture f;
  std::string body;
  for (int n = 1; n <= 70; ++n) body += "{100}ROW" + std::to_string(100 + n) + "{15000}FAR" + std::to_string(n) + "{\\N}\n";
  struct Case {
    const char* settings;
    bool told;
  } cases[] = {
      {"PAPERSIZE=LEDGER\nSENDPAPERTOPRINTER=A4\n", true},
      {"PAPERSIZE=A3\nSENDPAPERTOPRINTER=A5\nZOOMTOPRINT=60\n", true},
      {"PAPERSIZE=A4\nSENDPAPERTOPRINTER=A3\n", false},
      {"PAPERSIZE=LEDGER\nSENDPAPERTOPRINTER=A4\nALWAYSFIT=Y\n", false},
      {"PAPERSIZE=LEDGER\n", false},
  };
  for (const Case& c : cases) {
    const std::string report = f.Write("large.kex", std::string(c.settings) + "[HEADER]\n[DATA]\n" + body);
    for (const std::string program : kPrograms) {
      SCOPED_TRACE(program + ": " + c.settings);
      const Printed p = PrintWith(f, program, report, f.dir / "large.pdf");
      ASSERT_TRUE(p.ok) << p.run.err << p.run.out;
      const std::string said = p.run.err + p.run.out;
      EXPECT_EQ(said.find("larger than the paper") != std::string::npos, c.told) << said;
      const std::map<std::string, std::vector<int>> rows = PagesOfLines(f.dir / "large.pdf", "ROW");
      if (!c.told) EXPECT_EQ(rows.size(), 70u);
    }
  }
}

// A print-only margin is measured against the paper, as wide as the
// window's page whatever width scale the report names; a margin both
// share fits both.
TEST(PaperShowsTheWindow, APrintOnlyMarginFitsThePaperWhateverTheWidthScale) {
  ControlFixture f;
  struct Case {
    const char* settings;
    double x, y;  // points where the line begins on paper
  } cases[] = {
      {"PAPERSIZE=A4\nDES=190\nPLM=2000\n", 100, 0},
      {"PAPERSIZE=A4\nDES=190\nPTM=2000\nPLM=10000\n", 500, 100},
      {"PAPERSIZE=A4\nPLM=2000\n", 100, 0},
      {"PAPERSIZE=A4\nDES=50\nPLM=11000\n", 550, 0},
      // LM serves the window too, whose page DES no longer narrows.
      {"PAPERSIZE=A4\nDES=190\nLM=2000\n", 100, 0},
  };
  for (const Case& c : cases) {
    const std::string report = f.Write("margin.kex", std::string(c.settings) + "[HEADER]\n[DATA]\nLEFTWORD{\\N}\n");
    for (const std::string program : kPrograms) {
      SCOPED_TRACE(program + ": " + c.settings);
      const Printed p = PrintWith(f, program, report, f.dir / "margin.pdf");
      ASSERT_TRUE(p.ok) << p.run.err << p.run.out;
      const std::optional<kextest::PdfWord> word = PrintedWord(f.dir / "margin.pdf", "LEFTWORD");
      ASSERT_TRUE(word.has_value());
      EXPECT_NEAR(word->x, c.x, 0.5);
      EXPECT_NEAR(word->y, c.y, 1);
    }
  }
}

// ZOOMTOPRINT scales the page on paper by every route, one report one
// paper: the converter, the print program given no zoom of its own, and a
// host of the library; a zoom the print arguments give replaces it.
TEST(PaperShowsTheWindow, TheReportsPrintZoomHoldsByEveryRoute) {
  ControlFixture f;
  const std::string report =
      f.Write("zoom.kex", "PAPERSIZE=A4\nZOOMTOPRINT=50\n[HEADER]\n[DATA]\n{2880}{S=20}ZOOMED{\\N}\n");
  const std::string pdf = f.dir / "zoom.pdf";
  struct Route {
    const char* program;
    std::vector<std::string> args;
    double scale;
  } routes[] = {
      {"kex2pdf", {report, pdf}, 0.5},
      {"kexhost", {report, pdf}, 0.5},
      {"kexprint", {"#EXPERTMODE|" + report + "|||1|0|1|1||||1|0|" + pdf}, 0.5},
      {"kexprint", {"#EXPERTMODE|" + report + "|||1|0|1|1||abc||1|0|" + pdf}, 0.5},
      {"kexprint", {"#EXPERTMODE|" + report + "|||1|0|1|1||100||1|0|" + pdf}, 1},
      {"kexprint", {"#EXPERTMODE|" + report + "|||1|0|1|1||25||1|0|" + pdf}, 0.25},
  };
  for (const Route& r : routes) {
    SCOPED_TRACE(std::string(r.program) + " " + r.args[0]);
    ::unlink(pdf.c_str());
    const kextest::ProgramRun run = f.RunHere(r.program, r.args);
    ASSERT_EQ(run.exitCode, 0) << run.err << run.out;
    const std::optional<kextest::PdfWord> word = PrintedWord(pdf, "ZOOMED");
    ASSERT_TRUE(word.has_value()) << kextest::PdfText(pdf);
    EXPECT_NEAR(word->x, 144 * r.scale, 0.5);
    EXPECT_NEAR(word->bottom - word->y, 20 * 1.117 * r.scale, 0.5);
  }
}

// Text the window shows that the paper's edge cuts off, moved there by a
// print-only margin, prints as far as the paper goes and is said, naming
// the report and the line; the job counts as printed.
// What stands whole on the paper, or the window cuts itself, is not said.
TEST(PaperShowsTheWindow, TextThePaperCutsOffIsSaid) {
  ControlFixture f;
  const std::string invoice = "{S=12}INVOICE TOTAL 12,345.67{\\N}";
  struct Case {
    std::string settings, before, line;
    const char* edges;  // nullptr: nothing is said
  } cases[] = {
      {"PAPERSIZE=A4\nPLM=11000\n", "", invoice, "right edge"},
      {"PAPERSIZE=A5\nPLM=6000\nLM=1000\n", "{\\N}\n", "{S=12}{100}TOTAL{3000}12,345.67{\\N}", "right edge"},
      // Only the box the line draws runs off.
      {"PAPERSIZE=A4\nPLM=6000\n", "", "{S=12}INVOICE{C=3;BOXF=5000,0,1500,300;C=0}{\\N}", "right edge"},
      {"PAPERSIZE=A4\nPLM=1000\n", "", invoice, nullptr},
      {"PAPERSIZE=A4\n", "", invoice, nullptr},
      // The window's page cuts it as the paper does.
      {"PAPERSIZE=A6\n", "", "{5000}{S=12}INVOICE TOTAL 12,345.67{\\N}", nullptr},
  };
  for (const Case& c : cases) {
    const std::string report = f.Write("cut.kex", c.settings + "[HEADER]\n[DATA]\n" + c.before + c.line + "\n");
    for (const std::string program : kPrograms) {
      SCOPED_TRACE(program + ": " + c.settings);
      const Printed p = PrintWith(f, program, report, f.dir / "cut.pdf");
      ASSERT_TRUE(p.ok) << p.run.err << p.run.out;
      // As far as the paper goes: the line's first word at least.
      const std::string text = kextest::PdfText(f.dir / "cut.pdf");
      EXPECT_TRUE(text.find("INVOICE") != std::string::npos || text.find("TOTAL") != std::string::npos) << text;
      const std::string said = p.run.err + p.run.out;
      if (!c.edges) {
        EXPECT_EQ(said.find("off the paper"), std::string::npos) << said;
        continue;
      }
      const std::string note = report + ": line \"" + c.line + "\": the line runs off the paper past its " + c.edges +
                               " on page 1, so the paper cuts it.";
      EXPECT_NE(said.find(note), std::string::npos) << said;
    }
  }
}

// A mark the window shows that a print-only margin moves off the paper, of
// every kind and past every edge the margins can move it to, is said by
// every program as the report's lines are, naming the mark and the line of
// the report that holds it; the job counts as printed. A mark the paper
// holds is not said.
TEST(PaperShowsTheWindow, AMarkThePaperCutsOffIsSaid) {
  ControlFixture f;
  const struct {
    const char* settings;
    int x, y;           // of every mark in the report's place
    int yellowX, yellowY;  // of the yellow note, from the page's corner
    const char* edges;  // nullptr: nothing is said
  } cases[] = {
      {"PAPERSIZE=A5\nPLM=4500\n", 5500, 2000, 5500, 3500, "right edge"},
      {"PAPERSIZE=A5\nPTM=9000\n", 1000, 4000, 1000, 5500, "bottom edge"},
      {"PAPERSIZE=A5\nLM=3000\nPLM=0\n", -2500, 2000, 500, 3500, "left edge"},
      {"PAPERSIZE=A5\nTM=4000\nPTM=0\n", 1000, -3500, 2000, 500, "top edge"},
      {"PAPERSIZE=A5\nPLM=1000\n", 1000, 2000, 1000, 3500, nullptr},
  };
  for (const auto& c : cases) {
    const std::string x = std::to_string(c.x), at = x + "," + std::to_string(c.y);
    const std::string y3 = std::to_string(c.y + 3000), y4 = std::to_string(c.y + 2500);
    const struct {
      std::string line;
      const char* name;
    } marks[] = {
        {"{TnoteText=TEXTNOTE}{TNote=" + at + ",Tahoma,8,0,0}", "the text note"},
        {"{YnoteText=YELLOWNOTE}{YNote=" + std::to_string(c.yellowX) + "," + std::to_string(c.yellowY) +
             ",2600,700,Tahoma,8,0,0}",
         "the yellow note"},
        {"{Check=" + x + "," + y3 + ",1}", "the check mark"},
        {"{Marker=" + x + "," + y4 + ",1500,2}", "the marker"},
    };
    std::string lines;
    for (const auto& m : marks) lines += m.line + "\n";
    const std::string report = f.Write("marks.kex", std::string(c.settings) + "[HEADER]\n[DATA]\n" + lines +
                                                        "{100}WORDS{\\N}\n");
    Window window(f, report);
    ASSERT_TRUE(window.loaded);
    EXPECT_EQ(window.snap.canvas->Table.UsedCount(), 4);
    for (const std::string program : kPrograms) {
      SCOPED_TRACE(program + ": " + c.settings);
      const Printed p = PrintWith(f, program, report, f.dir / "marks.pdf");
      ASSERT_TRUE(p.ok) << p.run.err << p.run.out;
      const std::string said = p.run.err + p.run.out;
      if (!c.edges) {
        EXPECT_EQ(said.find("off the paper"), std::string::npos) << said;
        continue;
      }
      for (const auto& m : marks)
        EXPECT_NE(said.find(report + ": line \"" + m.line + "\": " + m.name + " runs off the paper past its " +
                            c.edges + " on page 1, so the paper cuts it."),
                  std::string::npos)
            << said;
    }
  }
}

// The height of each page of a PDF as pdftoppm draws it at 96 dots an
// inch, from one reading of the file.
std::vector<int> PdfPageHeights(const std::string& pdf) {
  std::vector<int> heights;
  std::istringstream info(kextest::RunCommand("pdfinfo -box -f 1 -l 1000000 '" + pdf + "' 2>/dev/null"));
  for (std::string line; std::getline(info, line);) {
    double x0, y0, x1, y1;
    int page;
    if (std::sscanf(line.c_str(), "Page %d MediaBox: %lf %lf %lf %lf", &page, &x0, &y0, &x1, &y1) == 5)
      heights.push_back(static_cast<int>(std::ceil((y1 - y0) * 96 / 72 - 1e-6)));
  }
  return heights;
}

// The window's pages as lines: each page's bands of lines and its height,
// drawn once for every printer they are compared with.
struct ShownLines {
  int bands = 0, height = 0;
};
std::vector<ShownLines> LinesOfPages(Window& window) {
  std::vector<ShownLines> lines;
  for (int page = 1; page <= window.Pages(); ++page) {
    const QImage shown = window.Page(page);
    lines.push_back({InkedBands(shown), shown.height()});
  }
  return lines;
}

// Every line of the report stands once on a page of the window and the
// paper alike: the window's page shows as many lines as the printed page.
void ExpectEveryLineOnAPage(const std::vector<ShownLines>& shown, const std::string& pdf, const std::string& prefix,
                            int lines) {
  const std::map<std::string, std::vector<int>> pages = PagesOfLines(pdf, prefix);
  EXPECT_EQ(pages.size(), static_cast<size_t>(lines));
  std::map<int, int> perPage;
  for (const auto& [name, on] : pages) {
    EXPECT_EQ(on.size(), 1u) << name;
    for (int page : on) ++perPage[page];
  }
  const std::vector<int> heights = PdfPageHeights(pdf);
  ASSERT_EQ(shown.size(), heights.size());
  for (int page = 1; page <= static_cast<int>(shown.size()); ++page) {
    EXPECT_EQ(shown[page - 1].bands, perPage[page]) << "page " << page;
    EXPECT_NEAR(heights[page - 1], shown[page - 1].height, 1) << "page " << page;
  }
}

// A line the report holds is never placed below the page: the data area
// ends above the page's foot counted from where lines begin, below the top
// margin of the window or the paper, whichever is larger.
TEST(PaperShowsTheWindow, EveryLineStandsOnAPageOfBoth) {
  ControlFixture f;
  const char* cases[] = {
      "PAPERSIZE=A4\nTM=3000\n",
      "PAPERSIZE=A4\nTM=16120\n",
      "PAPERSIZE=A4\nPTM=5000\n",
      "PAPERSIZE=A4\nTM=2000\nMAXY=16000\n",
      "PAPERSIZE=A4\nMAXY=16800\nSPACING=250\n",
      "PAPERSIZE=A5\nORIENTATION=2\nTM=1000\nSPACING=300\n",
  };
  std::string body;
  for (int n = 1; n <= 200; ++n) {
    char line[32];
    std::snprintf(line, sizeof line, "{100}LINE%03d{\\N}\n", n);
    body += line;
  }
  for (const char* settings : cases) {
    const std::string report = f.Write("lines.kex", std::string(settings) + "[HEADER]\n[DATA]\n" + body);
    Window window(f, report);
    ASSERT_TRUE(window.loaded) << settings;
    const std::vector<ShownLines> shown = LinesOfPages(window);
    for (const std::string program : {"kex2pdf", "kexhost"}) {
      SCOPED_TRACE(program + ": " + settings);
      const Printed p = PrintWith(f, program, report, f.dir / "lines.pdf");
      ASSERT_TRUE(p.ok) << p.run.err << p.run.out;
      ExpectEveryLineOnAPage(shown, f.dir / "lines.pdf", "LINE", 200);
    }
  }
}

// Listing margins from the user's settings that no page can take give way,
// as a report's page settings do, in the window and on paper alike, and
// the programs and the library say which value was left out.
TEST(PaperShowsTheWindow, ListingMarginsNoPageCanTakeGiveWayOnBothSides) {
  ControlFixture f;
  std::string listing;
  for (int n = 1; n <= 60; ++n) listing += "ENTRY" + std::to_string(100 + n) + " of the listing\n";
  const std::string input = f.Write("list.txt", listing);
  struct Case {
    const char* ini;
    const char* refused;  // "": every margin taken
    double firstY;        // points where the first line stands on paper
  } cases[] = {
      {"TXT_TOP_MARGIN=400\n", "TXT_TOP_MARGIN=400", 0},
      {"TXT_LEFT_MARGIN=300\n", "TXT_LEFT_MARGIN=300", 0},
      {"TXT_TOP_MARGIN=-1e308\n", "TXT_TOP_MARGIN=-2147483648", 0},  // as a whole number holds it
      {"TXT_BOTTOM_MARGIN=400\n", "TXT_BOTTOM_MARGIN=400", 0},
      {"TXT_BOTTOM_MARGIN=1\n", "TXT_BOTTOM_MARGIN=1", 0},  // narrower than a line
      {"TXT_TOP_MARGIN=200\nTXT_BOTTOM_MARGIN=100\n", "TXT_BOTTOM_MARGIN=100", 200 * 56.7 / 20},
      {"TXT_TOP_MARGIN=20\nTXT_LEFT_MARGIN=15\nTXT_BOTTOM_MARGIN=20\n", "", 20 * 56.7 / 20},
  };
  for (const Case& c : cases) {
    kextest::WriteFile(f.dataFolder + "/KEX.INI", c.ini);
    Window window(f, input);
    ASSERT_TRUE(window.loaded) << c.ini;
    for (const std::string program : kPrograms) {
      SCOPED_TRACE(program + ": " + c.ini);
      const Printed p = PrintWith(f, program, input, f.dir / "list.pdf");
      ASSERT_TRUE(p.ok) << p.run.err << p.run.out;
      const std::string said = p.run.err + p.run.out;
      if (*c.refused)
        EXPECT_NE(said.find(std::string(c.refused) + ": " + f.process->Language(kex::kTextCommandRefused)),
                  std::string::npos)
            << said;
      else
        EXPECT_EQ(said.find(f.process->Language(kex::kTextCommandRefused)), std::string::npos) << said;
      const std::optional<kextest::PdfWord> first = PrintedWord(f.dir / "list.pdf", "ENTRY101");
      ASSERT_TRUE(first.has_value());
      EXPECT_NEAR(first->y, c.firstY, 12);
      ExpectEveryLineOnAPage(LinesOfPages(window), f.dir / "list.pdf", "ENTRY", 60);
    }
  }
}

}  // namespace
