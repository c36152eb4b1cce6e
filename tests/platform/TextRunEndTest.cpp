// A text run ends in the window where it ends on paper: at every size in
// quarter points, in the three faces reports use, at every zoom. Marks are
// printed where the window shows them, so a run the window draws longer or
// shorter than the paper leaves a mark over other words on paper.
// (The program's Qt application is registered in QtSurfaceTest.)
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFontMetricsF>
#include <QPdfWriter>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/qt/QtSurface.h"

namespace kex {
namespace {

// Eighty characters as a report line holds them: words, figures, blanks.
constexpr const char* kRun = "Invoice 2024-0815  Region 12 Product 480  Quantity 1,234.50  Total 12,345.67 EUR";
constexpr double kStart = 720;  // twips from the left, at 100 per cent

struct Face {
  const char* name;
  bool bold, italic;
};

// Where the run ends in twips of the page, drawn at `points` on `surface`
// at `zoom` (the window's page: positions and sizes times the zoom).
double RunEnd(Surface& surface, const Face& face, double points, double zoom) {
  surface.Font = SurfaceFont{};
  surface.Font.name = face.name;
  surface.Font.bold = face.bold;
  surface.Font.italic = face.italic;
  surface.Font.size = points * zoom;
  surface.CurrentX = kStart * zoom;
  surface.CurrentY = 300 * zoom;
  surface.Print(kRun);
  return surface.CurrentX / zoom;
}

TEST(TextRunEnd, TheWindowEndsEveryRunWhereThePaperDoes) {
  QBuffer pdf;
  pdf.open(QIODevice::WriteOnly);
  QPdfWriter writer(&pdf);  // at the resolution the PDF converter prints at
  QtSurface paper(&writer);
  const Face faces[] = {{"arial", false, false},         {"times new roman", false, false}, {"courier new", false, false},
                        {"arial", true, false},          {"times new roman", false, true},  {"courier new", true, true}};
  const double zooms[] = {0.25, 0.75, 1, 1.5, 2, 3};
  std::printf("run end, window against paper (per cent of the run's length)\n%-22s %5s %8s %8s\n", "face", "zoom",
              "max", "mean");
  for (const Face& face : faces) {
    for (double zoom : zooms) {
      QtSurface window(14000 * zoom, 600 * zoom, 96);
      double worst = 0, sum = 0, worstAt = 0;
      int n = 0;
      for (double points = 6; points <= 24; points += 0.25, ++n) {
        const double printed = RunEnd(paper, face, points, 1);
        const double shown = RunEnd(window, face, points, zoom);
        const double difference = std::abs(shown - printed) / (printed - kStart) * 100;
        sum += difference;
        if (difference > worst) worst = difference, worstAt = points;
        EXPECT_LE(difference, 0.5) << face.name << (face.bold ? " bold" : "") << (face.italic ? " italic" : "") << " "
                                   << points << " pt at " << zoom * 100 << " per cent: the window ends the run at "
                                   << shown << " twips, the paper at " << printed;
      }
      std::printf("%-15s%s%s %5.0f %7.3f%% %7.3f%%  (max at %.2f pt)\n", face.name, face.bold ? " B" : "  ",
                  face.italic ? " I" : "  ", zoom * 100, worst, sum / n, worstAt);
    }
  }
  paper.KillDoc();
}

// The window's notes are widgets over the page, whose fonts come in whole
// pixels: their text runs as long as the page (and so the paper) runs it.
TEST(TextRunEnd, ANotesWidgetRunsItsTextAsThePageDoes) {
  QtSurface page(14000, 600, 96);
  for (const char* face : {"arial", "times new roman", "courier new", "tahoma"}) {
    for (double points = 4; points <= 40; points += 0.25) {
      page.Font = SurfaceFont{};
      page.Font.name = face;
      page.Font.size = points;
      const double onPage = page.TextWidth(kRun);
      const double inWidget = QFontMetricsF(PageWidgetFont(page.Font)).horizontalAdvance(kRun) * 15;
      EXPECT_NEAR(inWidget / onPage, 1, 0.005) << face << " at " << points << " pt";
    }
  }
}

}  // namespace
}  // namespace kex
