// The bar words keep heights and flags for the layout and move the page
// with the bars above it; SCROLL places the page and its scroll bar.
#include <gtest/gtest.h>

#include "CommandFixture.h"

using Calls = std::vector<std::string>;

namespace {

TEST(BarWords, StatusAndScrollBarsChangeHeightsAndFlagsOnly) {
  kextest::CommandFixture f;
  // A word without a value reads as 0 and hides the bar. Showing it again brings back its height
  // of 390.
  EXPECT_EQ(f.Run("KEXCMDSTATUSBAR"), (Calls{"SetBarVisible StatusBar 0", "LayoutMainWindow"}));
  EXPECT_EQ(f.bars.StatusBarHeight, 0);
  EXPECT_EQ(f.options.NoStatusBar, 1);
  // Only 0 and 1 act on the status bar: 2 leaves no call behind, not even a new layout.
  EXPECT_EQ(f.Run("KEXCMDSTATUSBAR=2"), Calls{});
  EXPECT_EQ(f.Run("KEXCMDSTATUSBAR=1"), (Calls{"SetBarVisible StatusBar 1", "LayoutMainWindow"}));
  EXPECT_EQ(f.bars.StatusBarHeight, 390);
  EXPECT_EQ(f.options.NoStatusBar, 0);

  f.Run("KEXCMDSCROLLBARS=0");
  EXPECT_EQ(f.bars.VScrollWidth, 0);
  EXPECT_EQ(f.bars.HScrollHeight, 0);
  EXPECT_EQ(f.options.NoScrollBars, 1);
  f.Run("KEXCMDSCROLLBARS=1");
  EXPECT_EQ(f.bars.VScrollWidth, 255);
  EXPECT_EQ(f.bars.HScrollHeight, 255);
  EXPECT_EQ(f.options.NoScrollBars, 0);
  // The status bar and the scroll bars do not lie above the page, so its top is where the fixture
  // put it.
  EXPECT_EQ(f.target.Top, 1171);
}

TEST(BarWords, PageAtTheTopFollowsTheToolbars) {
  kextest::CommandFixture f;  // bars 360 + 390 + 420, page top 1171
  // The page sits one twip below the bars. Without the toolbars of 360 and 420 only the address
  // bar is left, so the top is 390 + 1 = 391.
  EXPECT_EQ(f.Run("KEXCMDTOOLBAR=0"),
            (Calls{"SetBarVisible Toolbars 0", "SetPageTop 391", "LayoutMainWindow"}));
  EXPECT_EQ(f.bars.MainToolbarHeight, 0);
  EXPECT_EQ(f.bars.AnnotationBarHeight, 0);
  EXPECT_EQ(f.options.NoToolbars, 1);
  EXPECT_EQ(f.Run("KEXCMDTOOLBAR=1"),
            (Calls{"SetBarVisible Toolbars 1", "SetPageTop 1171", "LayoutMainWindow"}));
  EXPECT_EQ(f.bars.MainToolbarHeight, 360);
  EXPECT_EQ(f.bars.AnnotationBarHeight, 420);  // the annotation toolbar's own height
  EXPECT_EQ(f.options.NoToolbars, 0);
}

TEST(BarWords, PageScrolledDownStaysWhereItIs) {
  kextest::CommandFixture f;
  // A page that is not right below the bars has been scrolled, and moving it would lose the
  // reader's place. No SetPageTop may come in either direction.
  f.target.Top = -2000;
  EXPECT_EQ(f.Run("KEXCMDTOOLBAR=0"), (Calls{"SetBarVisible Toolbars 0", "LayoutMainWindow"}));
  EXPECT_EQ(f.Run("KEXCMDTOOLBAR=1"), (Calls{"SetBarVisible Toolbars 1", "LayoutMainWindow"}));
  EXPECT_EQ(f.target.Top, -2000);
}

TEST(BarWords, SectionBarAsThePageLoopsSendIt) {
  kextest::CommandFixture f;
  f.bars.SectionBarHeight = 390;
  // The fixture's 1171 plus the section bar of 390. The page has to start exactly there to count
  // as being at the top and to move with the bar.
  f.target.Top = 1561;
  // "Y" is no number: it reads 0 and hides the bar.
  EXPECT_EQ(f.Run("ZULCMDSECTIONBAR=Y"),
            (Calls{"SetBarVisible SectionBar 0", "SetPageTop 1171", "LayoutMainWindow"}));
  EXPECT_EQ(f.bars.SectionBarHeight, 0);
  EXPECT_EQ(f.options.NoSectionBar, 1);
  EXPECT_EQ(f.Run("ZULCMDSECTIONBAR=1"),
            (Calls{"SetBarVisible SectionBar 1", "SetPageTop 1561", "LayoutMainWindow"}));
  EXPECT_EQ(f.bars.SectionBarHeight, 390);
  EXPECT_EQ(f.options.NoSectionBar, 0);
  // Shown twice: the page stays below it.
  EXPECT_EQ(f.Run("ZULCMDSECTIONBAR=1"), (Calls{"SetBarVisible SectionBar 1", "LayoutMainWindow"}));
}

TEST(BarWords, AddressAndTemplateBars) {
  kextest::CommandFixture f;
  f.Run("KEXCMDADDRESSBAR=0");
  EXPECT_EQ(f.bars.AddressBarHeight, 0);
  EXPECT_EQ(f.options.NoAddressBar, 1);
  // 1171 - 390 = 781. The template bar of the same height then moves the page back to 1171.
  EXPECT_EQ(f.target.Top, 781);
  f.Run("ZULCMDTEMPLATEBAR=1");
  EXPECT_EQ(f.bars.TemplateBarHeight, 390);
  EXPECT_EQ(f.target.Top, 1171);
  // With this prefix the address bar word does not reach the window, so the bar stays hidden.
  EXPECT_EQ(f.Run("ZULCMDADDRESSBAR=1"), Calls{});
}

TEST(ScrollWord, PlacesThePageAndItsBar) {
  // The page top is 1171 less the position times the zoom: 1171 - 1000 * 2 = -829. The bar's value
  // is the distance from 1170 to that top, divided by the step and rounded: (1170 + 829) / 48.19 =
  // 41.48 gives 41. It is then held between 0 and the bar's maximum. With a maximum of 0 the step
  // is 0 too, and the value is 0 without a division.
  struct Case {
    const char* command;
    double zoom;
    int32_t max;
    Calls expected;
  } cases[] = {
      // Bars 1170; step (16838 - (9000 - 1800)) / 200 = 48.19.
      {"KEXCMDSCROLL=5000", 1, 200,
       {"SetPageTop -3829", "SetVScrollStep 48.19", "SetVScrollValue 104"}},
      {"KEXCMDSCROLL=1000", 2, 200,
       {"SetPageTop -829", "SetVScrollStep 48.19", "SetVScrollValue 41"}},
      // Beyond the page or above it: the ends of the bar.
      {"KEXCMDSCROLL=100000", 1, 200,
       {"SetPageTop -98829", "SetVScrollStep 48.19", "SetVScrollValue 200"}},
      {"KEXCMDSCROLL=-500", 1, 200, {"SetPageTop 1671", "SetVScrollStep 48.19", "SetVScrollValue 0"}},
      // A bar without range.
      {"KEXCMDSCROLL=500", 1, 0, {"SetPageTop 671", "SetVScrollStep 0", "SetVScrollValue 0"}},
  };
  for (const Case& c : cases) {
    // Each case gets a new window, so no page position is carried over from the case before.
    kextest::CommandFixture f;
    f.target.Zoom = c.zoom;
    f.target.ScrollMax = c.max;
    EXPECT_EQ(f.Run(c.command), c.expected) << c.command;
  }
}

}  // namespace
