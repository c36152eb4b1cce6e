#include "viewer/WindowLayout.h"

#include <gtest/gtest.h>

#include "common/StartupOptions.h"

using namespace kex;

namespace {
// A window of 15000 x 12000 twips (outer size) with the main and annotation
// toolbars (360 each), the address bar (390) and the status bar (390).
struct LayoutFixture : ::testing::Test {
  LayoutFixture() {
    window.Width = 15000;
    window.Height = 12000;
    window.StatusBarControlHeight = 390;
    window.StatusBarTop = 11000;
    window.Toolbar1Width = 14760;
    window.TextxyWidth = 1200;
    window.Dist16Width = 240;
    bars.MainToolbarHeight = 360;
    bars.AnnotationBarHeight = 360;
    bars.AddressBarHeight = 390;
    bars.StatusBarHeight = 390;
  }
  void Layout(double length, double width, LayoutMode mode = LayoutMode::Resize) {
    RunLayout(window, bars, length, width, mode, area, moved);
  }
  WindowFacts window;
  BarHeights bars;
  PageArea area;
  PageMove moved;
};
constexpr double kBar = 1110;  // 360 + 360 + 390
}  // namespace

TEST_F(LayoutFixture, PlacesEveryControlByTheFigures) {
  Layout(16838, 11906);  // A4 portrait at 100 per cent: only the vertical bar
  EXPECT_DOUBLE_EQ(area.textxyLeft, 15000 - 1200 - 400);
  EXPECT_DOUBLE_EQ(area.dist16Left, 14760 - 240 - 25);
  EXPECT_DOUBLE_EQ(area.comboaddressWidth, 13700);
  EXPECT_DOUBLE_EQ(area.CombosectionWidth, 13700);
  EXPECT_DOUBLE_EQ(area.CombotemplateWidth, 13700);
  EXPECT_DOUBLE_EQ(area.VScroll1.box.Left, 15000 - (255 + 120 + 127.5));
  EXPECT_DOUBLE_EQ(area.tapaver.Left, area.VScroll1.box.Left + 255);
  EXPECT_DOUBLE_EQ(area.VScroll1.box.Top, kBar + 1);
  EXPECT_DOUBLE_EQ(area.tapaver.Top, kBar + 1);
  EXPECT_DOUBLE_EQ(area.tapaver.Height, 12000);
  // The layout made it 12000 - (390 + 1110 + 660 + 127.5); alone it is 260 longer.
  EXPECT_DOUBLE_EQ(area.VScroll1.box.Height, 12000 - (390 + kBar + 400 + 127.5));
  EXPECT_DOUBLE_EQ(area.HScroll1.box.Top, kBar + 1 + 12000 - (390 + kBar + 660 + 127.5));
  EXPECT_DOUBLE_EQ(area.TapaHor.Top, area.HScroll1.box.Top + 255);
  EXPECT_DOUBLE_EQ(area.HScroll1.box.Width, 15000 - 120 - 255 - 127.5);
  EXPECT_DOUBLE_EQ(area.HScroll1.box.Left, 1);
  EXPECT_DOUBLE_EQ(area.TapaHor.Left, 1);
  EXPECT_DOUBLE_EQ(area.TapaHor.Width, 15000);
  EXPECT_DOUBLE_EQ(area.tapita.Left, 1 + area.HScroll1.box.Width - 10);
  EXPECT_DOUBLE_EQ(area.ProgressbarTop, 11100);
  EXPECT_EQ(area.VScroll1.Max, 200);
  EXPECT_EQ(area.HScroll1.Max, 200);
  EXPECT_EQ(area.VScroll1.SmallChange, 1);
  EXPECT_EQ(area.HScroll1.SmallChange, 10);
  EXPECT_DOUBLE_EQ(area.p1.Height, 16838);
  EXPECT_DOUBLE_EQ(area.p1.Width, 11906);
  // Narrow: centred in what the bar leaves of the client area, the frame left out.
  EXPECT_DOUBLE_EQ(area.p1.Left, (15000 - kFrameWidthTwips - 255 - 11906) / 2.0);
  EXPECT_TRUE(area.VScroll1.box.Visible);
  EXPECT_TRUE(area.tapaver.Visible);
  EXPECT_FALSE(area.HScroll1.box.Visible);
  EXPECT_FALSE(area.TapaHor.Visible);
  EXPECT_FALSE(area.tapita.Visible);
  EXPECT_EQ(bars.VScrollWidth, 255);
}

