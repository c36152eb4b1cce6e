// Text stands on paper as the window draws it: a run ends where the
// window ends it, at sizes a screen font cannot take in whole pixels and
// at every zoom, and struck-out text is struck out, through every program
// that prints.
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "control/PrintFixture.h"
#include "support/GoldenImage.h"
#include "support/ProgramRun.h"

namespace {

using kextest::PrintFixture;

bool Ink(QRgb c) { return std::min({qRed(c), qGreen(c), qBlue(c)}) < 160; }

// The bands of rows holding ink, top to bottom: one per line of text.
std::vector<std::pair<int, int>> Bands(const QImage& page) {
  std::vector<std::pair<int, int>> bands;
  bool in = false;
  for (int y = 0; y < page.height(); ++y) {
    bool inked = false;
    for (int x = 0; x < page.width() && !inked; ++x) inked = Ink(page.pixel(x, y));
    if (inked && !in) bands.push_back({y, y});
    if (inked) bands.back().second = y;
    in = inked;
  }
  return bands;
}

// The last column with ink in the rows of `band`.
int RightEdge(const QImage& page, std::pair<int, int> band) {
  int right = -1;
  for (int y = band.first; y <= band.second; ++y)
    for (int x = page.width() - 1; x > right; --x)
      if (Ink(page.pixel(x, y))) right = x;
  return right;
}

// Page 1 as kexsnap draws it at `zoom`.
QImage SnapPage(PrintFixture& f, const std::string& report, double zoom) {
  const std::string png = f.dir / "snap.png";
  ::unlink(png.c_str());
  const kextest::ProgramRun run = f.RunHere("kexsnap", {report, "1", std::to_string(zoom), png});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  return QImage(QString::fromStdString(png));
}

// Eighty characters as report lines hold them, in sizes whose screen fonts
// were a pixel larger or smaller than the size asked for, and in a size
// they took whole: each run ends in the window where it ends on paper,
// within half a per cent of its length and the dot or two of drawing.
TEST(TextOnPaper, ARunEndsInTheWindowWhereItEndsOnPaper) {
  PrintFixture f;
  const std::string run = "Invoice 2024-0815  Region 12 Product 480  Quantity 1,234.50  Total 12,345.67 EUR";
  const char* faces[] = {"Arial", "Times New Roman", "Courier New"};
  const double sizes[] = {7, 8, 10, 11, 14, 6.25, 7.5};
  std::string report = "PAGEWIDTH=17000\nPAGELENGTH=16000\n[HEADER]\n[DATA]\n";
  std::vector<double> lengths;  // twips, as a size gives them about
  for (const char* face : faces) {
    for (double size : sizes) {
      char line[256];
      std::snprintf(line, sizeof line, "{SPACING=%d}{F=%s;S=%g}{300}%s{\\N}\n", static_cast<int>(size * 30), face,
                    size, run.c_str());
      report += line;
      lengths.push_back(size * 20 * 0.5 * static_cast<double>(run.size()));
    }
  }
  const std::string path = f.Write("runs.kex", report);
  const kextest::ProgramRun printed = f.RunHere("kex2pdf", {path, f.dir / "runs.pdf"});
  ASSERT_EQ(printed.exitCode, 0) << printed.err;
  for (double zoom : {0.75, 1.0, 2.0}) {
    SCOPED_TRACE("zoom " + std::to_string(zoom));
    const QImage window = SnapPage(f, path, zoom);
    const QImage paper = kextest::PdfFirstPage(f.dir / "runs.pdf", 96 * zoom);
    ASSERT_FALSE(window.isNull());
    ASSERT_FALSE(paper.isNull());
    const auto shown = Bands(window), onPaper = Bands(paper);
    ASSERT_EQ(shown.size(), lengths.size());
    ASSERT_EQ(onPaper.size(), lengths.size());
    for (size_t i = 0; i < lengths.size(); ++i) {
      const double pixels = lengths[i] / 15 * zoom;
      const int windowEnd = RightEdge(window, shown[i]), paperEnd = RightEdge(paper, onPaper[i]);
      EXPECT_LE(std::abs(windowEnd - paperEnd), 0.005 * pixels + 2)
          << faces[i / std::size(sizes)] << " " << sizes[i % std::size(sizes)] << " pt: the window ends the run at "
          << windowEnd << ", the paper at " << paperEnd;
    }
  }
}

// A PDF page holds its runs of text as their glyphs: the page's transform,
// pen and brush are written once a page, never again around each run, so
// a page of many runs in many faces and sizes weighs what its text does.
// kex2pdf's PDF of lines in many faces and sizes, its streams as written,
// uncompressed, one operator a line.
std::string PdfOfManyRuns(PrintFixture& f) {
  const char* faces[] = {"Arial", "Times New Roman", "Courier New"};
  std::string report = "[HEADER]\n[DATA]\n";
  for (int i = 0; i < 24; ++i) {
    char line[256];
    std::snprintf(line, sizeof line, "{F=%s;S=%g;B=%d;I=%d}{300}Region %d{3000}Product %d{7000}%d.00{\\N}\n",
                  faces[i % 3], 6 + i * 0.75, i % 2, i / 2 % 2, i, i * 7, i * 13);
    report += line;
    if (i == 11) report += "{\\NP}\n";
  }
  report += "{F=Arial;S=10}{300}" + std::string(60, 'o') + "{\\N}\n";
  const std::string path = f.Write("runs.kex", report), pdf = f.dir / "runs.pdf", qdf = f.dir / "runs.qdf";
  const kextest::ProgramRun printed = f.RunHere("kex2pdf", {path, pdf});
  EXPECT_EQ(printed.exitCode, 0) << printed.err;
  kextest::RunCommand("qpdf --qdf --object-streams=disable '" + pdf + "' '" + qdf + "'");
  return kextest::ReadFile(qdf);
}

TEST(TextOnPaper, RunsOfTextAddNoTransformsToThePdf) {
  PrintFixture f;
  const std::string content = PdfOfManyRuns(f);
  auto count = [&](const std::string& op) {
    size_t n = 0;
    for (size_t at = content.find(op); at != std::string::npos; at = content.find(op, at + 1)) ++n;
    return n;
  };
  EXPECT_GE(count(" Tj\n"), 24u * 3 * 5);
  EXPECT_EQ(count(" cm\n"), 2u);  // a page's own
}

// A PDF writes each glyph's step from the one before it. Glyphs stand on
// whole dots of the PDF's 1200 an inch from their run's start, so a
// letter's step takes one of two values, where steps scaled exactly differ
// by rounding from place to place and pack a page's text a third worse.
TEST(TextOnPaper, GlyphsStepByWholeDotsInThePdf) {
  PrintFixture f;
  const std::string content = PdfOfManyRuns(f);
  static const std::regex step("\n(-?[0-9.]+) 0 Td <");
  size_t steps = 0;
  for (auto it = std::sregex_iterator(content.begin(), content.end(), step); it != std::sregex_iterator(); ++it) {
    ++steps;
    const double dots = std::stod((*it)[1]);
    EXPECT_EQ(dots, std::round(dots)) << (*it)[1];
  }
  EXPECT_GE(steps, 24u * 3 * 5 + 59);
}

// The longest row of ink without a gap between columns `left` and `right`
// in the rows of `band`; and the width the ink spans there.
std::pair<int, int> LongestInkAndSpan(const QImage& page, std::pair<int, int> band, int left, int right) {
  int longest = 0, first = right, last = left;
  for (int y = band.first; y <= band.second; ++y) {
    int run = 0;
    for (int x = left; x <= std::min(right, page.width() - 1); ++x) {
      if (!Ink(page.pixel(x, y))) {
        run = 0;
        continue;
      }
      longest = std::max(longest, ++run);
      first = std::min(first, x);
      last = std::max(last, x);
    }
  }
  return {longest, last - first + 1};
}

// Struck-out words are struck out on paper as in the window, on a page
// printed whole and on one printed in layers under and over its marks, and
// the words after ST=N are not; through the converter, the print program,
// a host of the library and the library itself.
TEST(TextOnPaper, StruckOutWordsAreStruckOutOnPaper) {
  PrintFixture f;
  for (const std::string marks : {"", "{Marker=300,3000,2000,2}\n"}) {
    SCOPED_TRACE(marks.empty() ? "page printed whole" : "page printed in layers");
    const std::string report = f.Write("struck.kex", "PAPERSIZE=A4\n[HEADER]\n[DATA]\n" + marks +
                                                         "{S=14;ST=Y}{300}Struck words{ST=N}{6000}Plain words{\\N}\n");
    // Twips 300..5700 struck, 6000 on plain; a dot of 15 twips at 100 per cent.
    auto check = [&](const QImage& page, const std::string& route) {
      ASSERT_FALSE(page.isNull()) << route;
      const std::vector<std::pair<int, int>> bands = Bands(page);
      ASSERT_FALSE(bands.empty()) << route;
      const auto [struck, struckSpan] = LongestInkAndSpan(page, bands.front(), 300 / 15, 5700 / 15);
      const auto [plain, plainSpan] = LongestInkAndSpan(page, bands.front(), 6000 / 15, page.width());
      EXPECT_GE(struck, struckSpan * 9 / 10) << route << ": no line through the struck words";
      EXPECT_LT(plain, plainSpan / 2) << route << ": a line through the plain words";
    };
    check(SnapPage(f, report, 1), "window");
    for (const std::string program : {"kex2pdf", "kexprint", "kexhost"}) {
      const std::string pdf = f.dir / (program + ".pdf");
      ::unlink(pdf.c_str());
      const kextest::ProgramRun run =
          program == "kexprint" ? f.RunHere(program, {"#EXPERTMODE|" + report + "|||1|0|1|1||100||1|0|" + pdf})
                                : f.RunHere(program, {report, pdf});
      ASSERT_EQ(run.exitCode, 0) << program << run.err;
      check(kextest::PdfFirstPage(pdf), program);
    }
    f.kex->ViewerArguments = "#EXPERTMODE|" + report + "|Office Printer||1|0|1|1||100||1";
    ASSERT_EQ(f.Print(report), kex::kResponseDone) << f.kex->LastError();
    check(kextest::PdfFirstPage(f.pdf), "library");
  }
}

}  // namespace
