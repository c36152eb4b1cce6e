// The window and the paper lay a report out alike: generated reports with
// headers and footers among their lines, sections, page breaks, blocks kept
// together, spacing changes, blank and long lines have the same pages, each
// beginning and ending with the same line, in the window's load, in the
// control's print job and in the PDF it prints.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <random>
#include <regex>
#include <sstream>

#include <QString>

#include "control/PrintFixture.h"
#include "support/PropertySeeds.h"
#include "control/PrintJob.h"
#include "platform/CodePage.h"
#include "platform/RecordingSurface.h"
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


// A text run as it stands on a page: where its cell begins (points from
// the page's top-left corner), its size and its text read in its code page.
struct TextRun {
  int page = 0;
  double x = 0, y = 0, size = 0;
  std::string text;  // UTF-8
};

std::string Describe(const TextRun& r) {
  std::ostringstream out;
  out << "p" << r.page << " \"" << r.text << "\" at " << r.x << "," << r.y << " size " << r.size;
  return out.str();
}

// The runs the window draws on page `page`, as words: a run with blanks in
// it gives each word, the place of the first only.
std::vector<TextRun> WindowRuns(kextest::SnapSession& window, kex::RecordingSurface& surface, int32_t page) {
  surface.calls.clear();
  window.session.Interp.Pages.CurrentPage = page;
  kex::DrawCurrentPage(window.session, 0);
  std::vector<TextRun> runs;
  for (const kex::SurfaceCall& c : surface.calls) {
    if (c.kind != kex::SurfaceCallKind::Print) continue;
    const std::string text =
        kex::EncodeUtf8(kex::DecodeCodePage(c.text, kex::CodePageOfCharset(c.state.Font.charset)));
    std::istringstream words(text);
    std::string word;
    bool first = true;
    while (words >> word) {
      runs.push_back({page, first ? c.state.CurrentX / 20 : -1, c.state.CurrentY / 20, c.state.Font.size, word});
      first = false;
    }
  }
  return runs;
}

// Every word of the PDF with its box. The reader parts a right-to-left
// word letter by letter, and stacked marks from their letter, each piece
// beginning where another ends, about the same middle: such pieces are one
// word.
std::vector<TextRun> PrintedRuns(const std::string& pdf) {
  std::vector<TextRun> runs;
  std::vector<kextest::PdfWord> ends;  // the last piece of each run
  for (const kextest::PdfWord& w : kextest::PdfWords(pdf)) {
    const auto piece = std::find_if(ends.begin(), ends.end(), [&](const kextest::PdfWord& end) {
      return end.page == w.page && std::abs(w.x - end.right) < 0.5 && std::abs(w.y + w.bottom - end.y - end.bottom) < 2;
    });
    if (piece != ends.end()) {
      runs[static_cast<size_t>(piece - ends.begin())].text += w.text;
      *piece = w;
      continue;
    }
    // The box of a word is its font's height: 1.117 of the size for the face drawn.
    runs.push_back({w.page, w.x, w.y, (w.bottom - w.y) / 1.117, w.text});
    ends.push_back(w);
  }
  return runs;
}

// Whether an installed face has `c`: one none has is drawn as a box alike on
// screen and on paper, and the PDF reader reads nothing there.
bool SomeFaceHas(char32_t c) {
  static std::map<char32_t, bool> known;
  const auto [at, fresh] = known.try_emplace(c, true);
  if (fresh) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%x", static_cast<unsigned>(c));
    at->second = !kextest::RunCommand("fc-list ':charset=" + std::string(hex) + "' family").empty();
  }
  return at->second;
}

// A word as the PDF reader can give it back: the ASCII characters in their
// order, the others as a set, for the reader gives them in the order they
// stand (right to left, marks as the face stacks them), and none it cannot
// read.
std::u32string Readable(const std::string& text) {
  std::u32string ascii, others;
  for (const char32_t c : QString::fromStdString(text).toStdU32String())
    if (c < 0x80) ascii += c;
    else if (SomeFaceHas(c)) others += c;
  std::sort(others.begin(), others.end());
  return ascii + others;
}

// Top to bottom, then left to right, as words of one line may stand.
void SortRuns(std::vector<TextRun>& runs) {
  std::stable_sort(runs.begin(), runs.end(), [](const TextRun& a, const TextRun& b) {
    if (a.page != b.page) return a.page < b.page;
    if (std::abs(a.y - b.y) > 0.5) return a.y < b.y;
    return false;
  });
}

// The first difference between the window's runs and the paper's; "" when
// every run stands on the same page, in the same place, at the same size,
// with the same text, read from a PDF as far as its reader can.
std::string FirstDifference(std::vector<TextRun> window, std::vector<TextRun> paper, bool fromPdf) {
  SortRuns(window);
  SortRuns(paper);
  for (size_t i = 0; i < std::max(window.size(), paper.size()); ++i) {
    if (i >= window.size()) return "paper only: " + Describe(paper[i]);
    if (i >= paper.size()) return "window only: " + Describe(window[i]);
    const TextRun& w = window[i];
    const TextRun& p = paper[i];
    const bool sameText = fromPdf ? Readable(w.text) == Readable(p.text) : w.text == p.text;
    const bool same = w.page == p.page && sameText && std::abs(w.y - p.y) <= 1 &&
                      (w.x < 0 || std::abs(w.x - p.x) <= 1) && std::abs(w.size - p.size) <= 0.04 * w.size + 0.3;
    if (!same) return "window " + Describe(w) + ", paper " + Describe(p);
  }
  return {};
}

