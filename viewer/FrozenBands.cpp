/*
 * Lets the user freeze rows or columns of the page by placing thin lines over its picture. Toggle
 * shows the lines, FollowPointer moves them, and PutFixLines turns their place into band sizes,
 * which are kept in the page view. Whether a line is visible is the only record that it is being
 * placed, so both later steps test that first. Commit sets the sizes directly, without lines.
 */
#include "viewer/FrozenBands.h"

#include "annot/PageCanvas.h"
#include "viewer/CanvasWidgets.h"
#include "viewer/PagePicture.h"
#include "viewer/PageView.h"
#include "viewer/ViewerContext.h"

namespace kex {
namespace {
const QColor kFixLineColour(0, 0, 0);
// A fix line is put off the picture until the pointer brings it.
constexpr double kFixLineParked = -5000;
}  // namespace

FrozenBands::FrozenBands(ViewerContext& context, WindowBars& bars, PageView& view)
    : ctx_(context), bars_(bars), view_(view) {
  // The line sits right under the pointer, so it must let the mouse through or it would take the
  // click meant for the page.
  auto fixLine = [&](const char* name) {
    auto* line = new DotWidget(kFixLineColour, view_.p1);
    line->setObjectName(name);
    line->setAttribute(Qt::WA_TransparentForMouseEvents);
    return line;
  };
  linefixhor = fixLine("linefixhor");
  linefixver = fixLine("linefixver");
}

void FrozenBands::Toggle(FreezeKind kind) {
  view_.HideFrozenPanes();
  // Rows brings only the horizontal line, Columns only the vertical one, and another kind both.
  const bool on = bars_.FreezeButtonDown(kind);
  view_.FrozenRows = 0;
  view_.FrozenColumns = 0;
  if (!on) {
    ShowFixLines(false, false);
    view_.DrawCurrentPage();
    return;
  }
  bars_.ReleaseOtherFreezeButtons(kind);
  view_.FinishPageDisplay(0);
  // The bands are placed with the pointer and put by a click on the page.
  ShowFixLines(kind != FreezeKind::Rows, kind != FreezeKind::Columns);
}

void FrozenBands::ShowFixLines(bool vertical, bool horizontal) {
  const int parked = Pixels(kFixLineParked);
  PagePicture* page = view_.p1;
  linefixver->setGeometry(parked, 0, 1, page->height());
  linefixhor->setGeometry(0, parked, page->width(), 1);
  linefixver->setVisible(vertical);
  linefixhor->setVisible(horizontal);
  linefixver->raise();
  linefixhor->raise();
}

void FrozenBands::FollowPointer(QPointF px) {
  PagePicture* page = view_.p1;
  if (linefixver->isVisible()) linefixver->setGeometry(static_cast<int>(px.x()), 0, 1, page->height());
  if (linefixhor->isVisible()) linefixhor->setGeometry(0, static_cast<int>(px.y()), page->width(), 1);
}

void FrozenBands::PutFixLines() {
  // Read before the lines are hidden below, since the flags tell which coordinate comes from a
  // line on show.
  const bool vertical = linefixver->isVisible(), horizontal = linefixhor->isVisible();
  if (!vertical && !horizontal) return;
  const QPointF at = view_.PageUnits(QPointF(linefixver->x(), linefixhor->y()));
  const FixLineCommit c =
      CommitFixLines(vertical, at.x(), horizontal, at.y(), ctx_.ZoomFactor, view_.FrozenRows, view_.FrozenColumns);
  linefixver->hide();
  linefixhor->hide();
  view_.FrozenRows = c.FrozenRows;
  view_.FrozenColumns = c.FrozenColumns;
  // The sizes are already stored here; a cancelled placement pops the buttons up and draws
  // nothing.
  if (c.Cancelled) {
    bars_.ReleaseFreezeButtons();
    return;
  }
  if (c.Redraw) view_.DrawCurrentPage();
}

// Sizes of zero or less are stored as 0. Commit(0, 0) therefore clears both bands but draws
// nothing, as a redraw needs one of at least 1.
void FrozenBands::Commit(double rows, double columns) {
  view_.FrozenRows = rows > 0 ? rows : 0;
  view_.FrozenColumns = columns > 0 ? columns : 0;
  if (view_.FrozenRows >= 1 || view_.FrozenColumns >= 1) view_.DrawCurrentPage();
}

}  // namespace kex
