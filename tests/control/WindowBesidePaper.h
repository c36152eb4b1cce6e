#pragma once
// The window beside the paper: a report loaded as the window loads it, and
// printed by the real programs, with what reads the pages back.
#include <QImage>
#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/ViewerSettings.h"
#include "control/PrintFixture.h"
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

}  // namespace kextest
