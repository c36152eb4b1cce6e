#pragma once
// The fixed order of the buttons of the main toolbar and of the annotation
// toolbar. Code addresses buttons by their 1-based position (separators and
// placeholders count), click handlers tell them apart by their keys.
#include <array>
#include <vector>

namespace kex {

enum class ButtonKind { Button, Check, Separator, Placeholder, DropDown };

struct MenuEntryDef {
  const char* Key;
  int Text;  // language entry; -1: the entry gets its text elsewhere
};

struct ButtonDef {
  const char* Key;  // "" for the unnamed separators and placeholders
  ButtonKind Kind;
  int Tooltip;      // language entry; -1: none
  bool Down;        // pressed when the window is created
  bool Picture;     // false: a button without a picture
  const char* ThemeIcon;  // name in the desktop icon theme; "" for our own picture only
  std::vector<MenuEntryDef> Entries;  // drop-down entries, by position from 1
};

constexpr int kToolbar1Buttons = 38;
constexpr int kToolbar5Buttons = 28;
// The placeholder of the main toolbar under the zoom box, in twips.
constexpr int kZoomPlaceholderPosition = 9;
constexpr double kZoomPlaceholderWidth = 950;
constexpr int kZoomBoxTooltip = 178;

const std::array<ButtonDef, kToolbar1Buttons>& Toolbar1Buttons();
const std::array<ButtonDef, kToolbar5Buttons>& Toolbar5Buttons();

// Positions the main window hides when it is created: the freeze buttons of
// the main toolbar (those of the annotation toolbar stay), and the buttons
// without a picture, which duplicate the annotation toolbar.
std::vector<int> Toolbar1HiddenAtStart();

}  // namespace kex
