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
#include "document/Paging.h"
#include "interp/ReportErrors.h"

namespace {

using kextest::ControlFixture;
using kextest::PdfWord;
using kextest::Window;

// The height of each page of a PDF in points, page 1 first.
std::vector<double> PdfPageHeights(const std::string& pdf) {
  std::vector<double> heights;
  const std::string info = kextest::RunCommand("pdfinfo -f 1 -l 100000 '" + pdf + "' 2>/dev/null");
  static const std::regex size("Page +[0-9]+ size: *([0-9.]+) x ([0-9.]+)");
  for (std::sregex_iterator it(info.begin(), info.end(), size), end; it != end; ++it)
    heights.push_back(std::stod((*it)[2]));
  return heights;
}

// The page each word of the window stands on, words of `prefix` alone.
std::map<std::string, std::vector<int>> WindowPagesOf(Window& window, const std::string& prefix) {
  std::map<std::string, std::vector<int>> pages;
  const auto shown = kex::PageTextLines(window.snap.session, kex::LocalDateTime{2024, 3, 5, 9, 5, 3, 2});
  static const std::regex word("[A-Z][A-Z0-9]+");
  for (size_t p = 0; p < shown.size(); ++p)
    for (const std::string& line : shown[p])
      for (std::sregex_iterator it(line.begin(), line.end(), word), end; it != end; ++it)
        if (it->str().rfind(prefix, 0) == 0) pages[it->str()].push_back(static_cast<int>(p) + 1);
  return pages;
}

// Whether `word` is one of the lines `cut` names, or a row of one.
bool IsCut(const std::set<std::string>& cut, const std::string& word) {
  return std::any_of(cut.begin(), cut.end(), [&](const std::string& c) { return word.rfind(c, 0) == 0; });
}

// The window and the paper show the report's words on the same pages, each
// once and whole: inside the page's foot on paper, and, with `bareFoot`,
// leaving the last row of the window's page bare (where nothing of the
// report ends at the very foot). Words of the lines `cut` names may stand cut.
void ExpectWholeOnTheSamePages(Window& window, const std::string& pdf, const std::string& prefix,
                               const std::set<std::string>& cut = {}, bool bareFoot = true) {
  const std::vector<double> heights = PdfPageHeights(pdf);
  ASSERT_EQ(window.Pages(), static_cast<int>(heights.size()));
  std::map<std::string, std::vector<int>> printed;
  for (const PdfWord& w : kextest::PdfWords(pdf)) {
    if (w.text.rfind(prefix, 0) != 0) continue;
    printed[w.text].push_back(w.page);
    if (!IsCut(cut, w.text)) EXPECT_LE(w.bottom, heights[static_cast<size_t>(w.page - 1)] + 0.5) << w.text;
  }
  const std::map<std::string, std::vector<int>> shown = WindowPagesOf(window, prefix);
  for (const auto& [word, pages] : shown) {
    EXPECT_EQ(pages.size(), 1u) << word;
    if (!IsCut(cut, word)) EXPECT_EQ(printed[word], pages) << word;
  }
  for (int page = 1; bareFoot && page <= window.Pages(); ++page) {
    const QImage image = window.Page(page);
    bool inked = false;
    for (int x = 0; x < image.width(); ++x) inked = inked || kextest::StrongInk(image.pixel(x, image.height() - 1));
    bool cutHere = false;
    for (const auto& [word, pages] : shown) cutHere = cutHere || (IsCut(cut, word) && pages.front() == page);
    if (!cutHere) EXPECT_FALSE(inked) << "page " << page << " is cut at its foot";
  }
}

std::string Lines(const char* format, int count) {
  std::string lines;
  for (int n = 1; n <= count; ++n) {
    char line[64];
    std::snprintf(line, sizeof line, format, n);
    lines += line;
  }
  return lines;
}

// A line taller than its advance, at the foot of an A6 page of 39 lines,
// begins page 2 on screen and on paper alike when it would not stand whole
// on page 1, and stays when it would; nothing is said of it.
TEST(LinesStandWhole, ALineReachingPastTheFootBeginsTheNextPage) {
  ControlFixture f;
  QImage picture(20, 20, QImage::Format_RGB32);
  picture.fill(Qt::darkBlue);
  ASSERT_TRUE(picture.save(QString::fromStdString(f.dir / "tall.png")));
  struct Case {
    const char* line;
    const char* word;
    int page;
  } cases[] = {
      {"{S=36;SPACING=900}{100}WBIGHEAD{\\N}", "WBIGHEAD", 2},
      {"{S=30}{100}WLARGE{\\N}", "WLARGE", 2},
      {"{S=24}{100}WFITS{\\N}", "WFITS", 1},
      {"{BOXF=100,0,3000,1000}{S=8}{1000}WBOXED{\\N}", "WBOXED", 2},
      {"{PIC=tall.png,3000,0,300,1200}{S=8}{100}WPICTURED{\\N}", "WPICTURED", 2},
      {"{100}WFIRST{\\N}{100}WSECOND{\\N}{100}WTHIRD{\\N}{100}WFOURTH{\\N}", "WFOURTH", 2},
  };
  for (const Case& c : cases) {
    const std::string report = f.Write("tall.kex", "PAPERSIZE=A6\n[HEADER]\n[DATA]\n" + Lines("{100}WLINE%02d{\\N}\n", 39) +
                                                        c.line + "\n{S=8}{100}WAFTER{\\N}\n");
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

// A line no page has room for stays where it stands, cut by the page's
// edge, and every program and the library say so, naming the report and
// the line; the job counts as printed.
TEST(LinesStandWhole, ALineTallerThanAPageIsCutAndSaid) {
  ControlFixture f;
  struct Case {
    const char* line;
    const char* word;
  } cases[] = {
      {"{S=400}{100}WHUGE{\\N}", "WHUGE"},
      // Placed below the page's foot whatever page it stands on.
      {"{XY=100,9000}{100}WBELOW{\\N}", "WBELOW"},
  };
  for (const auto& [line, word] : cases) {
    const std::string report =
        f.Write("huge.kex", "PAPERSIZE=A6\n[HEADER]\n[DATA]\n" + Lines("{100}WLINE%02d{\\N}\n", 10) + line +
                                "\n{S=8}{100}WAFTER{\\N}\n");
    Window window(f, report);
    ASSERT_TRUE(window.loaded) << line;
    for (const std::string program : kextest::kPrograms) {
      SCOPED_TRACE(program + ": " + line);
      const kextest::Printed p = kextest::PrintWith(f, program, report, f.dir / "huge.pdf");
      ASSERT_TRUE(p.ok) << p.run.err << p.run.out;
      const std::string said = p.run.err + p.run.out;
      EXPECT_NE(said.find("huge.kex: line \"" + std::string(line) + "\": the line reaches past the foot of page"),
                std::string::npos)
          << said;
      ExpectWholeOnTheSamePages(window, f.dir / "huge.pdf", "W", {word});
    }
  }
}

// A header and footer that leave no room for a line are left out where
// they leave none, the footer first: every line of the report then stands
// whole on a page of both, and the programs say what was left out.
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