TEST_F(LayoutFixture, ScrollBarsByPageSize) {
  struct Case {
    double length, width;
    bool v, h, corner;
    double vHeight, hWidth;  // 0: not checked
  };
  const Case cases[] = {
      // Both bars: room for the corner cover, horizontal bar 130 + 1.5 widths short.
      {16838, 20000, true, true, true, 12000 - (390 + kBar + 255 + 400 + 127.5), 15000 - 385 - 127.5},
      // Only the horizontal bar: 225 twips longer than the layout made it.
      {5000, 20000, false, true, false, 0, 15000 - 150 - 127.5},
      // A page that fits: no bar, no cover.
      {5000, 8000, false, false, false, 0, 0},
      // Exactly as tall as the room below the bars: needs the bar.
      {12000 - kBar - 390, 8000, true, false, false, 12000 - (390 + kBar + 400 + 127.5), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.length << " x " << c.width);
    area = PageArea();
    Layout(c.length, c.width);
    EXPECT_EQ(area.VScroll1.box.Visible, c.v);
    EXPECT_EQ(area.tapaver.Visible, c.v);
    EXPECT_EQ(area.HScroll1.box.Visible, c.h);
    EXPECT_EQ(area.TapaHor.Visible, c.h);
    EXPECT_EQ(area.tapita.Visible, c.corner);
    if (c.vHeight) {
      EXPECT_DOUBLE_EQ(area.VScroll1.box.Height, c.vHeight);
    }
    if (c.hWidth) {
      EXPECT_DOUBLE_EQ(area.HScroll1.box.Width, c.hWidth);
    }
    EXPECT_EQ(bars.VScrollWidth, 255);
  }
}

TEST_F(LayoutFixture, ShortPageIsCentredAndAWideOneStartsAtTheLeft) {
  area.p1.Left = 777;
  Layout(5000, 20000);
  // bar - 127.5 + (free - 255 - height) / 2 with free = 12000 - 390 - 1110
  EXPECT_DOUBLE_EQ(area.p1.Top, kBar - 127.5 + (12000 - 390 - kBar - 255 - 5000) / 2);
  EXPECT_DOUBLE_EQ(area.p1.Left, 0);

  // Re-laid out after a bar command, a wide and tall page stands where the
  // bars' values put it.
  area.HScroll1.Value = 40;
  area.VScroll1.Value = 50;
  Layout(16838, 20000, LayoutMode::LayoutOnly);
  EXPECT_DOUBLE_EQ(area.p1.Left, -40 * (20000 - (15000 - 500)) / 200.0);
  EXPECT_FLOAT_EQ(area.p1.Top, kBar - 50 * 35.69);
}

TEST_F(LayoutFixture, SuppressedScrollBarsStayHiddenAndKeepTheirAllowance) {
  window.ScrollBarsHidden = 1;
  Layout(16838, 20000);
  EXPECT_FALSE(area.VScroll1.box.Visible);
  EXPECT_FALSE(area.HScroll1.box.Visible);
  EXPECT_FALSE(area.tapita.Visible);
  EXPECT_EQ(bars.VScrollWidth, 255);  // from the vertical bar's need
  // The resize shows the right-hand cover whatever the option says.
  EXPECT_TRUE(area.tapaver.Visible);

  area = PageArea();
  Layout(5000, 8000);
  EXPECT_EQ(bars.VScrollWidth, 0);
  EXPECT_FALSE(area.tapaver.Visible);
}

