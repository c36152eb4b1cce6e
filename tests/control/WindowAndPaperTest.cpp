// The window and the paper lay a report out alike: generated reports with
// headers and footers among their lines, sections, page breaks, blocks kept
// together, spacing changes, blank and long lines have the same pages, each
// beginning and ending with the same line, in the window's load, in the
// control's print job and in the PDF it prints.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <regex>
#include <sstream>

#include "control/PrintFixture.h"
#include "control/PrintJob.h"
#include "tools/SnapSession.h"

namespace {

using kextest::PrintFixture;

// The name a body line carries: "L12", "A01".
std::string BodyName(const std::string& text) {
  static const std::regex name("(^|[^A-Za-z0-9])([AB][0-9][0-9]|L[0-9]+)");
  std::smatch m;
  return std::regex_search(text, m, name) ? m[2].str() : std::string();
}

struct Page {
  std::string first, last;
  bool operator==(const Page&) const = default;
};
using Layout = std::vector<Page>;

std::string Describe(const Layout& layout) {
  std::string out = std::to_string(layout.size()) + " pages:";
  for (const Page& p : layout) out += " [" + p.first + ".." + p.last + "]";
  return out;
}

// The first and last named line of each page as pagination laid it out:
// the page's own lines, header and footer blocks among them left out.
Layout LaidOut(kex::ReportSession& s) {
  Layout layout;
  for (int32_t p = 1; p <= s.PageCount(); ++p) {
    Page page;
    bool inBlock = false;
    for (int32_t r = s.Pages.PageStartIndex[p] + 1; r <= s.Pages.PageEndRecord[p]; ++r) {
      const std::string line = kex::Upper(s.Store.ReadLine(r));
      if (line == "[FOOTER]" || line == "[HEADER]") inBlock = true;
      if (line == "[DATA]") inBlock = false;
      const std::string name = inBlock ? std::string() : BodyName(line);
      if (name.empty()) continue;
      if (page.first.empty()) page.first = name;
      page.last = name;
    }
    layout.push_back(page);
  }
  return layout;
}

// The same read from the PDF: the named words of each page, top to bottom.
Layout Printed(const std::string& pdf) {
  Layout layout(static_cast<size_t>(std::max(kextest::PdfPages(pdf), 0)));
  std::vector<std::pair<double, std::string>> words;
  std::vector<kextest::PdfWord> all = kextest::PdfWords(pdf);
  for (size_t i = 0; i <= all.size(); ++i) {
    const bool pageEnds = i == all.size() || (i > 0 && all[i].page != all[i - 1].page);
    if (pageEnds && !words.empty()) {
      std::stable_sort(words.begin(), words.end(), [](auto& a, auto& b) { return a.first < b.first; });
      Page& page = layout.at(static_cast<size_t>(all[i - 1].page - 1));
      page = {words.front().second, words.back().second};
      words.clear();
    }
    if (i == all.size()) break;
    const std::string name = BodyName(all[i].text);
    if (!name.empty()) words.emplace_back(all[i].y, name);
  }
  return layout;
}

// A report made from `seed`: settings, a header and footer, then lines
// among which headers, footers, sections, page breaks, blocks kept together,
// spacing changes, blank and long lines fall at random.
std::string Generated(unsigned seed) {
  std::mt19937 rng(seed);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  std::ostringstream r;
  r << "MAXY=" << pick(15, 50) * 100 << "\n";
  if (pick(0, 2) > 0) r << "SPACING=" << pick(3, 6) * 50 << "\n";
  if (pick(0, 3) == 0) r << "COMMON=Common{\\N}\n";
  r << "[HEADER]\n";
  for (int i = pick(0, 2); i > 0; --i) r << "Head{\\N}\n";
  if (pick(0, 1)) {
    r << "[FOOTER]\n";
    for (int i = pick(1, 3); i > 0; --i) r << "Foot{\\N}\n";
  }
  r << "[DATA]\n";
  const int lines = pick(30, 160);
  for (int n = 1; n <= lines; ++n) {
    const std::string name = "L" + std::to_string(n);
    switch (pick(0, 39)) {
      case 0: r << "\n"; break;
      case 1: r << "    \n"; break;
      case 2: r << name << " " << std::string(static_cast<size_t>(pick(500, 900)), 'x') << "{\\N}\n"; break;
      case 3: r << name << "{\\NP}\n"; break;
      case 4: r << "{SPACING=" << pick(2, 8) * 50 << "}" << name << "{\\N}\n"; break;
      case 5: r << ":Section" << n << "\n"; break;
      case 6: r << "{SUBSECTIONHEIGHT=" << pick(4, 20) * 100 << "}" << name << "{\\N}\n"; break;
      case 7:
        r << "[FOOTER]\n";
        for (int i = pick(1, 4); i > 0; --i) r << "Note{\\N}\n";
        r << "[DATA]\n";
        break;
      case 8:
        r << "[HEADER]\nTitle{\\N}\n";
        if (pick(0, 1)) r << "[FOOTER]\nNote{\\N}\n";
        r << "[DATA]\n";
        break;
      case 9: r << name << "{\\N}\n{\\N}\n"; break;
      default: r << name << "{\\N}\n"; break;
    }
  }
  if (pick(0, 3) == 0) r << "{\\NP}\n\n";
  return r.str();
}

// The report the window and the paper broke apart: a footer block after the
// first lines neither ends the page nor takes room on it.
std::string FooterAmongTheLines() {
  std::string r = "MAXY=3000\n[HEADER]\n[DATA]\nA01{\\N}\nA02{\\N}\nA03{\\N}\n[FOOTER]\nFoot{\\N}\nNote{\\N}\n[DATA]\n";
  for (int i = 1; i <= 20; ++i) r += "{200}B" + std::string(i < 10 ? "0" : "") + std::to_string(i) + "{\\N}\n";
  return r;
}

struct Sides {
  Layout window, job, pdf;
};

// The window's pages and the print job's; with `wholePdf` every page is
// printed and read back too, else page 1 alone is printed.
Sides BothSides(PrintFixture& f, const std::string& report, const std::string& name, bool wholePdf = true) {
  const std::string path = f.Write(name, report);
  Sides sides;
  {
    kextest::SnapSession window(f.programFolder);
    EXPECT_EQ(window.Load(path), kex::ActivationOutcome::Loaded) << name;
    sides.window = LaidOut(window.session);
  }
  f.kex->ViewerArguments = "#EXPERTMODE|" + path + "|Office Printer|" + (wholePdf ? "" : "1") + "|1|0|1|1||100||1";
  EXPECT_EQ(f.Print(path), kex::kResponseDone) << name << ": " << f.kex->LastError();
  sides.job = LaidOut(f.process->Job());
  if (wholePdf) sides.pdf = Printed(f.pdf);
  return sides;
}

TEST(WindowAndPaper, GeneratedReportsHaveTheSamePages) {
  PrintFixture f;
  for (unsigned seed = 1; seed <= 50; ++seed) {
    const std::string report = Generated(seed);
    // Reading every page back from the PDF takes long: one report in five.
    const bool wholePdf = seed % 5 == 0;
    const Sides sides = BothSides(f, report, "gen" + std::to_string(seed) + ".kex", wholePdf);
    EXPECT_EQ(Describe(sides.job), Describe(sides.window)) << "seed " << seed << "\n" << report;
    if (wholePdf) EXPECT_EQ(Describe(sides.pdf), Describe(sides.window)) << "seed " << seed << "\n" << report;
  }
}

TEST(WindowAndPaper, AFooterBlockAmongTheLinesTakesNoRoom) {
  PrintFixture f;
  const Sides sides = BothSides(f, FooterAmongTheLines(), "footer.kex");
  const Layout expected = {{"A01", "B13"}, {"B14", "B20"}};
  EXPECT_EQ(Describe(sides.window), Describe(expected));
  EXPECT_EQ(Describe(sides.job), Describe(expected));
  EXPECT_EQ(Describe(sides.pdf), Describe(expected));
  // The new footer belongs to the pages laid out under it.
  const std::vector<std::string> pages = kextest::PdfPageTexts(f.pdf);
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[0].find("Foot"), std::string::npos);
  EXPECT_NE(pages[1].find("Foot"), std::string::npos);
}

TEST(WindowAndPaper, TheConverterPrintsThePagesTheWindowShows) {
  PrintFixture f;
  for (unsigned seed : {3u, 17u, 29u}) {
    const std::string report = f.Write("conv" + std::to_string(seed) + ".kex", Generated(seed));
    kextest::SnapSession window(f.programFolder);
    ASSERT_EQ(window.Load(report), kex::ActivationOutcome::Loaded);
    const std::string pdf = f.dir / ("conv" + std::to_string(seed) + ".pdf");
    const std::string command = "cd '" + f.dir.path() + "' && env TEMP='" + f.dir / "temp" + "' PROGRAMDATA='" +
                                f.dir / "data" + "' QT_QPA_PLATFORM=offscreen '" + std::string(KEX_PROGRAM_DIR) +
                                "/kex2pdf' '" + report + "' '" + pdf + "' 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << seed;
    EXPECT_EQ(kextest::PdfPages(pdf), window.session.PageCount()) << "seed " << seed;
    EXPECT_EQ(Describe(Printed(pdf)), Describe(LaidOut(window.session))) << "seed " << seed;
  }
}

}  // namespace
