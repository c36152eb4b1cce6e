#pragma once
// The window beside the paper: a report loaded as the window loads it, and
// printed by the real programs, with what reads the pages back.
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "common/ViewerSettings.h"
#include "control/PrintFixture.h"
#include "document/Paging.h"
#include "tools/SnapSession.h"

namespace kextest {

// The window without a window: the viewer's loader, pages and marks layer,
// with the viewer's settings from the test's data folder.
struct Window {
  SnapSession snap{KEX_PROGRAM_DIR};

  Window(const ControlFixture& f, const std::string& report) {
    kex::ReadViewerSettings(f.dataFolder, snap.settings);
    loaded = snap.Load(report) == kex::ActivationOutcome::Loaded;
  }
  int Pages() { return snap.session.PageCount(); }
  QImage Page(int32_t page) { return snap.DrawPage(page, 1) ? snap.TakeImage() : QImage(); }

  bool loaded = false;
};

// Page `page` of a PDF as pdftoppm draws it at 96 dots an inch, the
// window's 100 per cent; null when there is no such page.
inline QImage PdfPage(const std::string& pdf, int page) {
  const std::string shot = pdf + ".page" + std::to_string(page);
  const std::string n = std::to_string(page);
  const std::string command =
      "pdftoppm -r 96 -png -f " + n + " -l " + n + " -singlefile '" + pdf + "' '" + shot + "' 2>/dev/null";
  if (std::system(command.c_str()) != 0) return {};
  return QImage(QString::fromStdString(shot + ".png"));
}

// Ink: what is not paper white or near it (a yellow mark included).
inline bool Ink(QRgb c) { return std::min({qRed(c), qGreen(c), qBlue(c)}) < 160; }

// The printing programs, each into `pdf`: the converter, the print program
// as the viewer starts it, and a host of the library.
struct Printed {
  ProgramRun run;
  bool ok = false;  // a page printed and the program said so
};

inline const char* const kPrograms[] = {"kex2pdf", "kexprint", "kexhost"};

inline Printed PrintWith(ControlFixture& f, const std::string& program, const std::string& report, const std::string& pdf) {
  ::unlink(pdf.c_str());
  Printed p;
  if (std::string(program) == "kexprint")
    p.run = f.RunHere("kexprint", {"#EXPERTMODE|" + report + "|||1|0|1|1||100||1|0|" + pdf});
  else
    p.run = f.RunHere(program, {report, pdf});
  const bool answered = program != "kexhost" || p.run.out.find("response: 0|") != std::string::npos;
  p.ok = p.run.exitCode == 0 && answered && PdfPages(pdf) > 0;
  return p;
}

// Where a word of the window's page 1 stands on paper, in points from the
// page's top-left corner; none when no page shows it.
inline std::optional<PdfWord> PrintedWord(const std::string& pdf, const std::string& word) {
  for (const PdfWord& w : PdfWords(pdf))
    if (w.text == word) return w;
  return std::nullopt;
}

// The page of every printed line of a PDF: line names ("LINE017") to the
// pages they stand on.
inline std::map<std::string, std::vector<int>> PagesOfLines(const std::string& pdf, const std::string& prefix) {
  std::map<std::string, std::vector<int>> pages;
  for (const PdfWord& w : PdfWords(pdf))
    if (w.text.rfind(prefix, 0) == 0) pages[w.text].push_back(w.page);
  return pages;
}

// The height of each page of a PDF in points, page 1 first.
inline std::vector<double> PdfPageHeights(const std::string& pdf) {
  std::vector<double> heights;
  const std::string info = RunCommand("pdfinfo -f 1 -l 100000 '" + pdf + "' 2>/dev/null");
  static const std::regex size("Page +[0-9]+ size: *([0-9.]+) x ([0-9.]+)");
  for (std::sregex_iterator it(info.begin(), info.end(), size), end; it != end; ++it)
    heights.push_back(std::stod((*it)[2]));
  return heights;
}

// The page each word of the window stands on, words of `prefix` alone.
inline std::map<std::string, std::vector<int>> WindowPagesOf(Window& window, const std::string& prefix) {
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
inline bool IsCut(const std::set<std::string>& cut, const std::string& word) {
  return std::any_of(cut.begin(), cut.end(), [&](const std::string& c) { return word.rfind(c, 0) == 0; });
}

// The window and the paper show the report's words on the same pages, each
// once and whole: inside the page's foot on paper, and, with `bareFoot`,
// leaving the last row of the window's page bare (where nothing of the
// report ends at the very foot). Words of the lines `cut` names may stand cut.
inline void ExpectWholeOnTheSamePages(Window& window, const std::string& pdf, const std::string& prefix,
                                      const std::set<std::string>& cut = {}, bool bareFoot = true) {
  const std::vector<double> heights = PdfPageHeights(pdf);
  ASSERT_EQ(window.Pages(), static_cast<int>(heights.size()));
  std::map<std::string, std::vector<int>> printed;
  for (const PdfWord& w : PdfWords(pdf)) {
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
    for (int x = 0; x < image.width(); ++x) inked = inked || Ink(image.pixel(x, image.height() - 1));
    bool cutHere = false;
    for (const auto& [word, pages] : shown) cutHere = cutHere || (IsCut(cut, word) && pages.front() == page);
    if (!cutHere) EXPECT_FALSE(inked) << "page " << page << " is cut at its foot";
  }
}

inline std::string Lines(const char* format, int count) {
  std::string lines;
  for (int n = 1; n <= count; ++n) {
    char line[64];
    std::snprintf(line, sizeof line, format, n);
    lines += line;
  }
  return lines;
}

}  // namespace kextest