TEST_F(LayoutFixture, NegativeSizesOfATinyWindowAreSkipped) {
  Layout(16838, 11906);
  const double vHeight = area.VScroll1.box.Height, combo = area.comboaddressWidth;
  window.Width = 600;
  window.Height = 900;
  Layout(16838, 11906, LayoutMode::LayoutOnly);
  EXPECT_DOUBLE_EQ(area.comboaddressWidth, combo);
  EXPECT_DOUBLE_EQ(area.VScroll1.box.Height, vHeight);
  EXPECT_DOUBLE_EQ(area.VScroll1.box.Left, 600 - 502.5);  // a position may be anywhere
}

TEST_F(LayoutFixture, ScrollHandlersMoveThePageByTheStepInTheTag) {
  Layout(16838, 20000);
  area.HScroll1.Value = 100;
  HScrollChange(window, area, moved);
  EXPECT_EQ(area.HScroll1.Tag, "27.5");  // (20000 - (15000 - 500)) / 200
  EXPECT_DOUBLE_EQ(area.p1.Left, -2750);
  area.HScroll1.Value = 200;
  HScrollChange(window, area, moved);
  EXPECT_DOUBLE_EQ(area.p1.Left + area.p1.Width, 15000 - 500);

  area.VScroll1.Value = 200;
  const double before = area.p1.Top;
  moved = {};
  VScrollChange(window, bars, area, moved);
  EXPECT_EQ(area.VScroll1.Tag, "35.69");  // (16838 - (12000 - (1110 + 390 + 800))) / 200
  EXPECT_DOUBLE_EQ(area.p1.Top + area.p1.Height, 12000 - 390 - 800);
  EXPECT_DOUBLE_EQ(moved.Dy, area.p1.Top - before);
  area.VScroll1.Value = 0;
  VScrollChange(window, bars, area, moved);
  EXPECT_DOUBLE_EQ(area.p1.Top, kBar);
}

TEST_F(LayoutFixture, FrozenPanesFollowThePictureAndAPanStopsTheHandlers) {
  Layout(16838, 20000);
  SetHScrollValue(window, area, 50, moved);
  SetVScrollValue(window, bars, area, 50, moved);
  PlaceFrozenPanes(bars, area);
  // Scrolled: the rows band moves sideways with the page at the top of the
  // view, the columns band up and down with it at the left edge.
  EXPECT_DOUBLE_EQ(area.phor.Left, area.p1.Left);
  EXPECT_DOUBLE_EQ(area.phor.Top, kBar);
  EXPECT_DOUBLE_EQ(area.pver.Left, 0);
  EXPECT_DOUBLE_EQ(area.pver.Top, area.p1.Top);
  EXPECT_DOUBLE_EQ(area.pboth.Left, 0);
  EXPECT_DOUBLE_EQ(area.pboth.Top, kBar);
  // A centred page carries all three at its corner.
  Layout(5000, 8000);
  PlaceFrozenPanes(bars, area);
  EXPECT_GT(area.p1.Left, 0);
  EXPECT_GT(area.p1.Top, kBar);
  for (const Box* pane : {&area.phor, &area.pver, &area.pboth}) {
    EXPECT_DOUBLE_EQ(pane->Left, area.p1.Left);
    EXPECT_DOUBLE_EQ(pane->Top, area.p1.Top);
  }

  Layout(16838, 20000);
  window.PanInProgress = 1;
  const double left = area.p1.Left, top = area.p1.Top;
  SetHScrollValue(window, area, 150, moved);
  SetVScrollValue(window, bars, area, 150, moved);
  EXPECT_DOUBLE_EQ(area.p1.Left, left);
  EXPECT_DOUBLE_EQ(area.p1.Top, top);
}

