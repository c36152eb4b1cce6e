#pragma once
// Which buttons and menu entries a loaded report allows: paging by its page
// count, printing, sending, saving and exporting by its permissions.
#include <cstdint>
#include <string>
#include <vector>

#include "viewer/ReportEngine.h"

namespace kex {

enum class ControlKind { Toolbar1, Toolbar5, ZoomBox, Menu };

struct ControlChange {
  ControlKind Kind = ControlKind::Toolbar1;
  int Position = 0;  // 1-based toolbar position
  std::string Menu;  // menu entry name for ControlKind::Menu
  bool Pressed = false;  // sets the check button's pressed state instead of Enabled
  bool On = false;
  bool operator==(const ControlChange&) const = default;
};

struct ButtonEnablingInput {
  int32_t PageCount = 0;  // kPageCountPending while still counting
  bool NothingLoaded = true;  // no address and CurrentReportFile is ".kex"
  ReportPermissions Permissions;
  int ShowNonPrinting = 1;
};

// The changes in the order they are made; controls not named keep their
// state. With nothing loaded every control a report governs is disabled.
std::vector<ControlChange> ReportButtonChanges(const ButtonEnablingInput& input);

}  // namespace kex
