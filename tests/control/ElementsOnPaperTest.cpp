// Elements at the ends of their ranges drawn alike in the window and on
// paper, or said where neither can draw them: circles about as wide as
// their pens, pens of less than a dot, yellow notes full to their foot,
// barcodes at angles no symbol is drawn at or reaching off the page.
#include <gtest/gtest.h>

#include <QImage>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "control/WindowBesidePaper.h"
#include "document/PageFit.h"
#include "support/PageInk.h"

namespace {

using kextest::ControlFixture;
using kextest::PdfWord;
using kextest::Window;

// The window's dot at 100 per cent.
constexpr double kTwipsPerDot = 15;

// The ink of `picture` within the square of `half` dots either side of
// (x, y), and whether the dot at its middle is ink.
struct InkAround {
  int count = 0;
  bool middle = false;
};
InkAround InkNear(const QImage& picture, double x, double y, int half) {
  InkAround ink;
  const int cx = static_cast<int>(std::floor(x)), cy = static_cast<int>(std::floor(y));
  for (int dy = -half; dy <= half; ++dy)
    for (int dx = -half; dx <= half; ++dx)
      if (picture.rect().contains(cx + dx, cy + dy) && kextest::IsInk(picture.pixel(cx + dx, cy + dy))) ++ink.count;
  ink.middle = picture.rect().contains(cx, cy) && kextest::IsInk(picture.pixel(cx, cy));
  return ink;
}

// A circle's pen is centred on its radius, in the window and on paper: the
// area between the pen's edges, a ring around a hole or, with a pen at
// least as wide as the circle, a disc, as large either way on every route.
TEST(ElementsOnPaper, ACirclesPenIsCentredOnItsRadius) {
  ControlFixture f;
  struct Case {
    const char* command;
    double x, y, radius;  // twips: the centre on the page, the radius
    int pen;              // dots
  } cases[] = {
      {"{W=19;CIRCLE=800,600,9}", 800, 600, 9, 19},
      {"{W=19;CIRCLE=2000,600,40}", 2000, 600, 40, 19},
      {"{W=8;CIRCLE=4400,600,9}", 4400, 600, 9, 8},
      {"{W=12;CIRC=1998,1498,4}", 2000, 1500, 2, 12},
      {"{W=6;CIRCLE=800,2200,450}", 800, 2200, 450, 6},
      {"{W=3;CIRCLE=2600,2200,300}", 2600, 2200, 300, 3},
      {"{W=1;CIRCLE=4400,2200,375}", 4400, 2200, 375, 1},
  };
  std::string text = "PAPERSIZE=A6\n[HEADER]\n[DATA]\n{C=255,0,0}";
  for (const Case& c : cases) text += c.command;
  text += "{C=0;W=1}{\\N}\n";
  const std::string report = f.Write("circles.kex", text);
  Window window(f, report);
  ASSERT_TRUE(window.loaded);
  std::vector<std::pair<std::string, QImage>> pictures = {{"window", window.Page(1)}};
  for (const std::string program : kextest::kPrograms) {
    const kextest::Printed p = kextest::PrintWith(f, program, report, f.dir / "circles.pdf");
    ASSERT_TRUE(p.ok) << program << ": " << p.run.err << p.run.out;
    pictures.push_back({program, kextest::PdfPage(f.dir / "circles.pdf", 1)});
  }
  for (const Case& c : cases) {
    const double r = c.radius / kTwipsPerDot, outer = r + c.pen / 2.0, inner = r - c.pen / 2.0;
    const double owed = std::numbers::pi * (outer * outer - (inner > 0 ? inner * inner : 0));
    // Edges fall on either side of a dot's middle: a dot's width along them.
    const double edges = 2 * std::numbers::pi * (outer + std::max(inner, 0.0)) + 4;
    for (const auto& [route, picture] : pictures) {
      SCOPED_TRACE(route + ": " + c.command);
      const InkAround ink = InkNear(picture, c.x / kTwipsPerDot, c.y / kTwipsPerDot, static_cast<int>(outer) + 3);
      EXPECT_NEAR(ink.count, owed, edges);
      // A hole of a dot or more is paper; a disc is ink to its middle.
      if (inner >= 1) EXPECT_FALSE(ink.middle);
      if (inner <= 0) EXPECT_TRUE(ink.middle);
    }
  }
}

// The thickness, in dots, of the rule each line draws across the page at
// x, from the top of the page down.
std::vector<int> RuleThicknesses(const QImage& picture, int x) {
  std::vector<int> rules;
  int run = 0;
  for (int y = 0; y <= picture.height(); ++y) {
    if (y < picture.height() && kextest::StrongInk(picture.pixel(x, y))) {
      ++run;
    } else if (run > 0) {
      rules.push_back(run);
      run = 0;
    }
  }
  return rules;
}

// A pen of less than a dot, none or no number draws with one dot after a
// wide pen, without a word, in the window and on paper; a pen wider than
// any page takes is left out and said, the pen kept.
TEST(ElementsOnPaper, APenBelowOneDotDrawsWithOne) {
  ControlFixture f;
  const std::string report = f.Write(
      "pens.kex",
      "PAPERSIZE=A6\n[HEADER]\n[DATA]\n{\\N}\n"
      "{W=8}{LINE=100,4000}{W=0}{SPACING=400;\\N}\n{LINE=100,4000}{W=8}{SPACING=400;\\N}\n"
      "{W=-3}{LINE=100,4000}{W=8}{SPACING=400;\\N}\n{W=abc}{LINE=100,4000}{W=8}{SPACING=400;\\N}\n"
      "{W=0.4}{LINE=100,4000}{W=6}{SPACING=400;\\N}\n{W=251}{LINE=100,4000}{SPACING=400;\\N}\n");
  Window window(f, report);
  ASSERT_TRUE(window.loaded);
  const std::vector<int> owed = {8, 1, 1, 1, 1, 6};
  EXPECT_EQ(RuleThicknesses(window.Page(1), 100), owed) << "window";
  for (const std::string program : kextest::kPrograms) {
    const kextest::Printed p = kextest::PrintWith(f, program, report, f.dir / "pens.pdf");
    ASSERT_TRUE(p.ok) << program << ": " << p.run.err << p.run.out;
    EXPECT_EQ(RuleThicknesses(kextest::PdfPage(f.dir / "pens.pdf", 1), 100), owed) << program;
    const std::string said = p.run.err + p.run.out;
    for (const char* quiet : {"W=0:", "W=-3:", "W=abc:", "W=0.4:"})
      EXPECT_EQ(said.find(quiet), std::string::npos) << program << ": " << said;
    EXPECT_NE(said.find("W=251: " + f.process->Language(207)), std::string::npos) << program << ": " << said;
  }
}

// A yellow note prints every line its box holds whole, as the window's
// note shows them: the lines it was given and the lines its words wrap
// into, each inside the box, and none below its foot.
TEST(ElementsOnPaper, AYellowNotePrintsEveryLineItsBoxHolds) {
  ControlFixture f;
  struct Case {
    const char* note;  // the note's commands
    double x, y, width, height;
    std::vector<std::string> printed;  // the words paper shows, in order
  } cases[] = {
      {"{YnoteText=Yellow note on page one}\n{YnoteText=second line}\n{YNote=1000,1500,2600,700,Tahoma,8,0,0}\n",
       1000, 1500, 2600, 700, {"Yellow", "note", "on", "page", "one", "second", "line"}},
      // One text that wraps.
      {"{YnoteText=wrapping words of one text that go on and on}\n{YNote=1000,1500,1400,900,Tahoma,8,0,0}\n", 1000,
       1500, 1400, 900, {"wrapping", "words", "of", "one", "text", "that", "go", "on", "and", "on"}},
      // A box its text overfills: the lines below its foot stay unseen.
      {"{YnoteText=one}\n{YnoteText=two}\n{YnoteText=three}\n{YnoteText=four}\n"
       "{YNote=1000,1500,2600,620,Tahoma,8,0,0}\n",
       1000, 1500, 2600, 620, {"one", "two"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    const std::string report =
        f.Write("note.kex", std::string("PAPERSIZE=A6\n[HEADER]\n[DATA]\n") + c.note + "{S=8}{100}WORDS{\\N}\n");
    for (const std::string program : kextest::kPrograms) {
      SCOPED_TRACE(program);
      const kextest::Printed p = kextest::PrintWith(f, program, report, f.dir / "note.pdf");
      ASSERT_TRUE(p.ok) << p.run.err << p.run.out;
      std::vector<std::string> printed;
      for (const PdfWord& w : kextest::PdfWords(f.dir / "note.pdf")) {
        if (w.text == "WORDS") continue;
        printed.push_back(w.text);
        // Points from the page's corner; the report's margins are none.
        EXPECT_GE(w.y, c.y / 20 - 0.5) << w.text;
        EXPECT_LE(w.bottom, (c.y + c.height) / 20 + 0.5) << w.text;
        EXPECT_GE(w.x, c.x / 20 - 0.5) << w.text;
      }
      EXPECT_EQ(printed, c.printed);
    }
  }
}

// A barcode turned to an angle no symbol is drawn at, of every kind, is
// left out and said, naming the run; one turned to grow upward from a
// page's first line reaches past the page's top and is said cut. The
// window's status says it of the page shown, every program of the pages it
// prints. Upright, turned down, or growing up into room the page has,
// nothing is said.
TEST(ElementsOnPaper, ABarcodeNoPageShowsWholeIsSaid) {
  ControlFixture f;
  const std::string above = kextest::Lines("{S=8}{100}ABOVE%02d{\\N}\n", 12);
  struct Case {
    std::string lines;  // the report's lines
    std::string line;   // the line named
    const char* run;    // the run named, nullptr: nothing is said
    int angle;
    bool top;  // cut by the page's top, not left out
  } cases[] = {
      {"", "{S=30;6000;BARHEIGHT=1500;ANG=45;B128B}ROT{NOBAR;ANG=0;\\N}", "B128B \"ROT\"", 45, false},
      {"", "{BARHEIGHT=500;ANG=300;BAR}{100}K39{NOBAR;ANG=0}{\\N}", "B39 \"K39\"", 300, false},
      {"", "{BARHEIGHT=500;ANG=135;BEAN128}{100}Kex1{NOBAR;ANG=0}{\\N}", "BEAN128 \"Kex1\"", 135, false},
      // A module barcode turns the run that ends where its block does.
      {above, "{BARHEIGHT=500;100;ANG=1;EAN13}4006381333931{NOBAR;ANG=0}{\\N}", "EAN13 \"4006381333931\"", 1, false},
      {"", "{BARHEIGHT=500;ANG=90;B128B}{2000}Kex12{NOBAR;ANG=0}{\\N}", "B128B \"Kex12\"", 90, true},
      {"", "{BARHEIGHT=500;2000;VERT;B2OF5INT}1234{NOBAR;ANG=0}{\\N}", "B2OF5INT \"1234\"", 90, true},
      {above, "{BARHEIGHT=500;ANG=90;B128B}{2000}Kex12{NOBAR;ANG=0}{\\N}", nullptr, 90, false},
      {"", "{BARHEIGHT=500;ANG=180;B128B}{2000}Kex12{NOBAR;ANG=0}{\\N}", nullptr, 180, false},
      {"", "{BARHEIGHT=500;ANG=360;B128B}{2000}Kex12{NOBAR;ANG=0}{\\N}", nullptr, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const std::string report =
        f.Write("turned.kex", "PAPERSIZE=A6\n[HEADER]\n[DATA]\n" + c.lines + c.line + "\n{S=8}{100}AFTER{\\N}\n");
    Window window(f, report);
    ASSERT_TRUE(window.loaded);
    window.Page(1);
    const std::string status = kex::paging::PageFitText(window.snap.session, 1);
    const std::string run = c.run ? c.run : "";
    const std::string shown =
        c.top ? " " + f.process->Language(444) + " " + run
              : " " + f.process->Language(443) + " " + run + " at " + std::to_string(c.angle) + " degrees";
    EXPECT_EQ(status, c.run ? shown : "");
    ASSERT_FALSE(window.snap.statuses.empty());
    EXPECT_TRUE(window.snap.statuses.back().ends_with(status)) << window.snap.statuses.back();
    const std::string note =
        "turned.kex: line \"" + c.line + "\": the barcode " + run +
        (c.top ? " turned 90 degrees grows up past the page's top on page 1, so the page cuts it."
               : " is turned " + std::to_string(c.angle) +
                     " degrees, and barcodes are drawn only upright or turned 90 or 180 degrees, so it was left out "
                     "on page 1.");
    for (const std::string program : kextest::kPrograms) {
      SCOPED_TRACE(program);
      const kextest::Printed p = kextest::PrintWith(f, program, report, f.dir / "turned.pdf");
      ASSERT_TRUE(p.ok) << p.run.err << p.run.out;
      const std::string said = p.run.err + p.run.out;
      if (c.run) EXPECT_NE(said.find(note), std::string::npos) << said;
      else EXPECT_EQ(said.find("the barcode"), std::string::npos) << said;
    }
  }
}

}  // namespace
