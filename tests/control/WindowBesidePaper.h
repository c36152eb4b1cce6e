#pragma once
// The window beside the paper: a report loaded as the window loads it, and
// printed by the real programs, with what reads the pages back.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/PaperTable.h"
#include "common/ViewerSettings.h"
#include "control/PrintFixture.h"
#include "document/Paging.h"
#include "document/PageFit.h"
#include "platform/qt/QtSurface.h"
#include "tools/SnapSession.h"

namespace kextest {

// The window without a window: the viewer's loader, pages and marks layer,
// with the viewer's settings from the test's data folder. `before` sets
// what the user set before the report came (the non-printing switch).
struct Window {
  SnapSession snap{KEX_PROGRAM_DIR};

  Window(const ControlFixture& f, const std::string& report,
         const std::function<void(SnapSession&)>& before = nullptr) {
    kex::ReadViewerSettings(f.dataFolder, snap.settings);
    if (before) before(snap);
    loaded = snap.Load(report) == kex::ActivationOutcome::Loaded;
  }
  int Pages() { return snap.session.PageCount(); }
  // What the list the window's status bar opens holds for each page drawn:
  // the status itself shows only the first note.
  std::vector<std::string> NotesListed() {
    std::vector<std::string> listed;
    for (int32_t page = 1; page <= Pages(); ++page)
      if (std::string notes = kex::paging::PageFitText(snap.session, page); !notes.empty()) listed.push_back(notes);
    return listed;
  }
  QImage Page(int32_t page) { return snap.DrawPage(page, 1) ? snap.TakeImage() : QImage(); }

  bool loaded = false;
};

// A page picture of the window that tells the box each drawing call covers
// (in its own units) as it draws, as the paper's surface sees them: blanks
// of text draw nothing, a picture that cannot be painted neither.
class DrawnPage : public kex::QtSurface {
 public:
  using kex::QtSurface::QtSurface;

  void Print(std::string_view text) override {
    if (text.find_first_not_of(' ') != std::string_view::npos)
      Drawn(CurrentX, CurrentY, CurrentX + TextWidth(text), CurrentY + TextHeight(text));
    kex::QtSurface::Print(text);
  }
  void Line(double x1, double y1, double x2, double y2, std::optional<int32_t> color) override {
    Drawn(x1, y1, x2, y2);
    kex::QtSurface::Line(x1, y1, x2, y2, color);
  }
  void Box(double x1, double y1, double x2, double y2, std::optional<int32_t> color) override {
    Drawn(x1, y1, x2, y2);
    kex::QtSurface::Box(x1, y1, x2, y2, color);
  }
  void FilledBox(double x1, double y1, double x2, double y2, std::optional<int32_t> color) override {
    Drawn(x1, y1, x2, y2);
    kex::QtSurface::FilledBox(x1, y1, x2, y2, color);
  }
  void Bar(double x1, double y1, double x2, double y2) override {
    Drawn(x1, y1, x2, y2);
    kex::QtSurface::Bar(x1, y1, x2, y2);
  }
  void Circle(double x, double y, double radius, std::optional<int32_t> color, double aspect,
              std::optional<double> startAngle, std::optional<double> endAngle) override {
    // A tall ellipse is narrower than its radius, a flat one lower.
    const double r = std::abs(radius), a = std::abs(aspect);
    const double wide = a > 1 ? r / a : r, tall = a > 1 ? r : r * a;
    Drawn(x - wide, y - tall, x + wide, y + tall);
    kex::QtSurface::Circle(x, y, radius, color, aspect, startAngle, endAngle);
  }
  bool PaintPicture(const std::string& file, double x, double y, double width, double height) override {
    const bool painted = kex::QtSurface::PaintPicture(file, x, y, width, height);
    if (painted) Drawn(x, y, x + width, y + height);
    return painted;
  }

