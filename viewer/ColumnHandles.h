#pragma once
// The column guides of design work: with the columns button down, every $
// column of the page gets a marker on the page and a handle over it; a
// handle dragged shows a ghost, and where the ghost is let go the column
// goes (with Shift, every column right of it too) and the page is drawn
// again.
#include <QObject>
#include <QPointF>
#include <map>
#include <string>

#include "viewer/WindowServices.h"

namespace kex {

class DotWidget;
class PageView;

class ColumnHandles : public QObject {
 public:
  ColumnHandles(const WindowServices& services, PageView& view);

  // The columns button: on, the guides come with every page drawn; off,
  // they go. The page is drawn again either way.
  void ShowColumnGuides(bool on);
  // After every page drawn: the markers on the page and the handles.
  void Place();
  DotWidget* ColumnHandle(int slot) const;

  int ColumnMode = 0;
  DotWidget* columna = nullptr;  // the ghost of a dragged handle

 private:
  void RemoveHandles();

  const WindowServices services_;
  PageView& view_;
  std::map<int, DotWidget*> handles_;  // by the variable's slot
  std::map<int, std::string> names_;
  struct Drag {
    int Slot = 0;
    bool Moved = false;
  } drag_;
  double dragStart_ = 0;
};

}  // namespace kex
