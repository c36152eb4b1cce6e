// Reports whose notes run long, opened in the real window on a wide and on
// a small screen: many lines cut at the page's sides and foot, lines as long
// as a report line may be, lines taller than the page's room, footers and
// headers that draw frames past the page, listings wider than their page,
// long titles, section names and file names. The generator draws from the
// whole range of what such a report holds (paper sizes and free page sizes,
// font sizes in quarter points, every style, tab positions on and far past
// the page, spacing, angles), not from the faults met so far. On every page
// visit, by every route (the load, the next, previous, first and last page,
// go to a page, a section, zoom in and out, a find that finds nothing and
// its box), the window fits its screen, shows its page and keeps its heap
// near the report's (WindowInvariants).
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QScreen>
#include <QWindow>
#include <algorithm>
#include <string>
#include <vector>

#include "WindowInvariants.h"
#include "common/TextFile.h"
#include "ViewerTestSupport.h"
#include "platform/qt/Encoding.h"
#include "support/PropertySeeds.h"
#include "viewer/Zoom.h"
#include "viewer/commands/ViewerCommandTarget.h"

using namespace kex;
using namespace kextest;

namespace {

// 240 seeds in 4 shards; make test runs the first two of each.
constexpr SeedPlan kLongNoteSeeds{4, 60, 2};
constexpr int kLineLimit = static_cast<int>(kMaxReportLineLength);
constexpr int kMostVisits = 14;

std::string Words(Draw& d, int length) {
  static const char* const kWords[] = {"past", "the", "right", "side", "line", "number", "runs", "Row",
                                       "total", "M\xfcller", "cut", "\xe9t\xe9", "page", "(12.50)", "--", "note"};
  std::string text;
  while (static_cast<int>(text.size()) < length) {
    if (!text.empty()) text += ' ';
    text += kWords[d.Pick(0, 15)];
  }
  text.resize(std::max(1, length));
  // A report's command delimiters and line ends stand in no word.
  for (char& c : text)
    if (c == '{' || c == '}' || c == '\r' || c == '\n') c = '.';
  return text;
}

// A font size in quarter points, small to far taller than a page's room.
std::string Size(Draw& d) {
  const int quarters = d.OneIn(6) ? d.Pick(100, 720) * 4 : d.Pick(16, 96);
  std::string size = std::to_string(quarters / 4);
  if (quarters % 4) size += "." + std::to_string(quarters % 4 * 25);
  return size;
}

// The paper: a named size, or a free one from small to far larger than a screen.
std::string Paper(Draw& d, int& width, int& length) {
  switch (d.Pick(0, 4)) {
    case 0: width = 11906; length = 16838; return "PAPERSIZE=A4\r\n";
    case 1: width = 5953; length = 8391; return "PAPERSIZE=A6\r\n";
    case 2: width = 12240; length = 15840; return "PAPERSIZE=LETTER\r\n";
    case 3: width = 8391; length = 11906; return "PAPERSIZE=A5\r\n";
    default:
      width = d.Pick(1500, 40000);
      length = d.Pick(1500, 40000);
      return "PAGELENGTH=" + std::to_string(length) + "\r\nPAGEWIDTH=" + std::to_string(width) + "\r\n";
  }
}

// One line of a report: runs of text at tab positions on and past the
// page's sides, in any size, style and angle, up to the line limit.
std::string Line(Draw& d, int pageWidth) {
  std::string line;
  if (d.OneIn(3)) line += "{S=" + Size(d) + "}";
  if (d.OneIn(6)) line += d.OneOf({"{B}", "{I}", "{U}", "{ST}", "{B}{I}"});
  if (d.OneIn(8)) line += "{F=" + std::string(d.OneOf({"Arial", "Times New Roman", "Courier New", "Tahoma"})) + "}";
  if (d.OneIn(12)) line += "{ANG=" + std::to_string(d.OneOf({90, 180, 270, 45})) + "}";
  if (d.OneIn(10)) line += "{SPACING=" + std::to_string(d.Pick(0, 2000)) + "}";
  const int runs = d.Pick(1, 4);
  for (int r = 0; r < runs; ++r) {
    const int tab = d.OneIn(2) ? d.Pick(0, pageWidth) : d.Pick(pageWidth / 2, pageWidth * 4 + 30000);
    line += "{" + std::to_string(tab) + "}";
    const int room = kLineLimit - 40 - static_cast<int>(line.size());
    if (room < 2) break;
    const int length = d.OneIn(4) ? d.Pick(room / 2, room) : d.Pick(1, std::min(room, 80));
    line += Words(d, length);
  }
  return line + (d.OneIn(15) ? "{\\NP}" : "{\\N}");
}

// A frame or a run drawn by a header or footer, on the page or past it.
std::string Frame(Draw& d, int width, int length) {
  auto at = [&](int extent) { return std::to_string(d.OneIn(3) ? d.Pick(extent, extent * 3) : d.Pick(0, extent)); };
  if (d.OneIn(3)) return "{" + at(width) + "}" + Words(d, d.Pick(1, 300)) + "{\\N}";
  return std::string(d.OneIn(2) ? "{BOX=" : "{BOXF=") + at(width / 4) + "," + at(length / 4) + "," + at(width) +
         "," + at(length) + "}";
}

struct Generated {
  std::string name;  // file name: the extension chooses a report or a listing
  std::string text;
};

Generated Report(Draw& d) {
  Generated g;
  if (d.OneIn(4)) {
    // A listing, its lines as wide as the limit lets them be.
    g.name = std::string(d.OneOf({"listing.prn", "listing.txt", "listing.lst"}));
    const int lines = d.Pick(1, 300);
    const int widest = d.OneOf({80, 200, 400, kLineLimit - 2});
    for (int i = 0; i < lines; ++i) g.text += Words(d, d.Pick(1, widest)) + "\r\n";
    return g;
  }
  g.name = d.OneIn(3) ? std::string(d.Pick(100, 200), 'n') + ".kex" : "report.kex";
  int width = 0, length = 0;
  g.text = "REPORT_TITLE=" + Words(d, d.OneIn(3) ? d.Pick(200, 900) : d.Pick(1, 40)) + "\r\n";
  g.text += Paper(d, width, length);
  g.text += "[HEADER]\r\n";
  for (int i = d.Pick(0, 2); i > 0; --i) g.text += Frame(d, width, length) + "\r\n";
  if (d.OneIn(2)) {
    g.text += "[FOOTER]\r\n";
    for (int i = d.Pick(1, 3); i > 0; --i) g.text += Frame(d, width, length) + "\r\n";
  }
  g.text += "[DATA]\r\n";
  const int lines = d.OneIn(5) ? d.Pick(300, 1500) : d.Pick(1, 120);
  for (int i = 0; i < lines; ++i) {
    // Sections, their names long too.
    if (d.OneIn(40)) g.text += ":" + Words(d, d.OneIn(2) ? d.Pick(100, 600) : d.Pick(1, 20)) + "\r\n";
    g.text += Line(d, width) + "\r\n";
  }
  return g;
}

struct LongNotesWindow : ::testing::TestWithParam<unsigned> {
  ~LongNotesWindow() override {
    window.reset();
    engine.reset();
  }
  // The window fills `screen`, as a user's maximised window does.
  rpg_01& Open(QScreen* screen, const std::string& file) {
    window.reset();
    engine.reset();
    parts = std::make_unique<MainWindowParts>();
    engine = std::make_unique<DocumentEngine>(parts->ctx, parts->boxes, parts->busy, parts->clock);
    window = std::make_unique<rpg_01>(parts->ctx, *engine, parts->boxes, parts->busy);
    window->winId();  // the window system's window, whose frame the screen holds too
    window->setGeometry(screen->availableGeometry().marginsRemoved(window->windowHandle()->frameMargins()));
    window->show();
    QApplication::processEvents();
    window->LoadReport(file);
    return *window;
  }
  // The window as the user sees it once the events ran: the watch looked
  // at it as the page was shown, this once its layout has settled.
  void Look(const std::string& visit) {
    QApplication::processEvents();
    CheckMainWindows("after " + visit + " and the events that followed");
  }

