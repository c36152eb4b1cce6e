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

  // With nothing loaded there is nothing to zoom, find, freeze, print,
  // send, save, export or mark: those controls wait for a report.
  const bool loaded = !in.NothingLoaded;
  const ReportPermissions& allowed = in.Permissions;
  t1(7, loaded);
  t1(8, loaded);
  changes.push_back({ControlKind::ZoomBox, 9, {}, false, loaded});
  t1(10, loaded);
  t1(11, loaded);
  for (int p = 13; p <= 15; ++p) t1(p, loaded);
  t1(27, loaded);
  t1(31, loaded);
  t1(32, loaded);
  if (loaded) changes.push_back({ControlKind::Toolbar1, 33, {}, true, in.ShowNonPrinting == 1});
  const bool print = loaded && allowed.PrintAllowed == "Y";
  t1(17, print);
  t1(18, print);
  menu("menu_printreport", print);
  const bool send = loaded && allowed.SendAllowed == "Y";
  t1(19, send);
  menu("menu_send", send);
  const bool save = loaded && allowed.SaveAllowed == "Y";
  t1(22, save);
  menu("menu_savereportas", save);
  const bool exportAllowed = loaded && allowed.ExportAllowed == "Y";
  for (int p = 23; p <= 25; ++p) t1(p, exportAllowed);
  menu("menu_export", exportAllowed);
  t1(31, loaded);
  t1(33, loaded);
  for (int p : {1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 13, 15, 16}) t5(p, loaded);
  return changes;
}

}  // namespace kex
