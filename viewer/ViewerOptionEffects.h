#pragma once
// What the option flags do to the main window, in the order the window
// applies them. Flags only ever hide; only the coordinates box, the logo and
// the autosave button follow the flags both ways.
#include <string>
#include <vector>

namespace kex {

struct StartupOptions;

constexpr int kAutoSaveOnTooltip = 409;
constexpr int kAutoSaveOffTooltip = 410;
constexpr int kAutoSavePosition = 21;  // on the annotation toolbar

struct ViewerOptionEffects {
  bool ShowCoordinates = false;  // the coordinates box, at the right of the annotation toolbar
  bool ShowLogo = false;         // when the logo box holds a picture
  bool NormalWindow = false;
  std::vector<int> HideToolbar1;
  std::vector<int> HideToolbar5;
  std::vector<std::string> HideMenus;
  bool AutoSaveDown = true;
  int AutoSaveTooltip = kAutoSaveOnTooltip;
  int AutoSave = 1;
  bool HideReloadButtons = false;  // the viewer command "ZULCMDREFRESHBUTTON=0"
  bool HidePageButtons = false;    // the viewer command "ZULCMDDIRBUTTONS=0"
  bool HideZoomBox = false;
};

ViewerOptionEffects EffectsOfOptions(const StartupOptions& options);

}  // namespace kex
