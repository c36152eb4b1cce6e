#pragma once
// What every part of the main window works with: the window as a Qt widget
// (parent of dialogs, owner of the bars), the viewer's state, the report
// engine, message boxes and the busy pointer. The parts get this, never the
// main window's own class.
#include <QMainWindow>
#include <algorithm>
#include <cmath>

#include "viewer/WindowLayout.h"

namespace kex {

class BusyPointer;
class MessageBoxes;
class ReportEngine;
struct ViewerContext;

struct WindowServices {
  QMainWindow& window;
  ViewerContext& ctx;
  ReportEngine& engine;
  MessageBoxes& boxes;
  BusyPointer& busy;
};

// Twips of the window to pixels: a place; a size, never negative; the size
// of a control on the page, at least one pixel.
inline int Pixels(double twips) { return static_cast<int>(std::lround(twips / kTwipsPerPixel)); }
inline int PixelExtent(double twips) {
  return std::max(0, static_cast<int>(std::ceil(twips / kTwipsPerPixel - 1e-9)));
}
inline int ControlExtent(double twips) { return std::max(1, PixelExtent(twips)); }

}  // namespace kex
