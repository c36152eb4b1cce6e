// Lines that use every font command across its range: sizes in quarter
// points and beyond the usual ones, bold, underline, italic and
// strikethrough with every value they take, faces, colours, character sets
// and alignments. The window draws each at a zoom, the paper prints it
// through the PDF converter and, in turn, the print program, a host of the
// library or the library itself: each line's ink begins and ends alike,
// and the page shows the same ink.
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "control/PrintFixture.h"
#include "support/GoldenImage.h"
#include "support/PageInk.h"
#include "support/ProgramRun.h"
#include "tools/SnapSession.h"

namespace {

using kextest::PrintFixture;

struct FontLines {
  std::string text;
  std::vector<double> tops;  // of each line and, last, where the last ends (twips)
  double zoom = 1;
  // Where runs stand whose letters are under three dots high at the zoom:
  // each renderer smudges such letters its own way, so their ink is not
  // compared; the runs around them are.
  struct Place {
    size_t line;
    double left, right;  // twips
  };
  std::vector<Place> smudged;
};

// A report of `seed`: lines of one to three runs, each after a block of
// font commands drawn from the whole of their ranges.
FontLines Generate(unsigned seed) {
  std::mt19937 rng(seed);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  auto size = [&] {
    switch (pick(0, 19)) {
      case 0: return pick(4, 23) / 4.0;               // below the usual sizes, to 1 point
      case 1: return pick(97, 288) / 4.0;            // above them, to 72 points
      case 2: return pick(600, 2400) / 100.0;        // any hundredth
      default: return pick(24, 96) / 4.0;            // quarter points, 6 to 24
    }
  };
  auto flag = [&] {
    static const char* values[] = {"Y", "N", "1", "0", "", "y", "n", "X", "YES"};
    return values[pick(0, 8)];
  };
  auto colour = [&] {
    if (pick(0, 1)) return std::to_string(pick(0, 14));  // not 15: white leaves no ink
    return std::to_string(pick(0, 200)) + "," + std::to_string(pick(0, 200)) + "," + std::to_string(pick(0, 255));
  };
  static const char* faces[] = {"Arial", "Times New Roman", "Courier New", "Tahoma", "arial", "COURIER NEW"};
  // Every set a table names, double-byte ones too, and one none names.
  static const int charsets[] = {0, 161, 162, 163, 177, 178, 186, 204, 222, 238, 128, 129, 134, 136, 77};
  // Letters of every part of the code pages (their signs and quotes from
  // 0x80 on too), digits and signs.
  static const std::string letters =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.,-/%$()"
      "\x80\x84\x85\x8A\x8C\x91\x92\x93\x94\x96\x97\x99\x9A\x9C\x9F\xA1\xA3\xA9\xAB\xB0\xB1\xB5\xBA\xBF"
      "\xC0\xC1\xC4\xC6\xC9\xD1\xD6\xDC\xDF\xE0\xE4\xE9\xEA\xF1\xF6\xFC\xE1\xE2\xE3\xF0\xF9\xFA";
  FontLines g;
  static const double zooms[] = {0.75, 1, 1.5, 2};
  g.zoom = zooms[seed % 4];
  const int lines = pick(6, 12);
  std::ostringstream body;
  double length = 0;
  g.tops.push_back(0);
  for (int n = 0; n < lines; ++n) {
    std::ostringstream line;
    double tallest = 0, x = pick(1, 20) * 100;
    const int runs = pick(1, 3);
    for (int r = 0; r < runs && x < 12000; ++r) {
      const double s = size();
      tallest = std::max(tallest, s);
      std::string block = "S=" + [&] {
        char b[16];
        std::snprintf(b, sizeof b, "%g", s);
        return std::string(b);
      }();
      if (pick(0, 2) == 0) block += ";F=" + std::string(faces[pick(0, 5)]);
      for (const char* key : {"B", "U", "I", "ST"})
        if (pick(0, 2) == 0) block += ";" + std::string(key) + "=" + flag();
      if (pick(0, 2) == 0) block += ";C=" + colour();
      if (pick(0, 3) == 0) block += ";CS=" + std::to_string(charsets[pick(0, std::size(charsets) - 1)]);
      // The run: as long as the line leaves room for at its size.
      const int room = std::clamp(static_cast<int>((14500 - x) / (s * 12)), 2, 40);
      std::string text;
      for (int i = pick(2, room); i > 0; --i) text += pick(0, 6) ? letters[static_cast<size_t>(pick(0, letters.size() - 1))] : ' ';
      if (text.front() == ' ') text.front() = 'x';
      if (text.back() == ' ') text.back() = 'x';
      const char align = "LRC"[pick(0, 2)];
      // Right and centred runs stand at or around their position, which
      // leaves the room before it: six tenths of an em a letter, a whole
      // em for a smudge, whose place must hold it all.
      const double em = s * 20;
      const bool smudge = em * g.zoom / 15 < 3;
      const double width = static_cast<double>(text.size()) * em * (smudge ? 1 : 0.6);
      const double at = align == 'L' ? x : align == 'R' ? x + width : x + width / 2;
      if (smudge) g.smudged.push_back({static_cast<size_t>(n), x - em, x + width + em});
      line << "{" << block << ";A=" << align << "}{" << static_cast<int>(at) << "}" << text;
      x += width + 300;
    }
    const int spacing = static_cast<int>(std::ceil(tallest * 20 * 1.8));
    length += spacing;
    g.tops.push_back(length);
    body << "{SPACING=" << spacing << "}" << line.str() << "{B=N;U=N;I=N;ST=N;C=0;CS=0;A=L}{\\N}\n";
  }
  g.text = "PAGEWIDTH=16000\nPAGELENGTH=" + std::to_string(static_cast<int>(length) + 600) + "\nMAXY=" +
           std::to_string(static_cast<int>(length) + 300) + "\nTM=0\n[HEADER]\n[DATA]\n" + body.str();
  return g;
}

// Where the ink of rows `top` to `bottom` begins and ends across; -1, -1
// for none.
std::pair<int, int> Extent(const kextest::Ink& ink, int top, int bottom) {
  int left = ink.width, right = -1;
  for (int y = std::max(top, 0); y < std::min(bottom, ink.height); ++y)
    for (int x = 0; x < ink.width; ++x)
      if (ink.At(x, y)) left = std::min(left, x), right = std::max(right, x);
  return right < 0 ? std::pair{-1, -1} : std::pair{left, right};
}

// "" when the paper's page shows the window's: each line's ink begins and
// ends where the window's does, and the page shows the same ink all over.
std::string Difference(const FontLines& g, const QImage& window, const QImage& paper) {
  if (window.isNull() || paper.isNull()) return "a page was not drawn";
  // A PDF page is measured in whole points.
  const int point = static_cast<int>(std::ceil(g.zoom * 96 / 72)) + 1;
  if (std::abs(window.width() - paper.width()) > point || std::abs(window.height() - paper.height()) > point)
    return "the pages differ in size";
  kextest::Ink shown = kextest::InkOf(window), printed = kextest::InkOf(paper);
  auto dots = [&](double twips) { return static_cast<int>(std::lround(twips * g.zoom / 15)); };
  // A smudge with the dots its edges may blur into.
  for (const FontLines::Place& p : g.smudged)
    for (kextest::Ink* ink : {&shown, &printed})
      for (int y = dots(g.tops[p.line]) - 2; y < dots(g.tops[p.line + 1]); ++y)
        for (int x = dots(p.left) - 2; x <= dots(p.right) + 2; ++x) ink->Clear(x, y);
  for (size_t i = 0; i + 1 < g.tops.size(); ++i) {
    // A line takes little more than half its advance: the rows just above
    // the next line, where its tallest letters may begin a dot early, are
    // left to it.
    const int top = dots(g.tops[i]), bottom = dots(g.tops[i + 1]) - 3;
    const auto [l1, r1] = Extent(shown, top, bottom);
    const auto [l2, r2] = Extent(printed, top, bottom);
    const double slack = 0.005 * (r2 - l2) + 2;
    // Paper may set a run a dot higher; a letter of a fallback face rising
    // above its line then crosses into this one on one side alone. Each
    // side's ink must still stand within the other's, a row either way.
    auto within = [&](int l, int r, const kextest::Ink& other) {
      const auto [lo, ro] = Extent(other, top - 1, bottom + 1);
      return l < 0 || (ro >= 0 && l >= lo - slack && r <= ro + slack);
    };
    const bool parted = std::abs(l1 - l2) > slack || std::abs(r1 - r2) > slack;
    if (parted && !(within(l1, r1, printed) && within(l2, r2, shown))) {
      std::ostringstream out;
      out << "line " << i + 1 << " has ink at " << l1 << ".." << r1 << " in the window, " << l2 << ".." << r2
          << " on paper";
      return out.str();
    }
  }
  const std::string ink = kextest::InkDifference(shown, printed);
  return ink.empty() ? "" : "ink " + ink;
}

// KEX_FONT_SEEDS=FIRST[,COUNT] runs those seeds instead, to look further
// or into one.
TEST(FontLinesProperty, ThePaperShowsTheWindowsTextAtEverySizeAndStyle) {
  const auto [first, count, chosen] = kextest::SeedsOf("KEX_FONT_SEEDS", 1, 12);
  PrintFixture f;
  int alike = 0;
  for (unsigned seed = first; seed < first + count; ++seed) {
    const FontLines g = Generate(seed);
    SCOPED_TRACE("seed " + std::to_string(seed) + " at " + std::to_string(g.zoom * 100) + " per cent\n" + g.text);
    const std::string path = f.Write("fonts.kex", g.text);
    QImage window;
    {
      kextest::SnapSession snap(KEX_PROGRAM_DIR);
      ASSERT_EQ(snap.Load(path), kex::ActivationOutcome::Loaded);
      ASSERT_EQ(snap.session.PageCount(), 1);
      ASSERT_TRUE(snap.DrawPage(1, g.zoom));
      window = snap.TakeImage();
    }
    // Every route in turn beside the converter.
    std::vector<std::pair<std::string, std::string>> printed;  // route, PDF
    const std::string converted = f.dir / "conv.pdf";
    ::unlink(converted.c_str());
    const kextest::ProgramRun run = f.RunHere("kex2pdf", {path, converted});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    printed.push_back({"kex2pdf", converted});
    const std::string other = f.dir / "other.pdf";
    ::unlink(other.c_str());
    switch (seed % 3) {
      case 0: {
        const kextest::ProgramRun p = f.RunHere("kexprint", {"#EXPERTMODE|" + path + "|||1|0|1|1||100||1|0|" + other});
        ASSERT_EQ(p.exitCode, 0) << p.err;
        printed.push_back({"kexprint", other});
        break;
      }
      case 1: {
        const kextest::ProgramRun p = f.RunHere("kexhost", {path, other});
        ASSERT_EQ(p.exitCode, 0) << p.err;
        ASSERT_NE(p.out.find("response: 0|"), std::string::npos) << p.out;
        printed.push_back({"kexhost", other});
        break;
      }
      default:
        f.kex->ViewerArguments = "#EXPERTMODE|" + path + "|Office Printer||1|0|1|1||100||1";
        ASSERT_EQ(f.Print(path), kex::kResponseDone) << f.kex->LastError();
        printed.push_back({"library", f.pdf});
        break;
    }
    bool same = true;
    for (const auto& [route, pdf] : printed) {
      EXPECT_EQ(kextest::PdfPages(pdf), 1) << route;
      const std::string difference = Difference(g, window, kextest::PdfFirstPage(pdf, 96 * g.zoom));
      EXPECT_EQ(difference, "") << route;
      same = same && difference.empty();
    }
    alike += same;
  }
  std::printf("%d of %u reports of font lines alike in the window and on paper\n", alike, count);
}

}  // namespace
