#include "printinterp/PrintBarcodes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "barcode/ModuleEncoder.h"
#include "printinterp/PrintFixture.h"

using namespace kex;
using kextest::PrintFixture;

namespace {

constexpr const char* kEan13 = "5901234123457";

// The module string a printed symbol stands for, read from its bars along
// the symbol from `origin`, 15 twips a module at bar width 1; every bar
// begins and ends on a module's edge.
std::string ModulesFromBars(const std::vector<SurfaceCall>& bars, double origin, size_t length, int angle) {
  std::string modules(length, '0');
  for (const SurfaceCall& b : bars) {
    const double from = angle == 0 ? b.x1 - origin : angle == 90 ? origin - b.y1 : b.y1 - origin - 1;
    const double to = angle == 0 ? b.x2 - origin : angle == 90 ? origin - b.y2 : b.y2 - origin - 1;
    EXPECT_EQ(std::fmod(from, 15), 0) << from;
    EXPECT_EQ(std::fmod(to, 15), 0) << to;
    for (auto i = static_cast<size_t>(from / 15); i < static_cast<size_t>(to / 15) && i < length; ++i) modules[i] = '1';
  }
  return modules;
}

TEST(PrintBarcodes, AnEan13SymbolPrintsTheSharedEncodersModules) {
  const std::string expected = EncodeBarcodeModules("EAN13", kEan13);
  ASSERT_FALSE(IsBarcodeError(expected));

  // Upright from the start point, runs of dark modules one bar each, as
  // tall as a text line of arial 8.
  PrintFixture f;
  f.Print(std::string("{600;EAN13}") + kEan13);
  const auto bars = f.printer.CallsOf(SurfaceCallKind::Bar);
  EXPECT_EQ(ModulesFromBars(bars, 600, expected.size(), 0), expected);
  EXPECT_EQ(bars.size(), 30u);
  EXPECT_EQ(f.printer.CountOf(SurfaceCallKind::Line), 0u);
  for (const SurfaceCall& b : bars) EXPECT_EQ(b.y2 - b.y1, 200);

  // Upwards from the printer's Y, and downwards a twip below it.
  for (const char* turn : {"VERT", "VERTBAR"}) {
    PrintFixture t;
    t.layout.CurrentY = 3000;
    t.Print(std::string("{") + turn + ";EAN13}" + kEan13);
    const auto across = t.printer.CallsOf(SurfaceCallKind::Bar);
    ASSERT_FALSE(across.empty()) << turn;
    const int angle = std::string(turn) == "VERT" ? 90 : 180;
    EXPECT_EQ(ModulesFromBars(across, across.front().state.CurrentY, expected.size(), angle), expected) << turn;
    EXPECT_EQ(across.front().x2 - across.front().x1, 200) << turn;
  }
}

TEST(PrintBarcodes, ModuleKindsDrawNothingForWhatTheyCannotEncode) {
  PrintFixture f;
  f.ShowErrors();
  f.Print("{EAN13}12AB");
  f.Print("{B2OF5INT}123");
  EXPECT_TRUE(f.printer.calls.empty());
  EXPECT_EQ(f.boxes.shown.size(), 2u);
  EXPECT_EQ(f.layout.Barcode.BarHeight, 0);
}

TEST(PrintBarcodes, Code128ModulesFollowTheBarWidth) {
  struct Case {
    double barWidth;
    double module;
  };
  for (const Case& c : {Case{1, 15}, Case{2, 30}, Case{3, 45}, Case{5, 8}, Case{25, 38}}) {
    PrintFixture f;
    f.layout.Barcode.BarWidth = c.barWidth;
    f.Print("{1000;B128B}A");
    const auto bars = f.printer.CallsOf(SurfaceCallKind::Bar);
    ASSERT_FALSE(bars.empty()) << c.barWidth;
    // START B begins with a bar two modules wide, exactly at CurrentX, and
    // takes the twip of advance after it.
    EXPECT_EQ(bars[0].x1, 1000) << c.barWidth;
    EXPECT_EQ(bars[0].x2 - bars[0].x1, 2 * c.module + 1) << c.barWidth;
  }
  // Far right of the page, beyond what 16 bits of twips hold.
  PrintFixture far;
  far.Print("{40000;BEAN128}AB12");
  const auto bars = far.printer.CallsOf(SurfaceCallKind::Bar);
  ASSERT_FALSE(bars.empty());
  EXPECT_EQ(bars[0].x1, 40000);
}

TEST(PrintBarcodes, Code39PrintsCapitalsBetweenItsOwnStartAndStop) {
  PrintFixture lower, upper;
  lower.Print("{BAR}ab-1");
  upper.Print("{BAR}AB-1");
  ASSERT_FALSE(lower.printer.calls.empty());
  EXPECT_EQ(lower.printer.Describe(), upper.printer.Describe());

  // The first character follows a gap of 33 twips; its first narrow bar is
  // 10 twips.
  const auto bars = lower.printer.CallsOf(SurfaceCallKind::Bar);
  ASSERT_FALSE(bars.empty());
  EXPECT_EQ(bars[0].x1, 33);
  EXPECT_EQ(bars[0].x2, 43);

  PrintFixture bad;
  bad.Print("{BAR}a_b");
  EXPECT_TRUE(bad.printer.calls.empty());
}

TEST(PrintBarcodes, Code39RunsUpOrDownWhenTurned) {
  for (int angle : {90, 180}) {
    PrintFixture f;
    f.layout.CurrentY = 5000;
    f.Print("{ANG=" + std::to_string(angle) + ";300;BAR}1");
    const auto boxes = f.printer.CallsOf(SurfaceCallKind::Bar);
    ASSERT_FALSE(boxes.empty()) << angle;
    EXPECT_EQ(f.printer.CountOf(SurfaceCallKind::Line), 0u);
    EXPECT_EQ(boxes.front().x1, 300);
    EXPECT_EQ(boxes.front().x2, 500);  // one text line long
    if (angle == 90) EXPECT_LT(boxes.back().y1, 5000);
    else EXPECT_GT(boxes.back().y1, 5000);
    EXPECT_EQ(f.layout.Barcode.TextAngle, angle);  // later barcodes stay turned
  }
  PrintFixture slanted;
  slanted.Print("{ANG=45;BARHEIGHT=900;BAR}1");
  EXPECT_TRUE(slanted.printer.calls.empty());
  EXPECT_EQ(slanted.layout.Barcode.BarHeight, 0);
}

TEST(PrintBarcodes, EmptyRunsAndBarHeights) {
  PrintFixture f;
  f.Print("{BAR;BARHEIGHT=500}");
  EXPECT_EQ(f.layout.Barcode.BarHeight, 500);  // an empty Code 39 run changes nothing
  f.Print("{EAN13;VERT;BARHEIGHT=500}");
  EXPECT_EQ(f.layout.Barcode.BarHeight, 0);
  EXPECT_EQ(f.layout.Barcode.TextAngle, 0);
  EXPECT_TRUE(f.printer.calls.empty());

  // Height 0: one text line in the printer's font, so a larger font gives taller bars.
  PrintFixture big;
  big.printer.Font.size = 16;
  big.Print(std::string("{EAN13}") + kEan13);
  const auto bars = big.printer.CallsOf(SurfaceCallKind::Bar);
  ASSERT_FALSE(bars.empty());
  EXPECT_EQ(bars[0].y2 - bars[0].y1, 400);
  big.printer.Clear();
  big.Print(std::string("{BARHEIGHT=700}") + kEan13);
  EXPECT_EQ(big.printer.CallsOf(SurfaceCallKind::Bar)[0].y2, 700);
}

TEST(PrintBarcodes, BarcodesDrawWithTheTextLayerAndMoveAlikeInEveryPass) {
  struct After {
    double printerX, printerY;
    int width;
    double barHeight;
    int32_t angle;
    bool operator==(const After&) const = default;
  };
  for (int16_t mode : {kBarcodeEan13, kBarcodeCode39, kBarcodeCode128B}) {
    After whole{};
    for (int pass = 0; pass <= 4; ++pass) {
      PrintFixture f;
      f.layout.Barcode.BarcodeMode = mode;
      f.layout.Barcode.BarHeight = 300;
      f.layout.Barcode.TextAngle = 90;
      f.layout.CurrentX = 100;
      f.printer.CurrentX = 100;
      f.printer.CurrentY = 2000;
      f.printer.DrawWidth = 5;
      PrintBarcodeRun(f.ctx, pass, mode == kBarcodeEan13 ? kEan13 : "12");
      const bool draws = pass == kPassWholePage || pass == kPassText;
      EXPECT_EQ(!f.printer.calls.empty(), draws) << mode << " pass " << pass;
      const After after{f.printer.CurrentX, f.printer.CurrentY, f.printer.DrawWidth,
                        f.layout.Barcode.BarHeight, f.layout.Barcode.TextAngle};
      if (pass == 0) {
        whole = after;
        EXPECT_EQ(after.printerY, 2000);
        EXPECT_EQ(after.width, 5);
        EXPECT_EQ(after.barHeight, 0);
        // Module kinds turn the angle back; Code 39 and Code 128 keep it.
        EXPECT_EQ(after.angle, mode == kBarcodeEan13 ? 0 : 90) << mode;
      } else {
        EXPECT_EQ(after, whole) << mode << " pass " << pass;
      }
      EXPECT_EQ(f.layout.CurrentX, 100);
    }
  }
}

TEST(PrintBarcodes, BarcodesAreDrawnInHiddenRegionsToo) {
  PrintFixture f;
  f.layout.PrintRegion = 0;
  f.Print(std::string("{EAN13}") + kEan13);
  EXPECT_GT(f.printer.CountOf(SurfaceCallKind::Bar), 0u);
}

}  // namespace
