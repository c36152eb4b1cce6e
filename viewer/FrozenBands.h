#pragma once
// The frozen bands of the page: the freeze toggles of both toolbars, the
// fix lines that follow the pointer over the page until a click puts them,
// and the bands a click or a report commits. The page view keeps the bands
// and fills their panes.
#include <QPointF>

#include "viewer/WindowBars.h"

namespace kex {

class DotWidget;
class PageView;
struct ViewerContext;

class FrozenBands {
 public:
  FrozenBands(ViewerContext& context, WindowBars& bars, PageView& view);

  // A freeze button: switching a kind on ends the freezing in force and
  // shows its fix lines; switching it off shows the page without panes.
  void Toggle(FreezeKind kind);
  // The fix lines, put off the picture until the pointer brings them;
  // hidden with false.
  void ShowFixLines(bool vertical, bool horizontal);
  // The pointer at `px` of the page picture, no button down.
  void FollowPointer(QPointF px);
  // A click on the page puts the fix lines shown: their bands are committed.
  void PutFixLines();
  // Bands in unzoomed twips (0 = off); the page is drawn again with them.
  void Commit(double rows, double columns);

  DotWidget* linefixhor = nullptr;
  DotWidget* linefixver = nullptr;

 private:
  ViewerContext& ctx_;
  WindowBars& bars_;
  PageView& view_;
};

}  // namespace kex
