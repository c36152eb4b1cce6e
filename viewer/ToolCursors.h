#pragma once
// The page pointers of the annotation tools, read from the cursor and icon
// files of the program folder with their hot spots: a cursor file carries
// its own, the icons have theirs by name.
#include <QCursor>
#include <QPoint>
#include <map>
#include <string>

namespace kex {

// The hot spot of the pointer picture `file` (a full path) of `width` x
// `height` pixels: from the file itself for a cursor file, by its name for
// the tools' icons, else the middle.
QPoint PointerHotSpot(const std::string& file, int width, int height);

// Pointers read once for the run. A file that cannot be read gives a plain
// cross, so a tool without its picture still shows where it acts.
class ToolCursors {
 public:
  QCursor Get(const std::string& file);

 private:
  std::map<std::string, QCursor> cache_;
};

}  // namespace kex
