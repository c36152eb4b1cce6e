// Every line of a report stands whole on a page of the window and of the
// paper: a line that would reach past the page's edge begins the next page,
// one taller than a page's room is cut where it stands and the programs
// say so, a header and footer that leave no room for a line give way, and
// a print-only margin the paper cannot take leaves the report's own.
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <map>
#include <random>
#include <sstream>
#include <regex>
#include <set>

#include "control/WindowBesidePaper.h"
#include "document/Paging.h"
#include "interp/ReportErrors.h"

namespace {

using kextest::ControlFixture;
using kextest::PdfWord;
using kextest::ExpectWholeOnTheSamePages;
using kextest::Lines;
using kextest::Window;

// A line taller than its advance, at the foot of an A6 page of 39 lines,
// begins page 2 on screen and on paper alike when it would not stand whole
// on page 1, and stays when it would; nothing is said of it. Above a footer
// it ends above the footer's first line as it would at the foot.
TEST(LinesStandWhole, ALineReachingPastTheFootBeginsTheNextPage) {
  ControlFixture f;
  QImage picture(20, 20, QImage::Format_RGB32);
  picture.fill(Qt::darkBlue);
  ASSERT_TRUE(picture.save(QString::fromStdString(f.dir / "tall.png")));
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
        if (kextest::Ink(shown.pixel(x, y))) left = std::min(left, x), top = std::min(top, y);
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

// --- generated reports -------------------------------------------------------------

struct Generated {
  std::string text;
  int lines = 0;  // named ZL001.. in order
};

// Page settings at and past their edges, and lines of every height: font
// sizes in quarter points, advances larger and smaller than the text, lines
// of several rows, boxes and pictures taller than their line, on pages whose
// header and footer may leave little room or none.
Generated Generate(unsigned seed) {
  std::mt19937 rng(seed);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  auto oneOf = [&](std::initializer_list<const char*> values) {
    return std::string(*(values.begin() + pick(0, static_cast<int>(values.size()) - 1)));
  };
  std::ostringstream r;
  // Pages at least wide enough for a named line of the largest text: the
  // reader of the printed text drops a word the page's side cuts.
  switch (pick(0, 3)) {
    case 0:
      r << "PAPERSIZE=" << oneOf({"A6", "A5", "A4", "A5ROTATED", "LETTER", "70", "11", "Z9"}) << "\n";
      if (pick(0, 4) == 0) r << "ORIENTATION=2\n";
      break;
    case 1:
      r << "PAGELENGTH=" << oneOf({"719", "720", "1500", "2500", "4000", "9000", "20000", "-5"}) << "\nPAGEWIDTH="
        << oneOf({"8000", "12000"}) << "\n";
      break;
    default: r << "PAGELENGTH=" << pick(8, 90) * 100 << "\nPAGEWIDTH=" << pick(80, 120) * 100 << "\n"; break;
  }
  if (pick(0, 2) == 0) r << "LM=" << oneOf({"0", "100", "720", "1440", "30000", "-5"}) << "\n";
  if (pick(0, 3) == 0) r << "PLM=" << oneOf({"0", "100", "1440", "30000", "-5"}) << "\n";
  auto top = [&] { return oneOf({"0", "100", "720", "1440", "5000", "16000", "30000", "-5"}); };
  if (pick(0, 2) == 0) r << "TM=" << top() << "\n";
  if (pick(0, 3) == 0) r << "PTM=" << top() << "\n";
  if (pick(0, 2) == 0) r << "MAXY=" << oneOf({"1", "500", "2000", "7800", "8300", "16600", "99999"}) << "\n";
  double spacing = 200;  // the report's advance
  if (pick(0, 2) == 0) {
    const std::string value = oneOf({"1", "100", "150", "200", "300", "900", "1200", "3000", "0", "-5"});
    r << "SPACING=" << value << "\n";
    if (std::stod(value) > 0) spacing = std::stod(value);
  }
  // A font size in quarter points: mostly 4 to 18 points, now and then up to
  // 40 (taller lines are rows, boxes and pictures).
  auto size = [&] { return (pick(0, 5) ? pick(16, 72) : pick(72, 160)) / 4.0; };
  auto text = [](double points) {
    std::ostringstream t;
    t << points;
    return t.str();
  };
  // An advance that keeps the next line off this one's text (the reader of
  // the printed text cannot tell words drawn over each other apart), now
  // and then far larger.
  auto advance = [&](double points) {
    return static_cast<int>(std::ceil(points * 24)) + (pick(0, 3) ? pick(0, 4) * 10 : pick(0, 40) * 100);
  };
  r << "[HEADER]\n";
  for (int n = pick(0, 3); n > 0; --n) {
    const double s = size();
    r << "{S=" << text(s) << ";SPACING=" << advance(s) << "}{100}ZHEAD{\\N}\n";
  }
  if (pick(0, 2) == 0) {
    r << "[FOOTER]\n";
    for (int n = pick(1, 3); n > 0; --n) {
      const double s = size();
      r << "{S=" << text(s) << ";SPACING=" << advance(s) << "}{100}ZFOOT{\\N}\n";
    }
  }
  r << "[DATA]\n";
  Generated g;
  g.lines = pick(10, 60);
  for (int n = 1; n <= g.lines; ++n) {
    char name[8];
    std::snprintf(name, sizeof name, "ZL%03d", n);
    const double s = pick(0, 3) ? size() : 8;
    const std::string font = "{S=" + text(s) + "}", next = "{SPACING=" + std::to_string(advance(s)) + ";\\N}";
    switch (pick(0, 6)) {
      // Rows of one line, each below the one before.
      case 0: r << font << "{100}" << name << next << "{100}" << name << "B" << next << "{100}" << name << "C" << next << "\n"; break;
      // Boxes and pictures taller than the line, from its top, a row of
      // text at their foot telling where it stands.
      case 1:
      case 2: {
        const int height = pick(1, 60) * 100;
        r << (pick(0, 1) ? "{BOXF=100,0,2000," : "{PIC=tall.png,3000,0,300,") << height << "}" << font << "{2500}" << name
          << "{SPACING=" << height << ";\\N}{S=8}{2500}" << name << "E{\\N}\n";
        break;
      }
      // The report's own advance, larger than the text or not.
      case 3:
        if (spacing >= advance(s)) {
          r << font << "{100}" << name << "{\\N}\n";
          break;
        }
        [[fallthrough]];
      default: r << font << "{100}" << name << next << "\n"; break;
    }
  }
  g.text = r.str();
  return g;
}

// The lines of a report the programs said the page's edge cuts.
std::set<std::string> CutLines(const std::string& said) {
  std::set<std::string> cut;
  static const std::regex named("line \"[^\"]*(ZL[0-9]{3})[^\"]*\": the line reaches past the foot");
  for (std::sregex_iterator it(said.begin(), said.end(), named), end; it != end; ++it) cut.insert((*it)[1]);
  return cut;
}

class GeneratedPages : public testing::TestWithParam<unsigned> {};

// Every generated line stands whole on a page of the window and of the
// paper, on the same page of both, or the programs said the page's edge
// cuts it; a page without its header says why. The converter, the print
// program and a host of the library take turns.
TEST_P(GeneratedPages, EveryLineStandsWholeOrIsSaid) {
  ControlFixture f;
  QImage picture(20, 20, QImage::Format_RGB32);
  picture.fill(Qt::darkGreen);
  ASSERT_TRUE(picture.save(QString::fromStdString(f.dir / "tall.png")));
  // KEX_FOOT_SEEDS="3 17" runs those seeds in place of the shard's.
  std::istringstream wanted(std::getenv("KEX_FOOT_SEEDS") ? std::getenv("KEX_FOOT_SEEDS") : "");
  std::vector<unsigned> seeds{std::istream_iterator<unsigned>(wanted), std::istream_iterator<unsigned>()};
  if (seeds.empty())
    for (unsigned seed = GetParam() * 4 + 1; seed <= GetParam() * 4 + 4; ++seed) seeds.push_back(seed);
  for (const unsigned seed : seeds) {
    const Generated g = Generate(seed);
    SCOPED_TRACE("seed " + std::to_string(seed) + ":\n" + g.text);
    const std::string report = f.Write("gen.kex", g.text);
    Window window(f, report);
    ASSERT_TRUE(window.loaded);
    const std::string program = kextest::kPrograms[seed % 3];
    const kextest::Printed p = kextest::PrintWith(f, program, report, f.dir / "gen.pdf");
    ASSERT_TRUE(p.ok) << program << ": " << p.run.err << p.run.out;
    const std::string said = p.run.err + p.run.out;
    const std::set<std::string> cut = CutLines(said);
    std::set<std::string> named(cut);
    for (int n = 1; n <= g.lines; ++n) {
      char name[8];
      std::snprintf(name, sizeof name, "ZL%03d", n);
      named.insert(name);
    }
    ExpectWholeOnTheSamePages(window, f.dir / "gen.pdf", "ZL", cut, false);
    const std::map<std::string, std::vector<int>> printed = kextest::PagesOfLines(f.dir / "gen.pdf", "ZL");
    for (int n = 1; n <= g.lines; ++n) {
      char name[8];
      std::snprintf(name, sizeof name, "ZL%03d", n);
      if (!cut.count(name)) EXPECT_TRUE(printed.count(name)) << program << ": " << name << " is not printed" << said;
    }
    // A page without the header the report gives it says it was left out.
    const auto heads = kextest::PagesOfLines(f.dir / "gen.pdf", "ZHEAD");
    if (heads.count("ZHEAD")) {
      const std::set<int> headed(heads.at("ZHEAD").begin(), heads.at("ZHEAD").end());
      if (headed.size() < static_cast<size_t>(window.Pages()))
        EXPECT_NE(said.find("left out there"), std::string::npos) << program << ": " << said;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, GeneratedPages, testing::Range(0u, 3u));

}  // namespace