TEST_F(LayoutFixture, AShortPageResetsTheVerticalBarAndMovesToTheEdge) {
  Layout(16838, 11906);
  SetVScrollValue(window, bars, area, 120, moved);
  ASSERT_LT(area.p1.Top, kBar);
  moved = {};
  const double top = area.p1.Top;
  Layout(5000, 11906, LayoutMode::LayoutOnly);
  EXPECT_EQ(area.VScroll1.Value, 0);
  // The change handler put it straight at its centred place.
  EXPECT_DOUBLE_EQ(area.p1.Top, kBar - 127.5 + (12000 - 390 - kBar - 255 - 5000) / 2);
  EXPECT_DOUBLE_EQ(moved.Dy, area.p1.Top - top);
}

TEST(ScrollStepTag, SinglePrecisionText) {
  EXPECT_EQ(ScrollStepTag(27.5), "27.5");
  EXPECT_EQ(ScrollStepTag(1.0 / 3), "0.3333333");
  EXPECT_EQ(ScrollStepTag(-12.25), "-12.25");
  EXPECT_EQ(ScrollStepTag(123456789), "1.234568E+08");
  EXPECT_DOUBLE_EQ(ScrollStepFromTag("1.234568E+08"), 123456800);
  EXPECT_FLOAT_EQ(static_cast<float>(ScrollStepFromTag("0.3333333")), 1.0f / 3);
}

TEST_F(LayoutFixture, OnePlaceForEveryPictureByTheBarsValues) {
  // At the values 0 a tall page starts at the bars, a short one is centred;
  // a narrow one is centred across, a wide one starts at the left edge.
  area.p1.Height = 16838;
  area.p1.Width = 11906;
  area.p1.Top = -4000;
  area.VScroll1.box.Visible = true;  // as a tall page has it
  PlacePicture(window, bars, area, moved);
  EXPECT_DOUBLE_EQ(area.p1.Top, kBar);
  EXPECT_DOUBLE_EQ(area.p1.Left, (15000 - kFrameWidthTwips - 255 - 11906) / 2.0);
  area.p1.Height = 4000;
  area.p1.Width = 30000;
  area.VScroll1.box.Visible = false;
  PlacePicture(window, bars, area, moved);
  EXPECT_DOUBLE_EQ(area.p1.Top, kBar - 127.5 + (12000 - 390 - kBar - 255 - 4000) / 2);
  EXPECT_DOUBLE_EQ(area.p1.Left, 0);
  EXPECT_DOUBLE_EQ(PictureHomeTop(window, bars, area), area.p1.Top);
  EXPECT_DOUBLE_EQ(PictureHomeLeft(window, area), 0);
  // Values kept through a new size: the picture stands where they say.
  area.HScroll1.Value = 100;
  PlacePicture(window, bars, area, moved);
  EXPECT_DOUBLE_EQ(area.p1.Left, -100 * HScrollStep(window, area));
}

TEST_F(LayoutFixture, StartPanelNearTheRightEdgeBelowTheBars) {
  StartPanel panel = PlaceStartPanel(window, bars);
  EXPECT_DOUBLE_EQ(panel.Shape.Left, 15000 - kStartPanelWidth - 400);
  EXPECT_DOUBLE_EQ(panel.Shape.Top, 400 + kBar);
  EXPECT_DOUBLE_EQ(panel.Label1.Left, panel.Shape.Left + 200);
  EXPECT_DOUBLE_EQ(panel.Label1.Top, panel.Shape.Top + 400);
  EXPECT_DOUBLE_EQ(panel.Label2.Left, panel.Label1.Left);
  EXPECT_DOUBLE_EQ(panel.Label2.Top, panel.Label1.Top + kStartLabelHeight + 100);
  EXPECT_DOUBLE_EQ(panel.Label3.Top, panel.Label2.Top + kStartLabelHeight + 100);
  EXPECT_LE(panel.Label3.Top + panel.Label3.Height, panel.Shape.Top + panel.Shape.Height);
}

TEST(WindowOuterSize, AddsTheNominalFrame) {
  WindowFacts f = WindowOuterSize(1000 * 15, 700 * 15);
  EXPECT_DOUBLE_EQ(f.Width, 15000 + kFrameWidthTwips);
  EXPECT_DOUBLE_EQ(f.Height, 10500 + kFrameHeightTwips);
}
