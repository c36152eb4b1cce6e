// What the window shows is what the paper gets: the report's marks, the
// page's own shape, print-only margins, listing margins and every line a
// report holds, printed by the real programs and compared with the
// window's own drawing of the same page.
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <functional>
#include <map>
#include <set>

#include "annot/PageCanvas.h"
#include "common/SideFiles.h"
#include "common/ViewerSettings.h"
#include "control/PrintFixture.h"
#include "interp/ReportErrors.h"
#include "tools/SnapSession.h"

namespace {

using kextest::ControlFixture;

// The window without a window: the viewer's loader, pages and marks layer,
// with the viewer's settings from the test's data folder.
struct Window {
  kextest::SnapSession snap{KEX_PROGRAM_DIR};
  kex::CanvasView view;
  kex::YellowNoteDefaults notes;
  kex::PageCanvas canvas{snap.session, view, notes, KEX_PROGRAM_DIR, snap.folders.WorkFolder};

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
QImage PdfPage(const std::string& pdf, int page) {
  const std::string shot = pdf + ".page" + std::to_string(page);
  const std::string n = std::to_string(page);
  const std::string command =
      "pdftoppm -r 96 -png -f " + n + " -l " + n + " -singlefile '" + pdf + "' '" + shot + "' 2>/dev/null";
  if (std::system(command.c_str()) != 0) return {};
  return QImage(QString::fromStdString(shot + ".png"));
}

// Ink: what is not paper white or near it (a yellow mark included).
bool Ink(QRgb c) { return std::min({qRed(c), qGreen(c), qBlue(c)}) < 160; }

std::set<std::pair<int, int>> InkIn(const QImage& page, const QRect& box) {
  std::set<std::pair<int, int>> ink;
  const QRect r = box.intersected(page.rect());
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x)
      if (Ink(page.pixel(x, y))) ink.insert({x, y});
  return ink;
}

// The printing programs, each into `pdf`: the converter, the print program
// as the viewer starts it, and a host of the library.
struct Printed {
  kextest::ProgramRun run;
  bool ok = false;  // a page printed and the program said so
};


Printed PrintWith(ControlFixture& f, const std::string& program, const std::string& report, const std::string& pdf) {
  ::unlink(pdf.c_str());
  Printed p;
  if (std::string(program) == "kexprint")
    p.run = f.RunHere("kexprint", {"#EXPERTMODE|" + report + "|||1|0|1|1||100||1|0|" + pdf});
  else
    p.run = f.RunHere(program, {report, pdf});
  const bool answered = program != "kexhost" || p.run.out.find("response: 0|") != std::string::npos;
  p.ok = p.run.exitCode == 0 && answered && kextest::PdfPages(pdf) > 0;
  return p;
}

// A check mark is the window's picture on paper: the same dots, the same
// size, in the same place, whatever its colour.
TEST(PaperShowsTheWindow, ACheckMarkPrintsAsTheWindowShowsIt) {
  ControlFixture f;
  for (int colour = 1; colour <= 5; ++colour) {
    const std::string report = f.Write("check.kex", "[HEADER]\n[DATA]\n{CHECK=4000,600," + std::to_string(colour) +
                                                        "}line one{\\N}\n");
    Window window(f, report);
    ASSERT_TRUE(window.loaded);
    const QImage shown = window.Page(1);
    // Twips 4000..4240 across and 600..840 down, a pixel to spare.
    const QRect mark(4000 / 15 - 1, 600 / 15 - 1, 18, 18);
    const std::set<std::pair<int, int>> expected = InkIn(shown, mark);
    ASSERT_GT(expected.size(), 20u) << "colour " << colour;
    for (const std::string program : {"kex2pdf", "kexhost"}) {
      SCOPED_TRACE(program + " colour " + std::to_string(colour));
      const Printed p = PrintWith(f, program, report, f.dir / "check.pdf");
      ASSERT_TRUE(p.ok) << p.run.err << p.run.out;
      const QImage paper = PdfPage(f.dir / "check.pdf", 1);
      ASSERT_EQ(paper.size(), shown.size());
      const std::set<std::pair<int, int>> printed = InkIn(paper, mark);
      size_t both = 0;
      for (const auto& dot : printed) both += expected.count(dot);
      EXPECT_GE(both, expected.size() * 9 / 10) << printed.size() << " dots printed";
      EXPECT_LE(printed.size(), expected.size() * 11 / 10);
    }
  }
}

}  // namespace
