#include "viewer/ButtonEnabling.h"

namespace kex {

std::vector<ControlChange> ReportButtonChanges(const ButtonEnablingInput& in) {
  std::vector<ControlChange> changes;
  auto t1 = [&](int position, bool on) {
    changes.push_back({ControlKind::Toolbar1, position, {}, false, on});
  };
  auto t5 = [&](int position, bool on) {
    changes.push_back({ControlKind::Toolbar5, position, {}, false, on});
  };
  auto menu = [&](const char* name, bool on) {
    changes.push_back({ControlKind::Menu, 0, name, false, on});
  };

  // A count still being made counts as more than one page.
  const bool paging = in.PageCount == kPageCountPending || in.PageCount > 1;
  for (int p = 1; p <= 5; ++p) t1(p, paging);
  if (in.NothingLoaded) return changes;

  const ReportPermissions& allowed = in.Permissions;
  t1(7, true);
  t1(8, true);
  changes.push_back({ControlKind::ZoomBox, 9, {}, false, true});
  t1(10, true);
  t1(11, true);
  for (int p = 13; p <= 15; ++p) t1(p, true);
  t1(27, true);
  t1(31, true);
  t1(32, true);
  changes.push_back({ControlKind::Toolbar1, 33, {}, true, in.ShowNonPrinting == 1});
  const bool print = allowed.PrintAllowed == "Y";
  t1(17, print);
  t1(18, print);
  menu("menu_printreport", print);
  const bool send = allowed.SendAllowed == "Y";
  t1(19, send);
  menu("menu_send", send);
  const bool save = allowed.SaveAllowed == "Y";
  t1(22, save);
  menu("menu_savereportas", save);
  const bool exportAllowed = allowed.ExportAllowed == "Y";
  for (int p = 23; p <= 25; ++p) t1(p, exportAllowed);
  menu("menu_export", exportAllowed);
  t1(31, true);
  t1(33, true);
  for (int p : {1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 13, 15, 16}) t5(p, true);
  return changes;
}

}  // namespace kex