// A report made from `seed` that changes what carries from line to line
// and page to page: sizes, character sets and spacings set in the body, in
// inner headers and footers and before page breaks, bracketed lines, lines
// continued in a second record, includes and a conversion table. Its runs
// are single words placed at the start of their lines, so the metrics of
// the surface drawn on do not move them. The includes are written into
// `folder`.
std::string GeneratedWithState(unsigned seed, const std::string& folder) {
  std::mt19937 rng(seed);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  // The same bytes in every code page: letters of its upper half, or two
  // whole characters of a two-byte set.
  const std::string letters = "\xC1\xC2\xC4\xC5";
  // The platform's character sets, and now and then any number they may be.
  auto charset = [&] {
    static const int sets[] = {0, 1, 2, 77, 128, 129, 130, 134, 136, 161, 162, 163, 177, 178, 186, 204, 222, 238, 255};
    return pick(0, 7) == 0 ? pick(0, 255) : sets[pick(0, static_cast<int>(std::size(sets)) - 1)];
  };
  auto state = [&] {
    std::string block;
    switch (pick(0, 5)) {
      case 0: block = "{S=" + std::to_string(pick(6, 16)) + "}"; break;
      case 1: block = "{CS=" + std::to_string(charset()) + "}"; break;
      case 2: block = "{SPACING=" + std::to_string(pick(3, 9) * 50) + "}"; break;
      case 3: block = "{S=" + std::to_string(pick(6, 16)) + ";CS=" + std::to_string(charset()) + "}"; break;
      case 4: block = "{B=Y}"; break;
      default: break;
    }
    return block;
  };
  std::ostringstream r;
  r << "MAXY=" << pick(20, 60) * 100 << "\n";
  if (pick(0, 2) > 0) r << "SPACING=" << pick(3, 6) * 50 << "\n";
  if (pick(0, 3) == 0) r << "COMMON=" << state() << "Common{\\N}\n";
  // Turns "q" into "k": an include named with a "q" is found only when
  // the copy is converted after its includes are read.
  const bool converted = pick(0, 2) == 0;
  if (converted) r << "CONVERSION=" << folder << "/qk.cnv\n";
  r << "[HEADER]\n";
  for (int i = pick(0, 2); i > 0; --i) r << state() << "Head" << letters << "{\\N}\n";
  if (pick(0, 1)) {
    r << "[FOOTER]\n";
    for (int i = pick(1, 3); i > 0; --i) r << state() << "Foot" << letters << "{\\N}\n";
  }
  r << "[DATA]\n";
  const int lines = pick(30, 140);
  int includes = 0;
  for (int n = 1; n <= lines; ++n) {
    const std::string name = "L" + std::to_string(n) + (n % 3 == 0 ? letters : std::string("q"));
    switch (pick(0, 29)) {
      case 0: r << "\n"; break;
      case 1: r << "[NOTE" << n << "]\n"; break;
      case 2: r << name << "{\\NP}\n"; break;
      case 3: r << "{SPACING=" << pick(4, 18) * 50 << "}{\\NP}\n"; break;
      case 4: r << state() << "{\\NP}\n"; break;
      case 5: r << ":Section" << n << "\n"; break;
      case 6:
        // Continued in a second record, the size set there.
        r << name << std::string(static_cast<size_t>(pick(500, 700)), ' ') << state() << "{\\N}\n";
        break;
      case 7:
        r << "[FOOTER]\n";
        for (int i = pick(1, 3); i > 0; --i) r << state() << "Note" << letters << "{\\N}\n";
        r << "[DATA]\n";
        break;
      case 8:
        r << "[HEADER]\n" << state() << "Title" << letters << "{\\N}\n";
        if (pick(0, 1)) r << "[FOOTER]\n" << state() << "Bottom{\\N}\n";
        r << "[DATA]\n";
        break;
      case 9: {
        const std::string file = "inc_q" + std::to_string(++includes) + ".txt";
        std::string text;
        for (int i = pick(1, 4); i > 0; --i) text += state() + "I" + std::to_string(n) + "q" + std::to_string(i) + "{\\N}\n";
        kextest::WriteFile(folder + "/" + file, text);
        r << "{COPY=" << file << "}\n";
        break;
      }
      case 10: case 11: case 12: case 13: r << state() << name << "{\\N}\n"; break;
      default: r << name << "{\\N}\n"; break;
    }
  }
  if (pick(0, 3) == 0) r << "{\\NP}\n\n";
  return r.str();
}

// The window draws every page of generated reports as the paper prints it:
// each text run on the same page, in the same place, at the same size and
// in the same code page; and each page drawn after any other is the page
// drawn in order. Shards of the seeds run as tests of their own.
class WindowAndPaperRuns : public testing::TestWithParam<unsigned> {};

