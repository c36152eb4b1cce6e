// Pagination's shortcuts (pages taken from alike ones, looks and measures
// kept from the page before, look-ups in the line store going on from the
// nearest line known, runs of lines read straight from the text) lay a
// report out exactly as the plain walk does (KEX_PLAIN_PAGING): the same
// pages, each beginning at the same record in the same state, drawn alike
// by kexsnap and printed alike by kex2pdf, far pages and pages after long
// runs of alike ones included.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/ProgramRun.h"
#include "support/PropertySeeds.h"
#include "support/TestSupport.h"

namespace {

using kextest::Draw;

// Text of the two-byte sets (both bytes above 0x80, as each writes its
// letters), and of one-byte sets above 0x80.
std::string Letters(int charset) {
  switch (charset) {
    case 128: return "\x82\xa0\x82\xa2\x82\xa4";
    case 129: return "\xb0\xa1\xb0\xa2";
    case 134: return "\xc4\xe3\xba\xc3";
    case 136: return "\xa4\x40\xa4\x41";
    default: return "\xc1\xe2\xe3";
  }
}

// A report drawn from all that changes how pages are laid out and what each
// begins with, its included files written into `dir`; `shape` names what
// was drawn, for the failure's message.
std::string GeneratedReport(unsigned seed, const std::string& dir, std::string& shape) {
  Draw d{std::mt19937(seed)};
  std::ostringstream named;
  const bool huge = d.OneIn(12);
  // Pages of a few lines make thousands of pages where look-up caches roll over.
  const int lines = huge ? d.Pick(6000, 12000) : d.Pick(40, 900);
  named << "lines=" << lines;
  std::string r;
  if (d.OneIn(2)) r += "MAXY=" + std::to_string(d.OneOf({600, 1500, 3000, 6000, 12000, d.Pick(300, 16000)})) + "\r\n";
  if (d.OneIn(3)) r += "PAGELENGTH=" + std::to_string(d.Pick(2000, 17000)) + "\r\n";
  if (d.OneIn(3)) r += "PAGEWIDTH=" + std::to_string(d.Pick(3000, 16000)) + "\r\n";
  if (d.OneIn(3)) r += "LM=" + std::to_string(d.Pick(0, 1500)) + "\r\nTM=" + std::to_string(d.Pick(0, 1500)) + "\r\n";
  if (d.OneIn(2)) r += "SPACING=" + std::to_string(d.OneOf({100, 200, 240, 400, d.Pick(1, 900)})) + "\r\n";
  if (d.OneIn(3)) r += "COMMON={S=" + std::to_string(d.Pick(6, 20)) + "}Common @@pag{\\N}\r\n";
  r += "$COLX=" + std::to_string(d.Pick(0, 6000)) + "\r\n";
  const std::vector<int> sets = [&] {
    std::vector<int> s{0};
    for (int k = d.Pick(0, 3); k > 0; --k) s.push_back(d.OneOf({161, 204, 238, 177, 128, 129, 134, 136}));
    return s;
  }();
  // Lines that only set what they set whatever came before, and pages
  // whose last line sets all of it: pages there are taken from alike ones.
  const bool regular = d.OneIn(2);
  named << " regular=" << regular;
  auto font = [&]() -> std::string {
    switch (d.Pick(0, 9)) {
      case 0: return "{F=" + std::string(d.OneOf({"courier", "arial", "verdana", "times new roman"})) + "}";
      case 1: return "{S=" + std::to_string(d.OneOf({6, 8, 9, 12, 14, 24, 40, d.Pick(1, 72)})) + "}";
      case 2: return "{B=" + std::to_string(d.Pick(0, 1)) + ";I=" + std::to_string(d.Pick(0, 1)) + "}";
      case 3: return "{U=" + std::string(d.OneOf({"Y", "N"})) + ";ST=" + std::string(d.OneOf({"Y", "N"})) + "}";
      case 4: return "{C=" + std::to_string(d.Pick(0, 15)) + "}";
      case 5: return "{C=" + std::to_string(d.Pick(0, 255)) + "," + std::to_string(d.Pick(0, 255)) + ",0}";
      case 6: return "{CS=" + std::to_string(sets[static_cast<size_t>(d.Pick(0, static_cast<int>(sets.size()) - 1))]) + "}";
      case 7: return "{SPACING=" + std::to_string(d.OneOf({150, 200, 300, d.Pick(1, 2000)})) + "}";
      case 8:
        if (regular) return d.OneOf({"{NOPRINT}", "{PRINT}", "{BAR}", "{NOBAR}"});
        return d.OneOf({"{NOPRINT}", "{PRINT}", "{BAR}", "{NOBAR}", "{LINK=KEXCMDNOTHING}", "{NOLINK}"});
      default: return "";
    }
  };
  auto text = [&](int charset) -> std::string {
    switch (d.Pick(0, 6)) {
      case 0: return Letters(charset);
      case 1: return "Page @@pag of @@ofpag";
      case 2: return "@@page";
      case 3: return "{$COLX}col";
      case 4: return std::string(static_cast<size_t>(d.Pick(120, 900)), 'w');
      default: return "Row " + std::to_string(d.Pick(0, 99999));
    }
  };
  // Now and then an element placed by its own place anywhere from above
  // the page to past its foot: a frame, a rule, a box, a circle.
  auto placed = [&]() -> std::string {
    if (!d.OneIn(8)) return "";
    const std::string y = std::to_string(d.Pick(-20, 200) * 100);
    switch (d.Pick(0, 3)) {
      case 0: return "{BOX=100," + y + "," + std::to_string(d.Pick(10, 60) * 100) + "," + std::to_string(d.Pick(1, 160) * 100) + "}";
      case 1: return "{XYLINE=" + std::to_string(d.Pick(1, 60) * 100) + "," + y + ",3000," + std::to_string(d.Pick(-20, 200) * 100) + "}";
      case 2: return "{C=3;BOXF=2000," + y + ",500," + std::to_string(d.Pick(1, 40) * 100) + ";C=0}";
      default: return "{CIRCLE=3000," + y + "," + std::to_string(d.Pick(1, 40) * 50) + "}";
    }
  };
  auto block = [&](const char* name) {
    std::string b = std::string(name) + "\r\n";
    for (int k = d.Pick(1, 3); k > 0; --k) b += font() + font() + "{100}" + text(0) + placed() + "{\\N}\r\n";
    return b;
  };
  const bool header = d.OneIn(5) == false, footer = d.OneIn(2);
  r += header ? block("[HEADER]") : "[HEADER]\r\n";
  if (footer) r += block("[FOOTER]");
  r += "[DATA]\r\n";
  named << " header=" << header << " footer=" << footer;

  // One page's lines as a template: runs of it make pages alike; a run
  // may end on a page that differs from them in its last byte alone.
  const int pageLines = d.OneOf({1, 2, 3, 5, 10, 30, d.Pick(1, 80)});
  const int headerEvery = d.OneOf({0, 0, 1, 1, 3, d.Pick(1, 40)});
  const int sectionEvery = d.OneOf({0, 0, 1, 7, d.Pick(1, 200)});
  const int charset = sets.back();
  auto pageOf = [&](bool varied) {
    std::vector<std::string> page;
    for (int k = 0; k < pageLines; ++k) {
      std::string l;
      if (varied || d.OneIn(3)) l += font();
      if (d.OneIn(6)) l += "{CS=" + std::to_string(charset) + "}";
      l += "{" + std::to_string(d.OneOf({100, 2000, 5000})) + "}" + text(charset) + placed();
      if (d.OneIn(15)) l += "{POSTSHOW=KEXCMD" + std::to_string(d.Pick(1, 300)) + "}";
      if (k + 1 == pageLines && regular)
        l = "{F=" + std::string(d.OneOf({"courier", "arial"})) + ";S=" + std::to_string(d.OneOf({8, 12})) +
            ";CS=" + std::to_string(charset) + ";" + d.OneOf({"PRINT", "NOPRINT"}) + ";NOBAR}" + l;
      if (d.OneIn(25) && !regular) l += "{S=12;";  // a block left open into the next line
      else if (d.OneIn(25) && !regular) l = "";
      else l += d.OneIn(8) ? "" : "{\\N}";
      page.push_back(l);
    }
    return page;
  };
  const std::vector<std::string> alike = pageOf(d.OneIn(2));
  const bool breaks = d.OneIn(4) == false;
  const int includes = d.OneIn(4) ? d.Pick(1, 4) : 0;
  named << " pagelines=" << pageLines << " headers=" << headerEvery << " sections=" << sectionEvery
        << " breaks=" << breaks << " includes=" << includes << " sets=" << sets.size();
  std::string body;
  int written = 0, page = 0;
  while (written < lines) {
    ++page;
    // A run of alike pages, or one page of its own.
    const bool run = d.OneIn(3);
    const int count = run ? d.OneOf({2, 10, 50, d.Pick(1, 400)}) : 1;
    for (int k = 0; k < count && written < lines; ++k, ++page) {
      if (headerEvery > 0 && page % headerEvery == 0) body += block("[HEADER]") + "[DATA]\r\n";
      if (d.OneIn(80)) body += block("[FOOTER]") + "[DATA]\r\n";
      if (sectionEvery > 0 && page % sectionEvery == 0) body += ":Section " + std::to_string(page) + "\r\n";
      std::vector<std::string> lines_ = run ? alike : pageOf(true);
      // The last page of a run differs in the last letter of its text alone.
      if (run && k + 1 == count && d.OneIn(2)) {
        std::string& last = lines_.back();
        size_t at = std::string::npos;
        bool inBlock = false;
        for (size_t i = 0; i < last.size(); ++i) {
          if (last[i] == '{' || last[i] == '}') inBlock = last[i] == '{';
          else if (!inBlock && std::isalnum(static_cast<unsigned char>(last[i]))) at = i;
        }
        if (at != std::string::npos) last[at] = last[at] == 'Q' ? 'R' : 'Q';
      }
      for (const std::string& l : lines_) body += l + "\r\n";
      if (breaks && !(headerEvery > 0 && (page + 1) % headerEvery == 0)) body += "{\\NP}\r\n";
      if (d.OneIn(40)) body += "\r\n\r\n";
      written += pageLines;
    }
  }
  if (includes > 0) {
    // The body spread over included files, cut at line ends.
    std::vector<std::string> bodyLines;
    std::istringstream in(body);
    for (std::string l; std::getline(in, l);) bodyLines.push_back(l + "\n");
    const size_t per = bodyLines.size() / static_cast<size_t>(includes) + 1;
    for (int i = 0; i < includes; ++i) {
      std::string part;
      for (size_t k = static_cast<size_t>(i) * per; k < std::min(bodyLines.size(), (static_cast<size_t>(i) + 1) * per); ++k)
        part += bodyLines[k];
      const std::string name = dir + "/part" + std::to_string(i) + ".kex";
      kextest::WriteFile(name, part);
      r += "{COPY=" + name + "}\r\n";
    }
  } else {
    r += body;
  }
  shape = named.str();
  return r;
}

// The lines of a file.
std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

// The pages to look at: the first, the last, far ones drawn from the
// seed, and each page after a run of pages whose layout lines (records
// aside) are alike.
std::vector<int> SamplePages(const std::vector<std::string>& layout, int count, Draw& d) {
  std::set<int> pages{1, count};
  for (int k = 0; k < 3; ++k) pages.insert(d.Pick(1, count));
  auto tail = [](const std::string& l) { return l.substr(std::min(l.find(" header "), l.size())); };
  int run = 0;
  for (int p = 2; p <= count && static_cast<size_t>(p) < layout.size(); ++p) {
    if (tail(layout[static_cast<size_t>(p)]) == tail(layout[static_cast<size_t>(p - 1)])) {
      ++run;
    } else {
      if (run >= 3 && pages.size() < 12) pages.insert(p);
      run = 0;
    }
  }
  return {pages.begin(), pages.end()};
}

struct Laid {
  std::string layout, error;
  std::map<int, std::string> pictures;
  std::vector<std::string> printed;  // the text of each printed page
  std::string words;                 // each printed word with its box
  std::string said;                  // what kex2pdf told of the pages
  std::string refused;               // why kex2pdf printed nothing, its folder left out
};

const char* const kDrewNothing = "no line of the report draws anything on the pages asked for";

// The report laid out with the shortcuts or without, the pages drawn and printed.
Laid LayOut(const std::string& dir, const std::string& report, bool plain, const std::vector<int>& pages, bool print) {
  Laid laid;
  const std::string out = dir + (plain ? "/plain" : "/short");
  kextest::RunCommand("mkdir -p '" + out + "'");
  const std::map<std::string, std::optional<std::string>> env{
      {"KEX_PLAIN_PAGING", plain ? std::optional<std::string>("1") : std::nullopt},
      {"QT_QPA_PLATFORM", "offscreen"}};
  std::vector<std::string> args{"--layout", report, "1", out};
  for (int p : pages) args.push_back(std::to_string(p));
  const kextest::ProgramRun snap = kextest::RunProgram("kexsnap", args, env, dir, 1800);
  if (snap.exitCode != 0) {
    laid.error = "kexsnap: " + snap.err;
    return laid;
  }
  laid.layout = kextest::ReadFile(out + "/layout.txt");
  for (int p : pages) laid.pictures[p] = kextest::ReadFile(out + "/page-" + std::to_string(p) + ".png");
  if (print) {
    const kextest::ProgramRun pdf = kextest::RunProgram("kex2pdf", {report, out + "/r.pdf"}, env, dir, 1800);
    // A report whose pages all hide their text from paper is refused: the
    // other route must refuse it alike.
    if (pdf.exitCode == 1 && pdf.err.find(kDrewNothing) != std::string::npos) {
      laid.refused = pdf.err;
      for (size_t at; (at = laid.refused.find(out)) != std::string::npos;) laid.refused.replace(at, out.size(), "OUT");
      if (std::ifstream(out + "/r.pdf")) laid.error = "kex2pdf refused, yet wrote " + out + "/r.pdf";
      return laid;
    }
    if (pdf.exitCode != 0) {
      laid.error = "kex2pdf: " + pdf.err;
      return laid;
    }
    laid.said = pdf.err;
    std::string pages_ = kextest::RunCommand("pdftotext -layout '" + out + "/r.pdf' - 2>/dev/null");
    std::stringstream in(pages_);
    for (std::string page; std::getline(in, page, '\f');) laid.printed.push_back(page);
    const std::string boxes = kextest::RunCommand("pdftotext -bbox '" + out + "/r.pdf' - 2>/dev/null");
    laid.words = boxes.substr(std::min(boxes.find("<doc>"), boxes.size()));
  }
  return laid;
}

// The first line two layouts part at, or empty.
std::string FirstParting(const std::string& a, const std::string& b) {
  const std::vector<std::string> la = LinesOf(a), lb = LinesOf(b);
  for (size_t i = 0; i < std::max(la.size(), lb.size()); ++i) {
    const std::string x = i < la.size() ? la[i] : "(none)", y = i < lb.size() ? lb[i] : "(none)";
    if (x != y) return "with shortcuts:\n  " + x + "\nplain:\n  " + y;
  }
  return {};
}

// 800 seeds in 4 shards; make test runs the first two of each block, make
// fuzz sweeps them.
constexpr kextest::SeedPlan kShortcutSeeds{4, 200, 2};

class PagingShortcuts : public testing::TestWithParam<unsigned> {};

TEST_P(PagingShortcuts, LayTheReportOutAsThePlainWalkDoes) {
  for (unsigned seed : kextest::ShardSeedsOr("KEX_SHORTCUT_SEEDS", kShortcutSeeds, GetParam())) {
    kextest::TempDir dir;
    std::string shape;
    const std::string report = dir / "r.kex";
    kextest::WriteFile(report, GeneratedReport(seed, dir.path(), shape));
    // For people: KEX_SHORTCUT_KEEP=FOLDER keeps each seed's report and what was drawn of it.
    if (const char* keep = std::getenv("KEX_SHORTCUT_KEEP"))
      kextest::RunCommand("mkdir -p '" + std::string(keep) + "' && cp -r '" + dir.path() + "' '" + keep + "/" +
                          std::to_string(seed) + "'");
    SCOPED_TRACE("seed " + std::to_string(seed) + " (KEX_SHORTCUT_SEEDS=" + std::to_string(seed) + "): " + shape);
    // The layout alone first, to choose the pages looked at.
    const Laid first = LayOut(dir.path(), report, false, {}, false);
    ASSERT_TRUE(first.error.empty()) << first.error;
    const std::vector<std::string> layout = LinesOf(first.layout);
    ASSERT_FALSE(layout.empty());
    const int count = std::stoi(layout[0].substr(6));
    Draw d{std::mt19937(seed * 7919u)};
    const std::vector<int> pages = SamplePages(layout, count, d);
    // Printing every page costs most: make test prints short reports, a sweep longer ones.
    const bool print = count <= (std::getenv("KEX_SWEEP") ? 200 : 60);
    const Laid fast = LayOut(dir.path(), report, false, pages, print);
    const Laid plain = LayOut(dir.path(), report, true, pages, print);
    ASSERT_TRUE(fast.error.empty()) << fast.error;
    ASSERT_TRUE(plain.error.empty()) << plain.error;
    ASSERT_EQ(fast.layout, first.layout) << "laid out otherwise a second time";
    EXPECT_EQ(FirstParting(fast.layout, plain.layout), "");
    for (int p : pages) {
      EXPECT_FALSE(fast.pictures.at(p).empty()) << "page " << p;
      EXPECT_TRUE(fast.pictures.at(p) == plain.pictures.at(p)) << "page " << p << " of " << count << " drawn otherwise";
    }
    EXPECT_EQ(fast.refused, plain.refused);
    ASSERT_EQ(fast.printed.size(), plain.printed.size());
    for (size_t p = 0; p < fast.printed.size(); ++p)
      EXPECT_EQ(fast.printed[p], plain.printed[p]) << "printed page " << p + 1;
    // A lift too small to move a printed line of text still moves its words.
    EXPECT_EQ(fast.words, plain.words);
  }
}

INSTANTIATE_TEST_SUITE_P(Shards, PagingShortcuts, testing::Range(0u, kShortcutSeeds.shards));

namespace {

// The shortcuts' route and the plain walk laid the pages out alike, said
// alike what they could not show, and drew `pages` alike.
void ExpectLaidAlike(const Laid& fast, const Laid& plain, const std::vector<int>& pages) {
  EXPECT_EQ(FirstParting(fast.layout, plain.layout), "");
  EXPECT_EQ(fast.said, plain.said);
  for (int p : pages) EXPECT_TRUE(fast.pictures.at(p) == plain.pictures.at(p)) << "page " << p << " drawn otherwise";
}

}  // namespace

// A block left open over a line's end runs on into the next line up to its
// close: a size there is no size, and the pages go on in the size before
// it, so the footer that reaches past the foot is lifted.
TEST(PagingShortcutsCases, ABlockLeftOpenOverALinesEndSetsNoSizeTheBoundMayRead) {
  kextest::TempDir dir;
  const std::string report = dir / "r.kex";
  kextest::WriteFile(report,
                     "[FOOTER]\r\n{F=times new roman}{U=Y;ST=Y}{100}Row 18429{\\N}\r\n[DATA]\r\n"
                     "{B=0;I=0}{S=40}{100}Page @@pag of @@ofpag{\\N}\r\n{CS=161}{100}Row 29781{\\N|\r\n"
                     "{S=8}{CS=161}{5000}Row 61043{\\N}\r\n{\\NP}\r\n{CS=161}{100}Row 29781{\\N}\r\n[HEADER]\r\n");
  const Laid fast = LayOut(dir.path(), report, false, {1, 2}, true);
  const Laid plain = LayOut(dir.path(), report, true, {1, 2}, true);
  ASSERT_TRUE(fast.error.empty()) << fast.error;
  ASSERT_TRUE(plain.error.empty()) << plain.error;
  ExpectLaidAlike(fast, plain, {1, 2});
}

// Blocks drawn to be placed stand as the state their page begins in draws
// them, not by its size alone: times stands lower than arial at one size,
// and a page begun in NOPRINT prints no block, so a footer lifted for one
// page is lifted otherwise on the next.
TEST(PagingShortcutsCases, AFooterIsLiftedForTheStateItsPageBeginsIn) {
  const std::string blocks =
      "TM=1246\r\nSPACING=200\r\n[HEADER]\r\n{S=40}{100}@@page{\\N}\r\n[FOOTER]\r\n{100}col gy{\\N}\r\n"
      "{SPACING=300}{100}Page @@pag of @@ofpag{\\N}\r\n[DATA]\r\n{100}Row 1{\\N}\r\n";
  const struct {
    const char* name;
    std::string page2, page3;  // the lines that leave pages 2 and 3 their start
  } cases[] = {
      {"another face", "{F=times new roman;S=12}", "{F=arial;S=12}"},
      {"printing again", "{NOPRINT;F=times new roman;S=12}", "{PRINT}{F=times new roman;S=12}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    kextest::TempDir dir;
    const std::string report = dir / "r.kex";
    kextest::WriteFile(report, blocks + c.page2 + "{100}Row{\\N}\r\n{\\NP}\r\n{100}Row 2{\\N}\r\n" + c.page3 +
                                   "{100}Row{\\N}\r\n{\\NP}\r\n{100}Row 3{\\N}\r\n");
    const Laid fast = LayOut(dir.path(), report, false, {2, 3}, true);
    const Laid plain = LayOut(dir.path(), report, true, {2, 3}, true);
    ASSERT_TRUE(fast.error.empty()) << fast.error;
    ASSERT_TRUE(plain.error.empty()) << plain.error;
    ASSERT_EQ(LinesOf(plain.layout).size(), 4u) << plain.layout;
    ExpectLaidAlike(fast, plain, {2, 3});
    ASSERT_EQ(fast.printed.size(), plain.printed.size());
    for (size_t p = 0; p < fast.printed.size(); ++p)
      EXPECT_EQ(fast.printed[p], plain.printed[p]) << "printed page " << p + 1;
    // A lift too small to move a printed line of text still moves its words.
    EXPECT_EQ(fast.words, plain.words);
  }
}

// A footer whose ink lies wholly under the data area stands below it, yet
// the page's line still ends above the footer's first line: a line taller
// than that room is drawn over the footer, and named so, however the page
// was laid out.
TEST(PagingShortcutsCases, ALineOverAFooterStandingBelowTheDataAreaIsNamed) {
  kextest::TempDir dir;
  const std::string report = dir / "r.kex";
  kextest::WriteFile(report,
                     "MAXY=600\r\nSPACING=646\r\n[HEADER]\r\n[FOOTER]\r\n{S=8}{100}@@page{\\N}\r\n"
                     "{S=6}{100}Foot{\\N}\r\n[DATA]\r\n{100}Row{\\N}\r\n");
  const Laid fast = LayOut(dir.path(), report, false, {1}, true);
  const Laid plain = LayOut(dir.path(), report, true, {1}, true);
  ASSERT_TRUE(fast.error.empty()) << fast.error;
  ASSERT_TRUE(plain.error.empty()) << plain.error;
  ASSERT_NE(plain.layout.find("footer-place"), std::string::npos) << plain.layout;
  ASSERT_NE(plain.layout.find("note page 1 kind 4 parts 0 line '{100}Row{\\N}'"), std::string::npos) << plain.layout;
  ExpectLaidAlike(fast, plain, {1});
}

// A header whose first word hides the rest from paper leaves kex2pdf
// nothing to print on either route, pages taken from alike ones or not:
// both refuse it alike and write nothing.
TEST(PagingShortcutsCases, AReportHiddenFromPaperIsRefusedAlike) {
  kextest::TempDir dir;
  const std::string report = dir / "r.kex";
  std::string pages;
  for (int p = 1; p <= 4; ++p)
    pages += "{CS=238}{100}Row{\\N}\r\n{F=arial;S=8;CS=238;NOPRINT;NOBAR}{100}col{\\N}\r\n{\\NP}\r\n";
  kextest::WriteFile(report, "[HEADER]\r\n{NOPRINT}{100}Row 1{\\N}\r\n[DATA]\r\n" + pages);
  const Laid fast = LayOut(dir.path(), report, false, {1, 4}, true);
  const Laid plain = LayOut(dir.path(), report, true, {1, 4}, true);
  ASSERT_TRUE(fast.error.empty()) << fast.error;
  ASSERT_TRUE(plain.error.empty()) << plain.error;
  EXPECT_NE(plain.refused.find(report + ": " + kDrewNothing), std::string::npos) << plain.refused;
  EXPECT_EQ(fast.refused, plain.refused);
  ExpectLaidAlike(fast, plain, {1, 4});
}

// A footer block met among a page's lines draws nothing there, left out or
// not: a size it sets is no size for the lines after it, which go on in
// the size before it, and the one that so needs more room than the footer
// leaves it is said to be drawn over the footer.
TEST(PagingShortcutsCases, AFooterBlockAmongTheLinesSetsNoSizeForThem) {
  kextest::TempDir dir;
  const std::string report = dir / "r.kex";
  kextest::WriteFile(report,
                     "MAXY=600\r\n[HEADER]\r\n[DATA]\r\n{S=50}{100}Row 1{\\N}\r\n{\\NP}\r\n"
                     "[FOOTER]\r\n{S=8}{SPACING=2000}{100}Foot A{\\N}\r\n[DATA]\r\n{100}Row 2{\\N}\r\n{\\NP}\r\n"
                     "[FOOTER]\r\n{100}Foot B{\\N}\r\n[DATA]\r\n{100}Row 3{\\N}\r\n");
  const Laid fast = LayOut(dir.path(), report, false, {3}, true);
  const Laid plain = LayOut(dir.path(), report, true, {3}, true);
  ASSERT_TRUE(fast.error.empty()) << fast.error;
  ASSERT_TRUE(plain.error.empty()) << plain.error;
  ASSERT_NE(plain.said.find("Row 3{\\N}\": the line is taller than the room above the footer on page 3"), std::string::npos) << plain.said;
  ExpectLaidAlike(fast, plain, {3});
}

// Lines far above the footer are carried, not drawn, up to the first that
// may reach into it: that one and the lines after it are drawn in all that
// the lines and blocks above leave in force (a size, a face, styles), and
// stand, move to the next page or are said just as the plain walk draws
// the whole page.
TEST(PagingShortcutsCases, LinesNearTheFooterAreDrawnInWhatTheLinesAboveLeave) {
  const std::string footer =
      "[FOOTER]\r\n{S=8}{100}Page {S=12;B=1}@@pag{S=8;B=0} of @@ofpag{\\N}\r\n"
      "{F=times new roman;S=14;I=1}{100}Totals{S=6}{5000}on{\\N}\r\n[DATA]\r\n";
  auto rows = [](const std::string& first, int count) {
    std::string r = first;
    for (int i = 1; i <= count; ++i) r += "{100}Row " + std::to_string(i) + "{\\N}\r\n";
    return r;
  };
  std::string sizes, styles;
  for (int s : {24, 9, 30, 16, 40}) sizes += rows("{S=" + std::to_string(s) + "}{100}Sized{\\N}\r\n", 70);
  for (int k = 0; k < 4; ++k)
    styles += rows("{B=" + std::to_string(k % 2) + ";I=" + std::to_string(k / 2) + ";S=" + std::to_string(14 + 3 * k) +
                       ";F=" + (k % 2 ? "courier" : "times new roman") + "}{100}Styled{\\N}\r\n",
                   66);
  const struct {
    const char* name;
    std::string report;
  } cases[] = {
      {"a size set high on the page", "SPACING=200\r\n[HEADER]\r\n{S=10}{100}Head{\\N}\r\n" + footer + sizes},
      {"a face, size and styles", "SPACING=200\r\n[HEADER]\r\n{S=10}{100}Head{\\N}\r\n" + footer + styles},
      {"the header's size", "SPACING=200\r\n[HEADER]\r\n{S=26;F=times new roman}{100}Head{\\N}\r\n" + footer +
                                rows("", 300)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    kextest::TempDir dir;
    const std::string report = dir / "r.kex";
    kextest::WriteFile(report, c.report);
    const Laid fast = LayOut(dir.path(), report, false, {1, 2, 3}, true);
    const Laid plain = LayOut(dir.path(), report, true, {1, 2, 3}, true);
    ASSERT_TRUE(fast.error.empty()) << fast.error;
    ASSERT_TRUE(plain.error.empty()) << plain.error;
    ExpectLaidAlike(fast, plain, {1, 2, 3});
    EXPECT_EQ(fast.words, plain.words);
  }
}

// A footer line of two-byte text ending in a lead byte moves at the block
// after it, measured at the page's start in one character set and drawn at
// its end in another: the footer stands where its measure put it, nothing
// reaches past the foot to be lifted.
TEST(PagingShortcutsCases, AFooterInATwoByteSetStandsWhereItIsMeasured) {
  kextest::TempDir dir;
  const std::string report = dir / "r.kex";
  kextest::WriteFile(report,
                     "PAGELENGTH=16322\r\nTM=446\r\nSPACING=100\r\n[HEADER]\r\n{S=14}{100}x{\\N}\r\n[FOOTER]\r\n"
                     "{B=0;I=1}{100}Page @@pag of @@ofpag{\\N}\r\n{SPACING=300}{100}\xc1\xe2\xe3{\\N}\r\n\r\n[DATA]\r\n"
                     "{CS=134}{100}Row{\\N}\r\n{\\NP}\r\n{100}Row{\\N}\r\n");
  const Laid fast = LayOut(dir.path(), report, false, {2}, true);
  const Laid plain = LayOut(dir.path(), report, true, {2}, true);
  ASSERT_TRUE(fast.error.empty()) << fast.error;
  ASSERT_TRUE(plain.error.empty()) << plain.error;
  EXPECT_EQ(plain.layout.find("footer-place"), std::string::npos) << plain.layout;
  EXPECT_EQ(plain.said.find("past the foot"), std::string::npos) << plain.said;
  ExpectLaidAlike(fast, plain, {2});
  EXPECT_EQ(fast.words, plain.words);
}

}  // namespace
