/*
 * Turns the start-up options into a plain list of effects and touches no widget itself. Only the
 * value 1 switches an option on. Toolbar buttons are given by their 1-based position in the
 * toolbar tables and menus by name, so a change in the order of those tables must be followed
 * here.
 */
#include "viewer/ViewerOptionEffects.h"

#include "common/StartupOptions.h"

namespace kex {

ViewerOptionEffects EffectsOfOptions(const StartupOptions& o) {
  ViewerOptionEffects e;
  auto hide1 = [&](std::initializer_list<int> positions) {
    e.HideToolbar1.insert(e.HideToolbar1.end(), positions);
  };
  auto hideMenus = [&](std::initializer_list<const char*> names) {
    for (const char* n : names) e.HideMenus.emplace_back(n);
  };

  e.ShowCoordinates = o.DesignMode == 1;
  e.ShowLogo = o.DesignMode != 1;
  e.NormalWindow = o.StartNormal == 1;
  // Runs from the freeze buttons up to config; edit, at 24, has its own option below.
  if (o.NoAnnotationTools == 1)
    for (int p = 1; p <= 23; ++p) e.HideToolbar5.push_back(p);
  if (o.NoPrint == 1) {
    hide1({17, 18});
    hideMenus({"printme", "menu_printreport", "menu_raya2", "ratuuu"});
  }
  // One switch sets the button, its tooltip and the state, so the three agree.
  const bool autoSaveOff = o.AutoSaveOff == 1;
  e.AutoSaveDown = !autoSaveOff;
  e.AutoSaveTooltip = autoSaveOff ? kAutoSaveOffTooltip : kAutoSaveOnTooltip;
  e.AutoSave = autoSaveOff ? 0 : 1;
  if (o.NoEditButton == 1) e.HideToolbar5.push_back(24);
  if (o.NoOpen == 1) {
    hide1({21});
    hideMenus({"menu_openreport", "menu_openaddress"});
  }
  if (o.NoSave == 1) {
    hide1({22});
    hideMenus({"menu_savereportas"});
  }
  if (o.NoExport == 1) {
    hide1({23});
    hideMenus({"menu_export"});
  }
  if (o.NoOpen == 1 && o.NoSave == 1 && o.NoExport == 1) hide1({24});
  if (o.NoSend == 1) {
    hide1({19});
    hideMenus({"menu_send"});
  }
  // Position 20 is the separator after 17 to 19, so it goes only when all three are hidden.
  if (o.NoPrint == 1 && o.NoSend == 1) hide1({20});
  if (o.NoReload == 1) {
    e.HideReloadButtons = true;
    hideMenus({"menu_reloadreport"});
  }
  if (o.NoPageButtons == 1) e.HidePageButtons = true;
  if (o.NoZoom == 1) {
    hide1({7, 8, 9});
    e.HideZoomBox = true;
  }
  if (o.NoFind == 1) {
    hide1({10, 11, 12});
    hideMenus({"menu_findagain", "menu_findtext"});
  }
  if (o.NoHelp == 1) {
    hide1({36});
    hideMenus({"menu_help"});
  }
  // NoPrint lists ratuuu too, so with both options set the name stands twice in HideMenus.
  if (o.NoAnnotationTools == 1)
    hideMenus({"ratuuu", "use_hand", "use_check", "use_marker", "use_textnote", "use_yellownote",
               "menu_hand", "menu_check", "menu_marker", "menu_textnote", "menu_yellownote"});
  return e;
}

}  // namespace kex