// 300 seeds in 6 shards; make test runs the first 30 of each shard's block.
constexpr kextest::SeedPlan kRunSeeds{6, 50, 30};

TEST_P(WindowAndPaperRuns, EveryRunStandsAlikeOnScreenAndOnPaper) {
  PrintFixture f;
  kextest::WriteFile(f.dir / "qk.cnv", "113=107\r\n");  // q to k
  int alike = 0;
  // For people: KEX_RUN_SEEDS=FIRST[,COUNT] runs those seeds alone, in the first shard.
  const std::vector<unsigned> seeds = kextest::ShardSeedsOr("KEX_RUN_SEEDS", kRunSeeds, GetParam());
  for (unsigned seed : seeds) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const std::string path = f.Write("runs.kex", GeneratedWithState(seed, f.dir.path()));
    std::vector<TextRun> window;
    int32_t pages = 0;
    {
      kextest::SnapSession snap(f.programFolder);
      ASSERT_EQ(snap.Load(path), kex::ActivationOutcome::Loaded);
      kex::RecordingSurface surface;
      kex::Surface* shown = snap.session.Interp.Page;
      snap.session.Interp.Page = &surface;
      pages = snap.session.PageCount();
      std::vector<std::vector<TextRun>> inOrder;
      for (int32_t p = 1; p <= pages; ++p) {
        inOrder.push_back(WindowRuns(snap, surface, p));
        window.insert(window.end(), inOrder.back().begin(), inOrder.back().end());
      }
      std::vector<int32_t> order;
      for (int32_t p = 1; p <= pages; ++p) order.push_back(p);
      std::shuffle(order.begin(), order.end(), std::mt19937(seed));
      for (int32_t p : order) {
        const std::vector<TextRun> again = WindowRuns(snap, surface, p);
        EXPECT_EQ(FirstDifference(again, inOrder[static_cast<size_t>(p - 1)], false), "") << "page " << p << " shuffled";
      }
      snap.session.Interp.Page = shown;
    }
    f.kex->ViewerArguments = "#EXPERTMODE|" + path + "|Office Printer||1|0|1|1||100||1";
    ASSERT_EQ(f.Print(path), kex::kResponseDone) << f.kex->LastError();
    EXPECT_EQ(kextest::PdfPages(f.pdf), pages);
    const std::string difference = FirstDifference(window, PrintedRuns(f.pdf), true);
    EXPECT_EQ(difference, "") << kextest::ReadFile(path);
    if (difference.empty()) ++alike;
  }
  std::printf("%d of %zu generated reports alike on screen and on paper\n", alike, seeds.size());
}

INSTANTIATE_TEST_SUITE_P(Shards, WindowAndPaperRuns, testing::Range(0u, kRunSeeds.shards));

// Two-byte text ending in a lead byte moves at the block after it, in the
// footer, which is measured before the page chooses its character set and
// drawn after, as in the body; the converter prints every line where the
// window draws it.
TEST(WindowAndPaper, TwoByteTextEndingInALeadByteMovesAtTheBlockAfterIt) {
  PrintFixture f;
  const std::string report = f.Write("gbk.kex",
                                     "MAXY=3000\r\nSPACING=300\r\n[HEADER]\r\n[FOOTER]\r\nF1\xe3{\\N}\r\nF2\xb0{\\N}\r\n"
                                     "[DATA]\r\n{CS=134}A1\xe3{\\N}\r\nA2\xb0{SPACING=600}{\\N}\r\nA3{\\N}\r\n");
  std::vector<TextRun> window;
  {
    kextest::SnapSession snap(f.programFolder);
    ASSERT_EQ(snap.Load(report), kex::ActivationOutcome::Loaded);
    ASSERT_EQ(snap.session.PageCount(), 1);
    kex::RecordingSurface surface;
    kex::Surface* shown = snap.session.Interp.Page;
    snap.session.Interp.Page = &surface;
    window = WindowRuns(snap, surface, 1);
    snap.session.Interp.Page = shown;
  }
  // Each line where the lines before it moved it, the footer's last line
  // ending at the foot of the data area: points from the first line.
  const std::vector<std::pair<std::string, double>> expected = {
      {"A1", 0}, {"A2", 15}, {"A3", 45}, {"F1", 120}, {"F2", 135}};
  ASSERT_FALSE(window.empty());
  SortRuns(window);
  std::vector<std::pair<std::string, double>> drawn;
  for (const TextRun& r : window) drawn.emplace_back(r.text.substr(0, 2), r.y - window.front().y);
  EXPECT_EQ(drawn, expected);

  const std::string pdf = f.dir / "gbk.pdf";
  const std::string command = "cd '" + f.dir.path() + "' && env TEMP='" + f.dir / "temp" + "' PROGRAMDATA='" +
                              f.dir / "data" + "' QT_QPA_PLATFORM=offscreen '" + std::string(KEX_PROGRAM_DIR) +
                              "/kex2pdf' '" + report + "' '" + pdf + "' 2>/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(FirstDifference(window, PrintedRuns(pdf), true), "");
}

}  // namespace
