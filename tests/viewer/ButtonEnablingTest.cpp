/*
 * Folds the change list ReportButtonChanges returns into final states and checks them against page
 * count, permissions and the non-printing setting. Loaded builds the input for an opened report,
 * Apply replays the changes into a Result, and the tests read its maps. A control missing from a
 * map got no change, which is not the same as being switched off.
 */
#include "viewer/ButtonEnabling.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>

using namespace kex;

namespace {
// The final state the changes leave, by control.
struct Result {
  std::map<int, bool> t1, t5, pressed;
  std::map<std::string, bool> menus;
  std::optional<bool> zoomBox;
};

Result Apply(const ButtonEnablingInput& in) {
  Result r;
  for (const ControlChange& c : ReportButtonChanges(in)) {
    switch (c.Kind) {
      // A Pressed change tells the button's pressed state, not whether it is enabled, so it has
      // its own map and position 33 can stand in both. The conditional yields a reference, so the
      // assignment lands in r.
      case ControlKind::Toolbar1: (c.Pressed ? r.pressed : r.t1)[c.Position] = c.On; break;
      case ControlKind::Toolbar5: r.t5[c.Position] = c.On; break;
      case ControlKind::ZoomBox: r.zoomBox = c.On; break;
      case ControlKind::Menu: r.menus[c.Menu] = c.On; break;
    }
  }
  return r;
}

ButtonEnablingInput Loaded(int32_t pages, ReportPermissions p = {}) {
  ButtonEnablingInput in;
  in.PageCount = pages;
  in.NothingLoaded = false;
  in.Permissions = std::move(p);
  return in;
}
}  // namespace

TEST(ReportButtons, PagingButtonsByPageCount) {
  for (auto [pages, on] : {std::pair{1, false}, {0, false}, {2, true}, {kPageCountPending, true}}) {
    Result r = Apply(Loaded(pages));
    // at throws for a position without a change, so a button the list leaves out fails the test
    // instead of reading as off.
    for (int p = 1; p <= 5; ++p) EXPECT_EQ(r.t1.at(p), on) << pages << " pages, button " << p;
  }
}

TEST(ReportButtons, NothingLoadedDisablesEverythingAReportGoverns) {
  ButtonEnablingInput in;
  in.PageCount = 0;
  Result r = Apply(in);
  for (int p : {1, 2, 3, 4, 5, 7, 8, 10, 11, 13, 14, 15, 17, 18, 19, 22, 23, 24, 25, 27, 31, 32, 33})
    EXPECT_FALSE(r.t1.at(p)) << p;
  for (int p : {1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 13, 15, 16}) EXPECT_FALSE(r.t5.at(p)) << p;
  for (auto& [name, on] : r.menus) EXPECT_FALSE(on) << name;
  // The loop above would pass on an empty map, so the count makes sure four menus were reported.
  EXPECT_EQ(r.menus.size(), 4u);
  EXPECT_FALSE(r.zoomBox.value_or(true));
  // The non-printing button keeps its pressed state; open, exit and About stay.
  EXPECT_TRUE(r.pressed.empty());
  for (int p : {21, 37, 38}) EXPECT_EQ(r.t1.count(p), 0u) << p;
}

TEST(ReportButtons, EachPermissionGovernsItsOwnButtonsAndMenu) {
  struct Case {
    const char* what;
    ReportPermissions perms;
    std::vector<int> off;
    const char* menu;
  };
  // Sets a single permission and leaves the others at their defaults, so whatever goes off is due
  // to that field alone.
  auto only = [](std::string ReportPermissions::*field, const char* value) {
    ReportPermissions p;
    p.*field = value;
    return p;
  };
  // N, NO and a lower-case y each withdraw the permission they are given to.
  const Case cases[] = {
      {"print N", only(&ReportPermissions::PrintAllowed, "N"), {17, 18}, "menu_printreport"},
      {"send NO", only(&ReportPermissions::SendAllowed, "NO"), {19}, "menu_send"},
      {"save y", only(&ReportPermissions::SaveAllowed, "y"), {22}, "menu_savereportas"},
      {"export N", only(&ReportPermissions::ExportAllowed, "N"), {23, 24, 25}, "menu_export"},
  };
  const std::vector<int> governed = {17, 18, 19, 22, 23, 24, 25};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Result r = Apply(Loaded(4, c.perms));
    for (int p : governed) {
      bool off = std::find(c.off.begin(), c.off.end(), p) != c.off.end();
      EXPECT_EQ(r.t1.at(p), !off) << "button " << p;
    }
    for (auto& [name, on] : r.menus) EXPECT_EQ(on, name != c.menu) << name;
  }
}

TEST(ReportButtons, AllowedReportEnablesTheRestAndShowsNonPrinting) {
  ButtonEnablingInput in = Loaded(3);
  in.ShowNonPrinting = 1;
  Result r = Apply(in);
  for (int p : {7, 8, 10, 11, 13, 14, 15, 27, 31, 32, 33}) EXPECT_TRUE(r.t1.at(p)) << p;
  for (int p : {1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 13, 15, 16}) EXPECT_TRUE(r.t5.at(p)) << p;
  EXPECT_TRUE(r.zoomBox.value_or(false));
  EXPECT_TRUE(r.pressed.at(33));
  // Untouched: open, stop, exit, About; undo, redo, autosave and the tools after them.
  for (int p : {6, 9, 12, 21, 28, 30, 34, 35, 37, 38}) EXPECT_EQ(r.t1.count(p), 0u) << p;
  for (int p : {4, 12, 14, 18, 19, 21, 23, 24, 25, 26, 27, 28}) EXPECT_EQ(r.t5.count(p), 0u) << p;

  // Zero still has to report a pressed change, now false; leaving it out would make at throw.
  in.ShowNonPrinting = 0;
  EXPECT_FALSE(Apply(in).pressed.at(33));
}
