/*
 * Turns option strings into flags with the real parser and checks what those flags hide, show or
 * switch in the window. No window is made: the effects are plain lists and values, so each case is
 * one string and its expected result.
 */
#include "viewer/ViewerOptionEffects.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "common/StartupOptions.h"

using namespace kex;

namespace {
// Flags start afresh on each call, so no option carries over. The parser also needs bar heights to
// fill, but the effects depend on the flags alone and bars is dropped.
ViewerOptionEffects Effects(const char* options) {
  StartupOptions flags;
  BarHeights bars;
  ParseViewerOptions(options, flags, bars);
  return EffectsOfOptions(flags);
}

// Lets the button lists be compared whatever order the options added them in.
std::vector<int> Sorted(std::vector<int> v) {
  std::sort(v.begin(), v.end());
  return v;
}

bool Has(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}
}  // namespace

TEST(ViewerOptionEffects, MainToolbarButtonsHiddenByOptions) {
  // Combined letters can do more than their sum: /P hides 17 and 18, /M hides 19, and only /PM
  // hides 20 too.
  const std::pair<const char*, std::vector<int>> cases[] = {
      {"/X", {23}},                                    // the PDF and spreadsheet buttons stay
      {"/OSX", {21, 22, 23, 24}},                      // the spreadsheet button stays
      {"/P", {17, 18}},
      {"/M", {19}},
      {"/PM", {17, 18, 19, 20}},                       // the separator goes with both
      {"/Z", {7, 8, 9}},
      {"/F", {10, 11, 12}},
      {"/!!", {36}},
      {"/D", {}},                                      // through the page-button command
      {"/", {}},
  };
  for (auto& [options, hidden] : cases)
    EXPECT_EQ(Sorted(Effects(options).HideToolbar1), hidden) << options;
}

TEST(ViewerOptionEffects, MenusCommandsAndTheAnnotationToolbar) {
  ViewerOptionEffects g = Effects("/G");
  EXPECT_EQ(g.HideToolbar5.size(), 23u);
  // The list of /G ends at 23; button 24 is hidden by /&&!, checked below.
  EXPECT_EQ(g.HideToolbar5.back(), 23);
  for (const char* menu : {"ratuuu", "use_hand", "use_check", "use_marker", "use_textnote",
                           "use_yellownote", "menu_hand", "menu_check", "menu_marker",
                           "menu_textnote", "menu_yellownote"})
    EXPECT_TRUE(Has(g.HideMenus, menu)) << menu;

  ViewerOptionEffects p = Effects("/P");
  for (const char* menu : {"printme", "menu_printreport", "menu_raya2", "ratuuu"})
    EXPECT_TRUE(Has(p.HideMenus, menu)) << menu;

  EXPECT_EQ(Effects("/&&!").HideToolbar5, std::vector<int>{24});
  EXPECT_TRUE(Effects("/R").HideReloadButtons);
  EXPECT_TRUE(Has(Effects("/R").HideMenus, "menu_reloadreport"));
  EXPECT_TRUE(Effects("/D").HidePageButtons);
  EXPECT_TRUE(Effects("/Z").HideZoomBox);
  EXPECT_TRUE(Has(Effects("/!!").HideMenus, "menu_help"));
  EXPECT_TRUE(Effects("").HideMenus.empty());
}

TEST(ViewerOptionEffects, AutoSaveFollowsTheFlagAndDesignModeTheLogo) {
  // A slash with no letter sets nothing, so this is the default state the other two are held
  // against.
  ViewerOptionEffects on = Effects("/");
  EXPECT_TRUE(on.AutoSaveDown);
  EXPECT_EQ(on.AutoSaveTooltip, kAutoSaveOnTooltip);
  EXPECT_EQ(on.AutoSave, 1);
  EXPECT_TRUE(on.ShowLogo);
  EXPECT_FALSE(on.ShowCoordinates);

  ViewerOptionEffects off = Effects("/W");
  EXPECT_FALSE(off.AutoSaveDown);
  EXPECT_EQ(off.AutoSaveTooltip, kAutoSaveOffTooltip);
  EXPECT_EQ(off.AutoSave, 0);

  ViewerOptionEffects design = Effects("/E");
  EXPECT_TRUE(design.ShowCoordinates);
  EXPECT_FALSE(design.ShowLogo);
  EXPECT_TRUE(Effects("/L").NormalWindow);
}