 protected:
  virtual void Drawn(double x1, double y1, double x2, double y2) = 0;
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

// Strong ink: what is not paper white or near it (a yellow mark included).
inline bool StrongInk(QRgb c) { return std::min({qRed(c), qGreen(c), qBlue(c)}) < 160; }

// Every page of a PDF as pdftoppm draws it at `dpi` dots an inch, each at
// most `width` x `height` dots from its top-left corner, with each page's
// size in points.
struct RenderedPdf {
  std::vector<std::pair<double, double>> points;
  std::vector<QImage> pictures;
};
inline RenderedPdf RenderPdf(const std::string& pdf, double dpi, int width, int height) {
  RenderedPdf paper;
  const std::string info = RunCommand("pdfinfo -f 1 -l 1000000 '" + pdf + "' 2>/dev/null");
  static const std::regex size("Page +[0-9]+ size: +([0-9.]+) x ([0-9.]+) pts");
  for (std::sregex_iterator it(info.begin(), info.end(), size), end; it != end; ++it)
    paper.points.emplace_back(std::stod((*it)[1]), std::stod((*it)[2]));
  const std::string prefix = pdf + ".page";
  // Every digit: a page read a part in ten million small moves an edge that
  // lies on a window dot onto the dot before, and the reader lays a
  // picture over every dot its edge touches.
  char resolution[32];
  std::snprintf(resolution, sizeof resolution, "%.17g", dpi);
  RunCommand(std::string("pdftoppm -r ") + resolution + " -x 0 -y 0 -W " + std::to_string(width) + " -H " +
             std::to_string(height) + " '" + pdf + "' '" + prefix + "' 2>/dev/null");
  const QFileInfo at(QString::fromStdString(prefix));
  for (const QString& file : QDir(at.path()).entryList({at.fileName() + "-*.ppm"}, QDir::Files, QDir::Name)) {
    paper.pictures.push_back(QImage(at.path() + "/" + file).convertToFormat(QImage::Format_RGB32));
    QFile::remove(at.path() + "/" + file);
  }
  return paper;
}

// The printing programs, each into `pdf`: the converter, the print program
// as the viewer starts it, and a host of the library.
struct Printed {
  ProgramRun run;
  bool ok = false;  // a page printed and the program said so
};

inline const char* const kPrograms[] = {"kex2pdf", "kexprint", "kexhost"};

// What the print program is asked besides the report, as the viewer's print
// dialog writes it: pages ("" every one), copies, collation, even and odd
// pages, the zoom ("" the report's own) and whether marks print.
struct PrintChoices {
  std::string pages;
  int copies = 1;
  bool collate = false, even = true, odd = true;
  std::string zoom = "100";
  bool marks = true;
  std::string Fields(const std::string& report, const std::string& pdf) const {
    return "#EXPERTMODE|" + report + "||" + pages + "|" + std::to_string(copies) + "|" + (collate ? "1" : "0") + "|" +
           (even ? "1" : "0") + "|" + (odd ? "1" : "0") + "||" + zoom + "||" + (marks ? "1" : "0") + "|0|" + pdf;
  }
};

inline Printed PrintWith(ControlFixture& f, const std::string& program, const std::string& report, const std::string& pdf,
                         const PrintChoices& choices = {}) {
  ::unlink(pdf.c_str());
  Printed p;
  if (std::string(program) == "kexprint")
    p.run = f.RunHere("kexprint", {choices.Fields(report, pdf)});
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
    for (int x = 0; x < image.width(); ++x) inked = inked || StrongInk(image.pixel(x, image.height() - 1));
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

// --- what paper owes the window ------------------------------------------
//
// Paper is the window's page moved by the print-only margins (PLM less
// LM, PTM less TM) and scaled by the print zoom, on a sheet as large as
// the page or the paper the report sends the printer.

// A setting's value as written in a report's settings block; nullopt when
// the report does not give it.
inline std::optional<std::string> Setting(const std::string& text, const std::string& key) {
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line == "[HEADER]" || line == "[DATA]") break;
    if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
  }
  return std::nullopt;
}

// The number a value begins with, 0 for none, as report settings are read.
inline double LeadingNumber(const std::string& value) { return std::strtod(value.c_str(), nullptr); }

// Halves to the even neighbour.
inline double RoundEven(double v) { return std::nearbyint(v); }

// What one route's paper must be: which of the window's pages in which
// order, where the window's page lies on it and at what scale, the sheet's
// sides, and whether marks print.
struct PaperRule {
  std::vector<int> pages;  // window pages, from 1
  double zoom = 1;
  double shiftX = 0, shiftY = 0;  // twips at the window's scale
  double sheetWidth = 0, sheetLength = 0;  // twips
  bool marks = true;
  std::string Describe() const {
    std::ostringstream out;
    out << "zoom " << zoom * 100 << " %, moved " << shiftX << "," << shiftY << " twips, sheet " << sheetWidth << " x "
        << sheetLength;
    return out.str();
  }
};

// The window pages a print string's choices print, in the paper's order.
inline std::vector<int> ChosenPages(const PrintChoices& c, int count) {
  auto listed = [&](int page) {
    if (c.pages.empty()) return true;
    std::istringstream items(c.pages);
    for (std::string item; std::getline(items, item, ',');) {
      const size_t dash = item.find('-');
      if (dash == std::string::npos ? page == std::atoi(item.c_str())
                                    : page >= std::atoi(item.c_str()) && page <= std::atoi(item.c_str() + dash + 1))
        return true;
    }
    return false;
  };
  std::vector<int> pages;
  for (int p = 1; p <= count; ++p)
    if (((p % 2 == 0 && c.even) || (p % 2 == 1 && c.odd)) && listed(p))
      for (int copy = 0; copy < c.copies; ++copy) pages.push_back(p);
  return pages;
}

// Whether a route said it left out the value `key` has in the report.
inline bool Refused(const std::string& said, const std::string& text, const std::string& key) {
  const std::optional<std::string> value = Setting(text, key);
  return value && said.find(key + "=" + *value + ":") != std::string::npos;
}

// The paper `route` owes the window's pages of the report `text` (a
// listing when `listing`), printed with `choices` by the print program,
// given what the route said.
inline PaperRule RuleOf(const std::string& route, const std::string& text, bool listing, const PrintChoices& choices,
                        Window& window, const std::string& said) {
  PaperRule rule;
  const kex::LayoutState& layout = window.snap.session.Interp.Layout;
  const bool program = route == "kexprint";
  rule.pages = ChosenPages(program ? choices : PrintChoices{}, window.Pages());
  rule.marks = !program || choices.marks;
  // A print-only margin takes the place of the report's margin on paper,
  // unless the route said the paper cannot take it.
  const double shownLeft = -layout.LeftMargin, shownTop = -layout.TopMargin;
  auto printed = [&](const char* key, double shown) {
    const std::optional<std::string> value = listing ? std::nullopt : Setting(text, key);
    return value && !value->empty() && !Refused(said, text, key) ? LeadingNumber(*value) : shown;
  };
  rule.shiftX = printed("PLM", shownLeft) - shownLeft;
  rule.shiftY = printed("PTM", shownTop) - shownTop;
  // The report's print zoom, or the print program's field when it gives one.
  double zoom = 100;
  if (const std::optional<std::string> value = listing ? std::nullopt : Setting(text, "ZOOMTOPRINT");
      value && !Refused(said, text, "ZOOMTOPRINT") && RoundEven(LeadingNumber(*value)) >= 1)
    zoom = RoundEven(LeadingNumber(*value));
  if (program && !choices.zoom.empty())
    zoom = RoundEven(LeadingNumber(choices.zoom)) >= 1 ? RoundEven(LeadingNumber(choices.zoom)) : 100;
  rule.zoom = zoom / 100;
  // The sheet is the page, or the paper the report sends the printer,
  // turned as the page lies.
  rule.sheetWidth = layout.PageWidth, rule.sheetLength = layout.PageLength;
  if (const std::optional<std::string> sent = listing ? std::nullopt : Setting(text, "SENDPAPERTOPRINTER"))
    if (const auto paper = kex::LookUpPaper(*sent)) {
      const bool across = layout.PageWidth > layout.PageLength;
      rule.sheetWidth = across ? std::max(paper->width, paper->length) : std::min(paper->width, paper->length);
      rule.sheetLength = across ? std::min(paper->width, paper->length) : std::max(paper->width, paper->length);
    }
  return rule;
}

}  // namespace kextest
