#pragma once
// What every window test checks of the main window as a whole, after each
// load, page turn and box: nothing a report brings makes the window larger
// than the screen it stands on (its size now, or the least size its layout
// would force on it), the page the window shows is in sight on that screen,
// and the process holds about what the report needs, not what its notes,
// names or lines are long. The GUI environment watches every main window
// made in the test program (WatchMainWindows); boxes a test answers from a
// script look through WatchedBoxes.
#include <QApplication>
#include <QRect>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/MessageBoxes.h"

namespace kex {
class rpg_01;
}

namespace kextest {

// What the watch measured of one window, for the failure's message.
struct WindowLook {
  QRect screen;       // the available part of the window's screen
  QRect frame;        // the window with its frame, on the screen
  QSize leastSize;    // what its layout would force on it at least
  QRect pageOnScreen; // the part of the page picture in sight
  QRect pageArea;     // the page area's part in sight
  int64_t heapBytes = 0, heapBound = 0;
};

// The invariants `window` breaks now, each said in a line; empty when it
// holds them all.
std::vector<std::string> WindowFaults(const kex::rpg_01& window, WindowLook* look = nullptr);

// Checks every main window alive in the process, failing the running test
// with `moment` ("after a load", "while a box is up") and what broke.
void CheckMainWindows(const std::string& moment);

// From now on every main window made is checked after each load and page
// shown, and while any dialog of the window's shows. Once per process.
void WatchMainWindows(QApplication& app);

// The live heap of the process, in bytes (what the allocator hands out now,
// not what it keeps for later).
int64_t LiveHeapBytes();

// Scripted boxes that check the windows while each box is up, and let a
// test look at them then too.
struct WatchedBoxes : kex::ScriptedMessageBoxes {
  std::function<void()> whileShown;
  using kex::ScriptedMessageBoxes::Show;
  kex::BoxAnswer Show(const std::string& text, const std::string& title, kex::BoxIcon icon,
                      kex::BoxButtons buttons, kex::BoxAnswer defaultAnswer) override;
};

}  // namespace kextest