  std::unique_ptr<MainWindowParts> parts;
  std::unique_ptr<DocumentEngine> engine;
  std::unique_ptr<rpg_01> window;
};

}  // namespace

TEST_P(LongNotesWindow, EveryPageVisitFitsTheScreenAndShowsThePage) {
  const QList<QScreen*> screens = QGuiApplication::screens();
  ASSERT_GE(screens.size(), 2u) << "the test program's screens: a wide one and a small one";
  for (unsigned seed : ShardSeedsOr("KEX_LONG_NOTE_SEEDS", kLongNoteSeeds, GetParam())) {
    SCOPED_TRACE("seed " + std::to_string(seed) + " (KEX_LONG_NOTE_SEEDS=" + std::to_string(seed) + ")");
    Draw d{std::mt19937(seed)};
    const Generated g = Report(d);
    TempDir files;
    const std::string file = files / g.name;
    WriteFile(file, g.text);
    for (QScreen* screen : {screens[0], screens[1]}) {
      SCOPED_TRACE("screen " + screen->name().toStdString());
      rpg_01& w = Open(screen, file);
      Look("the load");
      const int32_t pages = w.PageCount();
      if (pages < 1) {
        // What the window cannot show it refuses, and says so.
        EXPECT_FALSE(parts->boxes.shown.empty()) << "no page and nothing said";
        continue;
      }
      for (int visit = 0; visit < kMostVisits && !HasFailure(); ++visit) {
        switch (d.Pick(0, 8)) {
          case 0: w.GoToNextPage(); Look("the next page"); break;
          case 1: w.GoToPreviousPage(); Look("the page before"); break;
          case 2: w.GoToLastPage(); Look("the last page"); break;
          case 3: w.GoToFirstPage(); Look("the first page"); break;
          case 4: {
            const int32_t page = d.Pick(1, std::max(1, pages));
            w.GoToPageNumber(page);
            Look("going to page " + std::to_string(page));
            break;
          }
          case 5: w.Lupas(kZoomIn); Look("zooming in"); break;
          case 6: w.Lupas(kZoomOut); Look("zooming out"); break;
          case 7:
            w.Find({"no such words anywhere", false, true});
            Look("a find that found nothing");
            break;
          default:
            if (w.Combosection->count() > 1) {
              w.Combosection->setCurrentIndex(d.Pick(0, w.Combosection->count() - 1));
              w.GoToSection(ToCp1252(w.Combosection->currentText()));
              Look("a section chosen");
            } else {
              w.GoToNextPage();
              Look("the next page");
            }
        }
      }
    }
    window.reset();
    engine.reset();
    if (HasFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(Shards, LongNotesWindow, testing::Range(0u, kLongNoteSeeds.shards));
