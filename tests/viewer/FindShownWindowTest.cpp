// The window's find over text split across command blocks: it goes to the
// page that shows the text whole, and highlights it where the page draws
// it, every run and printed page word of it.
#include <gtest/gtest.h>

#include <QApplication>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/Clock.h"
#include "platform/Desktop.h"
#include "platform/MessageBoxes.h"
#include "support/ShownTextCases.h"
#include "viewer/DocumentEngine.h"
#include "viewer/PagePicture.h"
#include "viewer/ViewerContext.h"
#include "viewer/rpg_01.h"
#include "ViewerTestSupport.h"

using namespace kex;

namespace {

struct FindShownWindow : ::testing::Test, kextest::MainWindowParts {
  FindShownWindow() { report = dir / "shown.kex"; }
  rpg_01& Load(const std::string& text) {
    kextest::WriteFile(report, text);
    if (!window) MakeWindow();
    window->LoadReport(report);
    return *window;
  }
  int32_t Page() const { return engine->CurrentPage(); }

  std::string report;
};

// Where pixels of a kind lie on a picture.
struct Extent {
  int left = INT_MAX, right = -1, top = INT_MAX, bottom = -1;
  bool Empty() const { return right < 0; }
  void Add(int x, int y) {
    left = std::min(left, x);
    right = std::max(right, x);
    top = std::min(top, y);
    bottom = std::max(bottom, y);
  }
};
bool IsHighlight(QRgb c) { return (c & 0xFFFFFF) == (qRgb(0, 0, 145) & 0xFFFFFF); }
bool IsInk(QRgb c) { return qRed(c) + qGreen(c) + qBlue(c) < 384 && !IsHighlight(c); }
template <class Kind>
Extent ExtentOf(const QImage& image, Kind kind) {
  const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
  Extent e;
  for (int y = 0; y < rgb.height(); ++y)
    for (int x = 0; x < rgb.width(); ++x)
      if (kind(rgb.pixel(x, y))) e.Add(x, y);
  return e;
}
// The widest run of columns between left and right that holds no highlight.
int WidestGap(const QImage& image, const Extent& lit) {
  const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
  int widest = 0, gap = 0;
  for (int x = lit.left; x <= lit.right; ++x) {
    bool any = false;
    for (int y = lit.top; y <= lit.bottom && !any; ++y) any = IsHighlight(rgb.pixel(x, y));
    gap = any ? 0 : gap + 1;
    widest = std::max(widest, gap);
  }
  return widest;
}

}  // namespace

// One line of text on page 2, alone: the highlight find leaves covers the
// ink the page drew there when the whole line shows the text, and is one
// stretch as wide as that ink; where a block sets the text apart, only the
// part found is lit.
TEST_F(FindShownWindow, HighlightLiesWhereThePageDrawsTheText) {
  struct Case {
    const char* line;
    const char* text;
    bool whole;  // the text found is all the line shows
  } cases[] = {
      {"{100}Prod{B=1}uct 7", "product 7", true},
      {"{100}Pr{S=14}od{I=1;C=12}uct", "product", true},
      {"{100}Sheet{PAG}done", "sheet 2 done", true},
      {"{100}Pro{TAB=10}duct", "product", true},
      {"{100}{TR=N}Pro {F=Courier} duct", "pro  duct", true},
      {"{100}Prod{TAB=600}uct", "prod", false},
      // Its blank trimmed: "of2".
      {"{100}Page @@pag of {CS=204}@@ofpag", "page 2 of2", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    rpg_01& w = Load(std::string("REPORT_TITLE=Lit\r\nPAPERSIZE=A4\r\nSPACING=240\r\n[HEADER]\r\n[DATA]\r\n") +
                     "{100}One{\\N}{\\NP}\r\n{\\N}\r\n{\\N}\r\n" + c.line + "{\\N}\r\n");
    w.GoToPageNumber(2);
    const QImage plain = w.p1->Image().copy();
    boxes.shown.clear();
    w.RunViewerCommand(std::string("KEXCMDFIND=\"") + c.text + "\",0,1");
    ASSERT_EQ(Page(), 2);
    ASSERT_TRUE(boxes.shown.empty()) << boxes.shown.front().text;
    const QImage lit = w.p1->Image();
    const Extent ink = ExtentOf(plain, IsInk), shown = ExtentOf(lit, IsHighlight);
    ASSERT_FALSE(ink.Empty());
    ASSERT_FALSE(shown.Empty());
    EXPECT_LE(WidestGap(lit, shown), 1);  // the runs found side by side
    EXPECT_LE(shown.top, ink.top);
    EXPECT_GE(shown.bottom, ink.bottom);
    EXPECT_LE(shown.left, ink.left);
    EXPECT_GE(shown.left, ink.left - 3);
    if (c.whole) {
      EXPECT_GE(shown.right, ink.right);
      EXPECT_LE(shown.right, ink.right + 12);  // a run's box takes its blanks when not trimmed
    } else {
      EXPECT_LT(shown.right, ink.right - 20);
    }
  }
}

// Generated reports through the window's find from page 1: the page the
// rules of the page tell, highlighted, or the message and the page shown.
TEST_F(FindShownWindow, GeneratedSplitsAreFoundAsThePageShowsThem) {
  const kextest::Seeds seeds = kextest::SeedsOf("KEX_SHOWN_SEEDS", 2001, 30);
  for (uint32_t seed = seeds.first; seed < seeds.first + seeds.count; ++seed) {
    const kextest::ShownCase c = kextest::shown::MakeCase(seed);
    SCOPED_TRACE("seed " + std::to_string(seed) + ": \"" + c.needle + "\" in " + c.line);
    rpg_01& w = Load(c.report);
    boxes.shown.clear();
    w.RunViewerCommand("KEXCMDFIND=\"" + c.needle + "\"," + std::to_string(c.matchCase) + ",1");
    const QImage lit = w.p1->Image();
    if (c.page == 0) {
      EXPECT_EQ(Page(), 1);
      ASSERT_FALSE(boxes.shown.empty());
      EXPECT_EQ(boxes.shown.back().text, ctx.language(280));
      continue;
    }
    EXPECT_EQ(Page(), c.page);
    EXPECT_FALSE(ExtentOf(lit, IsHighlight).Empty());
    EXPECT_TRUE(engine->FoundPlace().has_value());
  }
}
