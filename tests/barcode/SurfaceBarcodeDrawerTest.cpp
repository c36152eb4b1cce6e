/*
 * Checks barcode geometry on a surface that records draw calls instead of painting them. Each test
 * starts at (1000, 2000) with fresh fields, calls a drawing method and compares the recorded
 * coordinates with sums in twips or with the encoder's module string. Drawing uses up some of the
 * fields: BarHeight goes back to 0 in nearly every run, and the module drawer also clears
 * TextAngle, so loops set them again before the next call. Texts, sizes and angles that cannot be
 * drawn must leave the record empty.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <string>

#include "barcode/Code128.h"
#include "barcode/ModuleEncoder.h"
#include "barcode/SurfaceBarcodeDrawer.h"
#include "platform/RecordingSurface.h"

namespace kex {
namespace {

using Kind = SurfaceCallKind;

// Hands a run to the drawer of its mode as the draw pass does; false when the
// mode has none.
bool DrawBarcodeRun(BarcodeDrawer& drawer, Surface& surface, BarcodeFields& fields, double zoom,
                    std::string_view text) {
  switch (fields.BarcodeMode) {
    case kBarcodeCode39: drawer.DrawRunAsCode39(surface, fields, zoom, text); return true;
    case kBarcodeEan128: drawer.DrawRunAsEan128(surface, fields, zoom, text); return true;
    case kBarcodeCode128B: drawer.DrawRunAsCode128B(surface, fields, zoom, text); return true;
    default:
      // A mode without a symbology name, such as kBarcodeNone or 77, is turned away before the
      // drawer is called, so the fields keep their values. Code 39 has no such name either, but
      // its own case above catches it first.
      if (ModuleSymbologyName(fields.BarcodeMode).empty()) return false;
      drawer.DrawRunAsModuleBarcode(surface, fields, zoom, text);
      return true;
  }
}

struct DrawerFixture : ::testing::Test {
  // The start point is not at zero and its x and y differ, so swapped axes or a forgotten offset
  // show up in the coordinates.
  DrawerFixture() {
    surface.CurrentX = 1000;
    surface.CurrentY = 2000;
    surface.Font.size = 10;  // text height 250
  }
  RecordingSurface surface;
  BarcodeFields fields;
  SurfaceBarcodeDrawer drawer;
};

// The module string a module barcode drew at angle 0, read back from its
// bars, each of which must begin and end on a module's edge.
std::string ModulesDrawn(const RecordingSurface& s, double x0, int steps, size_t count) {
  // Modules start as light, and only recorded bars turn them dark, so a missing bar shows as zeros
  // in the comparison.
  std::string modules(count, '0');
  for (const auto& c : s.CallsOf(Kind::Bar)) {
    // With x0 1000 and 15 steps, a bar from 1030 to 1060 covers modules 2 and 3: the end, 4, is
    // not included.
    const double from = (c.x1 - x0) / steps, to = (c.x2 - x0) / steps;
    // EXPECT is needed here, because the ASSERT macros return without a value and do not compile
    // in a function that returns a string.
    EXPECT_EQ(from, std::floor(from)) << c.x1;
    EXPECT_EQ(to, std::floor(to)) << c.x2;
    for (auto j = static_cast<size_t>(from); j < static_cast<size_t>(to) && j < count; ++j) modules[j] = '1';
  }
  return modules;
}

// In these cases widths from 1 to 3 are taken as they stand and those from 4 up count as tenths,
// so 25 gives 2.5 and 4 gives 0.4. Anything below 1, and NaN, falls back to 1.
TEST(BarWidthFactorTest, Table) {
  struct Case {
    double barWidth, factor;
  } cases[] = {{1, 1},   {2, 2},     {3, 3},   {10, 1}, {15, 1.5}, {25, 2.5},
               {4, 0.4}, {1.5, 1.5}, {0.5, 1}, {0, 1},  {-2, 1},
               {std::numeric_limits<double>::quiet_NaN(), 1}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(BarWidthFactor(c.barWidth), c.factor) << c.barWidth;
}

TEST_F(DrawerFixture, ModuleWidthsFollowBarWidthAndZoom) {
  // Code 128: the start character's first bar is two modules.
  struct Case {
    // A Code 128 module is 15 twips times factor and zoom, rounded to a whole twip before it is
    // doubled. Width 25 gives 37.5, rounded to 38, so the bar is 76 and not 75; width 3 at zoom
    // 1.5 gives 67.5, then 68, then 136.
    double barWidth, zoom, firstBar;
  } cases[] = {{1, 1, 30}, {2, 1, 60}, {2, 2, 120}, {25, 1, 76}, {5, 1, 16}, {3, 1.5, 136}};
  for (const auto& c : cases) {
    surface.Clear();
    fields.BarWidth = c.barWidth;
    drawer.DrawRunAsCode128B(surface, fields, c.zoom, "AB");
    auto bars = surface.CallsOf(Kind::Bar);
    ASSERT_FALSE(bars.empty());
    EXPECT_EQ(bars[0].x1, 1000);
    // The bar takes the twip of advance that follows it.
    EXPECT_EQ(bars[0].x2 - bars[0].x1, c.firstBar + 1) << c.barWidth << " at " << c.zoom;
  }

  // A module barcode walks whole twips: factor 2.5 gives 37 steps a module.
  surface.Clear();
  // The same 37.5 twips that Code 128 rounds up to 38 are cut to 37 here. With any other step the
  // bar edges would miss the module grid and ModulesDrawn would report them.
  fields.BarWidth = 25;
  fields.BarcodeMode = kBarcodeEan8;
  drawer.DrawRunAsModuleBarcode(surface, fields, 1, "96385074");
  std::string expected = EncodeBarcodeModules("EAN8", "96385074");
  EXPECT_EQ(ModulesDrawn(surface, 1000, 37, expected.size()), expected);

  // Code 39: a narrow bar of factor 2 is 20 twips.
  surface.Clear();
  fields.BarWidth = 2;
  drawer.DrawRunAsCode39(surface, fields, 1, "1");
  auto bars = surface.CallsOf(Kind::Bar);
  ASSERT_FALSE(bars.empty());
  EXPECT_EQ(bars[0].x1, 1000);
  EXPECT_EQ(bars[0].x2, 1020);
}

TEST_F(DrawerFixture, BarHeights) {
  for (int run = 0; run < 4; ++run) {
    for (double barHeight : {300.0, 0.0}) {
      surface.Clear();
      // Set again in every round, since the run before has left it at 0, which would select the
      // text height.
      fields.BarHeight = barHeight;
      fields.BarcodeMode = kBarcodeEan13;
      switch (run) {
        case 0: drawer.DrawRunAsCode39(surface, fields, 1.5, "AB"); break;
        case 1: drawer.DrawRunAsCode128B(surface, fields, 1.5, "AB"); break;
        case 2: drawer.DrawRunAsEan128(surface, fields, 1.5, "(01)12"); break;
        case 3: drawer.DrawRunAsModuleBarcode(surface, fields, 1.5, "400638133393"); break;
      }
      ASSERT_FALSE(surface.calls.empty()) << run;
      // The zoom scales a given height, 300 * 1.5 = 450, but not the text height, which stays 250
      // at the same zoom.
      double expected = barHeight ? 450 : 250;  // 0: the text height of the font
      // This covers every recorded call, not only the bars, so whatever is drawn between them must
      // have the same height.
      for (const auto& c : surface.calls) ASSERT_EQ(c.y2 - c.y1, expected) << run;
      EXPECT_EQ(fields.BarHeight, 0) << run;
    }
  }
}

TEST_F(DrawerFixture, ModuleBarcodeAtEachAngle) {
  fields.BarcodeMode = kBarcodeEan13;
  fields.BarHeight = 100;
  const std::string modules = EncodeBarcodeModules("EAN13", "400638133393");

  drawer.DrawRunAsModuleBarcode(surface, fields, 1, "400638133393");
  EXPECT_EQ(ModulesDrawn(surface, 1000, 15, modules.size()), modules);
  auto bars = surface.CallsOf(Kind::Bar);
  // Twelve digits with two bars each make 24, and the two guards and the centre pattern add two
  // bars each, which gives 30.
  ASSERT_EQ(bars.size(), 30u);  // the bars of EAN-13, neighbouring dark modules as one
  EXPECT_EQ(bars.front().x1, 1000);  // the symbol begins at the start point
  // 95 modules of 15 twips are 1425, so the last bar ends at 2425.
  EXPECT_EQ(bars.back().x2, 1000 + 15 * 95);
  for (const auto& b : bars) {
    EXPECT_EQ(b.y1, 2000);
    EXPECT_EQ(b.y2, 2100);
  }
  EXPECT_EQ(fields.TextAngle, 0);

  // 90: bars lie to the right of the start point and the symbol runs upwards
  // from it; 180 runs downwards, beginning one twip below it.
  for (int angle : {90, 180}) {
    surface.Clear();
    // The drawer has put the angle back to 0, so each round must set it again or it would draw
    // level.
    fields.TextAngle = angle;
    fields.BarHeight = 100;
    drawer.DrawRunAsModuleBarcode(surface, fields, 1, "400638133393");
    bars = surface.CallsOf(Kind::Bar);
    ASSERT_EQ(bars.size(), 30u) << angle;
    // At 90 the symbol goes from 2000 up to 2000 - 1425 = 575, at 180 from 2001 down to 3426. A
    // bar's y1 is its beginning in running direction, so at 90 y1 is larger than y2.
    const double start = angle == 90 ? 2000 : 2001, direction = angle == 90 ? -1 : 1;
    EXPECT_EQ(bars.front().y1, start) << angle;
    EXPECT_EQ(bars.back().y2, start + direction * 15 * 95) << angle;
    std::string drawn(modules.size(), '0');
    for (const auto& b : bars) {
      EXPECT_EQ(b.x1, 1000);
      EXPECT_EQ(b.x2, 1100);
      // The walk ends only when y meets y2 exactly, so it relies on bars that are whole multiples
      // of 15 long. At 90, y 1985 gives (1985 - 2000) * -1 / 15 = module 1.
      for (double y = b.y1; y != b.y2; y += direction * 15) drawn[static_cast<size_t>((y - start) * direction / 15)] = '1';
    }
    EXPECT_EQ(drawn, modules) << angle;
    EXPECT_EQ(fields.TextAngle, 0);
  }

  // Any other angle draws nothing and still ends at 0.
  surface.Clear();
  fields.TextAngle = 45;
  drawer.DrawRunAsModuleBarcode(surface, fields, 1, "400638133393");
  EXPECT_TRUE(surface.calls.empty());
  EXPECT_EQ(fields.TextAngle, 0);
}

TEST_F(DrawerFixture, Code39Geometry) {
  fields.BarHeight = 100;
  drawer.DrawRunAsCode39(surface, fields, 1, "A");
  // Kept as the reference for the lower-case run further down, because the surface is cleared
  // before it.
  RecordingSurface upper = surface;
  // Start, "A" and stop: 9 narrow bars of 10 twips and 6 wide ones of 30,
  // from the start point to the end of the last bar over 604 twips.
  auto bars = surface.CallsOf(Kind::Bar);
  // A Code 39 character has five bars, and in "A" and in the start and stop character two of them
  // are wide: 3 * 5 = 15 bars, 6 of them wide.
  ASSERT_EQ(bars.size(), 15u);
  EXPECT_EQ(std::count_if(bars.begin(), bars.end(), [](const SurfaceCall& b) { return b.x2 - b.x1 == 10; }), 9);
  EXPECT_EQ(std::count_if(bars.begin(), bars.end(), [](const SurfaceCall& b) { return b.x2 - b.x1 == 30; }), 6);
  EXPECT_EQ(bars.front().x1, 1000);
  EXPECT_EQ(bars.back().x2, 1000 + 604);

  surface.Clear();
  fields.BarHeight = 100;
  drawer.DrawRunAsCode39(surface, fields, 1, "a");
  // The sizes must agree before the loop, which uses one index for both lists.
  ASSERT_EQ(surface.calls.size(), upper.calls.size());
  for (size_t i = 0; i < surface.calls.size(); ++i) EXPECT_EQ(surface.calls[i].x1, upper.calls[i].x1);

  // 90 grows upwards with bars to the right, 180 downwards.
  for (int angle : {90, 180}) {
    surface.Clear();
    fields.TextAngle = angle;
    fields.BarHeight = 100;
    drawer.DrawRunAsCode39(surface, fields, 1, "A");
    ASSERT_EQ(surface.CountOf(Kind::Bar), 15u) << angle;
    double lo = 1e9, hi = -1e9;
    for (const auto& c : surface.calls) {
      EXPECT_EQ(c.x1, 1000);
      EXPECT_EQ(c.x2, 1100);
      // Both ends go into the minimum and the maximum, because a call that runs upwards has its
      // smaller y in y2.
      lo = std::min({lo, c.y1, c.y2});
      hi = std::max({hi, c.y1, c.y2});
    }
    EXPECT_EQ(hi - lo, 604) << angle;
    // The start point is the lowest edge of a symbol that runs upwards and the highest edge of one
    // that runs downwards.
    EXPECT_EQ(angle == 90 ? hi : lo, 2000) << angle;
    // Code 39 leaves the angle as it was, unlike the module drawer, which sets it to 0. The same
    // holds at 45 degrees below, where nothing is drawn but the height is still used up.
    EXPECT_EQ(fields.TextAngle, angle);
  }

  surface.Clear();
  fields.TextAngle = 45;
  fields.BarHeight = 100;
  drawer.DrawRunAsCode39(surface, fields, 1, "A");
  EXPECT_TRUE(surface.calls.empty());
  EXPECT_EQ(fields.TextAngle, 45);
  EXPECT_EQ(fields.BarHeight, 0);
}

TEST_F(DrawerFixture, SurfaceStateIsGivenBack) {
  surface.DrawWidth = 3;
  surface.ForeColor = 0x0000FF;
  fields.BarcodeMode = kBarcodeCode128C;
  // Set once for all four runs. That works because the module drawer, the only one to clear the
  // angle, comes last.
  fields.TextAngle = 90;
  for (int run = 0; run < 4; ++run) {
    surface.Clear();
    fields.BarHeight = 200;
    switch (run) {
      case 0: drawer.DrawRunAsCode39(surface, fields, 1, "KEX"); break;
      case 1: drawer.DrawRunAsCode128B(surface, fields, 1, "Kex"); break;
      case 2: drawer.DrawRunAsEan128(surface, fields, 1, "(01)12"); break;
      case 3: drawer.DrawRunAsModuleBarcode(surface, fields, 1, "123456"); break;
    }
    ASSERT_FALSE(surface.calls.empty()) << run;
    for (const auto& c : surface.calls) {
      // While bars are drawn the pen must be 1 wide, whatever the caller had set. The checks after
      // this loop ask for the caller's 3 and the start point back.
      EXPECT_EQ(c.state.DrawWidth, 1) << run;
      EXPECT_FALSE(c.color) << run;  // bars take the fore colour
      EXPECT_EQ(c.EffectiveColor(), 0x0000FF);
    }
    EXPECT_EQ(surface.DrawWidth, 3) << run;
    EXPECT_EQ(surface.CurrentX, 1000) << run;
    EXPECT_EQ(surface.CurrentY, 2000) << run;
    EXPECT_EQ(fields.BarHeight, 0) << run;
    EXPECT_EQ(fields.TextAngle, run == 3 ? 0 : 90) << run;
  }
}

TEST_F(DrawerFixture, EmptyRuns) {
  surface.DrawWidth = 4;
  fields.TextAngle = 90;
  fields.BarHeight = 300;
  // A run of blanks counts as empty for Code 39 and leaves the height alone, while the other three
  // drawers use the height up even without text.
  drawer.DrawRunAsCode39(surface, fields, 1, "  ");
  EXPECT_EQ(fields.BarHeight, 300);  // kept for the next Code 39 run with text
  drawer.DrawRunAsCode128B(surface, fields, 1, "");
  EXPECT_EQ(fields.BarHeight, 0);
  fields.BarHeight = 300;
  drawer.DrawRunAsEan128(surface, fields, 1, "");
  EXPECT_EQ(fields.BarHeight, 0);
  EXPECT_EQ(fields.TextAngle, 90);
  fields.BarHeight = 300;
  fields.BarcodeMode = kBarcodeEan13;
  drawer.DrawRunAsModuleBarcode(surface, fields, 1, "");
  EXPECT_EQ(fields.BarHeight, 0);
  // The module drawer clears the angle for an empty text too; the three runs before it left it at
  // 90.
  EXPECT_EQ(fields.TextAngle, 0);
  EXPECT_TRUE(surface.calls.empty());
  EXPECT_EQ(surface.DrawWidth, 4);
}

// Texts a symbology cannot carry draw nothing: neither the error marker read
// as modules, nor a substitute character, nor a blank in place of a letter.
TEST_F(DrawerFixture, TextsThatCannotBeEncodedDrawNothing) {
  // Each text breaks a rule of its symbology: too few digits or a letter for EAN-13, an odd count
  // for interleaved 2/5, which codes digits in pairs, a dash in the digits-only code set C, or a
  // character outside the Code 39 set. The asterisk is reserved there for start and stop, and code
  // set B has no tab.
  struct Case {
    int16_t mode;
    const char* text;
  } cases[] = {
      {kBarcodeEan13, "12"},           {kBarcodeEan13, "40063813339X"},
      {kBarcode25Interleaved, "123"},  {kBarcodeCode32, "1234567"},
      {kBarcodeCode128C, "12-34"},     {kBarcodeCode39, "A@B"},
      {kBarcodeCode39, "AB*CD"},       {kBarcodeCode39, "A#B"},
      {kBarcodeCode39, "caf\xE9"},     {kBarcodeCode128B, "tab\there"},
      {kBarcodeCode128B, "caf\xE9"},   {kBarcodeEan128, "-./"},
  };
  for (const auto& c : cases) {
    surface.Clear();
    fields.BarcodeMode = c.mode;
    fields.BarHeight = 100;
    // True means that the mode has a drawer, not that anything was drawn. The refused text still
    // uses up the height.
    EXPECT_TRUE(DrawBarcodeRun(drawer, surface, fields, 1, c.text));
    EXPECT_TRUE(surface.calls.empty()) << c.mode << " " << c.text;
    EXPECT_EQ(fields.BarHeight, 0);
  }
}

TEST_F(DrawerFixture, AbsurdSizesDrawNothingAndEnd) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    // Each row has one impossible value and is otherwise ordinary, so a failure points at that
    // value. Width 1e12 counts as tenths and still asks for modules of 1.5e12 twips. A drawer that
    // stepped through such a size might never return, so coming back at all is part of the result.
    double barWidth, zoom, x, barHeight;
  } cases[] = {
      {1e12, 1, 1000, 100}, {2, 1e9, 1000, 100}, {1, 1, nan, 100},
      {1, 1, 1e15, 100},    {1, 1, 1000, 1e30},  {1, 0, 1000, 100},
      {1, -1, 1000, 100},   {1, 1, 1000, nan},
  };
  for (const auto& c : cases) {
    for (int16_t mode : {kBarcodeCode39, kBarcodeCode128B, kBarcodeEan128, kBarcodeEan13}) {
      surface.Clear();
      // Put in place for every run, so that a NaN or huge x from an earlier row does not carry
      // over.
      surface.CurrentX = c.x;
      fields.BarcodeMode = mode;
      fields.BarWidth = c.barWidth;
      fields.BarHeight = c.barHeight;
      DrawBarcodeRun(drawer, surface, fields, c.zoom, "4006381333931");
      EXPECT_TRUE(surface.calls.empty()) << mode << " width " << c.barWidth << " zoom " << c.zoom;
    }
  }
}

TEST_F(DrawerFixture, EveryModeDraws) {
  // Gives the number of recorded calls, and 0 both when the mode has no drawer and when its drawer
  // drew nothing. Angle and height are set anew because the runs before may have changed them.
  auto firstKind = [&](int16_t mode, const char* text) {
    surface.Clear();
    fields.BarcodeMode = mode;
    fields.TextAngle = 0;
    fields.BarHeight = 100;
    bool drawn = DrawBarcodeRun(drawer, surface, fields, 1, text);
    return drawn && !surface.calls.empty() ? surface.calls.size() : size_t{0};
  };
  EXPECT_GT(firstKind(kBarcodeCode39, "KEX"), 0u);
  EXPECT_GT(firstKind(kBarcodeCode128B, "Kex"), 0u);
  struct Case {
    int16_t mode;
    const char* text;
  } modules[] = {{kBarcodeEan13, "400638133393"}, {kBarcodeEan8, "96385074"},
                 {kBarcodeCode32, "012345676"},   {kBarcodeCode128C, "123"},
                 {kBarcode25Barre, "1"},          {kBarcode25Interleaved, "12"},
                 {kBarcode25Industrial, "1"}};
  for (const auto& m : modules) EXPECT_GT(firstKind(m.mode, m.text), 0u) << m.mode;
  EXPECT_GT(firstKind(kBarcodeEan128, "(01)1234"), 0u);

  surface.Clear();
  fields.BarcodeMode = kBarcodeNone;
  EXPECT_FALSE(DrawBarcodeRun(drawer, surface, fields, 1, "KEX"));
  fields.BarcodeMode = 77;
  EXPECT_FALSE(DrawBarcodeRun(drawer, surface, fields, 1, "KEX"));
  EXPECT_TRUE(surface.calls.empty());
  EXPECT_EQ(ModuleSymbologyName(kBarcode25Industrial), "2/5IND");
  // An empty name is right for Code 39, which has a drawing method of its own and does not go
  // through the module drawer.
  EXPECT_EQ(ModuleSymbologyName(kBarcodeCode39), "");
}

}  // namespace
}  // namespace kex
