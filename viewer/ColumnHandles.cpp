/*
 * Puts a draggable handle over the column markers of the page picture and writes a finished drag
 * back into the report's variables. Place rebuilds markers and handles from those variables after
 * a page is drawn. The press, move and release callbacks share drag_ and dragStart_, so one drag
 * runs at a time. A release that commits a change has the page drawn again.
 */
#include "viewer/ColumnHandles.h"

#include <QMouseEvent>
#include <QTimer>

#include "annot/PageCanvas.h"
#include "common/Fields.h"
#include "common/TextFile.h"
#include "convert/ColumnOverlay.h"
#include "platform/qt/Encoding.h"
#include "platform/qt/QtSurface.h"
#include "viewer/CanvasWidgets.h"
#include "viewer/PagePicture.h"
#include "viewer/PageView.h"
#include "viewer/ReportEngine.h"
#include "viewer/ViewerContext.h"

namespace kex {
namespace {
const QColor kColumnHandleColour(0xE0, 0xE0, 0xE0);
const QColor kColumnGhostColour(0x40, 0x40, 0x40);
// Column handles and their ghost, in twips of the page picture.
constexpr double kColumnHandleWidth = 20;
constexpr double kColumnGhostWidth = 50;
}  // namespace

ColumnHandles::ColumnHandles(const WindowServices& services, PageView& view) : services_(services), view_(view) {
  columna = new DotWidget(kColumnGhostColour, view_.p1);
  columna->setObjectName("columna");
  columna->setAttribute(Qt::WA_TransparentForMouseEvents);
}

// Turning the guides on only sets the mode; the handles come when Place runs after the redraw.
void ColumnHandles::ShowColumnGuides(bool on) {
  ColumnMode = on ? 1 : 0;
  if (!on) {
    RemoveHandles();
    columna->hide();
  }
  view_.DrawCurrentPage();
}

DotWidget* ColumnHandles::ColumnHandle(int slot) const {
  auto it = handles_.find(slot);
  return it == handles_.end() ? nullptr : it->second;
}

void ColumnHandles::RemoveHandles() {
  // deleteLater keeps a handle alive until control is back in the event loop, so one whose
  // callback is still running is not destroyed under it.
  for (auto& [slot, handle] : handles_) handle->deleteLater();
  handles_.clear();
  names_.clear();
}

void ColumnHandles::Place() {
  // The old handles go before the checks below, so none stays when the mode is off or there is no
  // report.
  RemoveHandles();
  ReportEngine& engine = services_.engine;
  const ViewerContext& ctx = services_.ctx;
  ReportSession* session = engine.Session();
  QtSurface* surface = view_.PageSurface();
  if (ColumnMode != 1 || !session || !surface) return;
  const PageGeometry page = engine.Geometry();
  const ColumnOverlay overlay = BuildColumnOverlay(session->Interp.Variables, page.PageWidth, page.PageLength,
                                                   engine.LineSpacing(), ctx.ZoomFactor, ctx.options.DesignMode == 1);
  DrawColumnMarkers(*surface, overlay);
  PagePicture* picture = view_.p1;
  for (const ColumnMarker& m : overlay.Markers) {
    if (!m.HandleLeft) continue;
    auto* handle = new DotWidget(kColumnHandleColour, picture);
    handle->setObjectName(QString("column%1").arg(m.Slot));
    handle->setCursor(Qt::SizeHorCursor);
    handle->setToolTip(FromCp1252(m.Tooltip));
    const QPointF at = view_.PagePixels(*m.HandleLeft, 0);
    handle->setGeometry(static_cast<int>(std::lround(at.x())), 0, ControlExtent(kColumnHandleWidth),
                        picture->height());
    // A copy, since the callbacks outlive the overlay that m refers to.
    const int slot = m.Slot;
    handle->OnPress = [this, slot, handle](QMouseEvent* e) {
      if (e->button() != Qt::LeftButton) return;
      drag_ = {slot, false};
      dragStart_ = handle->x();
    };
    handle->OnMove = [this, slot, handle](QMouseEvent* e) {
      // The button sum must be exactly left: with the right button held too it is 3, and the ghost
      // stays put.
      if (MouseButtonsValue(e->buttons()) != kLeftButton || drag_.Slot != slot) return;
      if (!drag_.Moved) {
        handle->SetBlank(true);
        columna->setGeometry(handle->x(), 0, ControlExtent(kColumnGhostWidth), view_.p1->height());
        columna->show();
        columna->raise();
        drag_.Moved = true;
        return;
      }
      // The handle does not move during the drag, so pointer positions count from its left edge: a
      // start of 300 and a pointer at 54 put the ghost at 354.
      columna->move(static_cast<int>(std::lround(dragStart_ + e->position().x())), 0);
    };
    handle->OnRelease = [this, slot, handle](QMouseEvent* e) {
      if (drag_.Slot != slot) return;
      const bool moved = drag_.Moved;
      drag_ = {};
      if (!moved) return;
      // The column is put where the ghost was let go.
      columna->hide();
      handle->SetBlank(false);
      handle->move(columna->x(), 0);
      ReportSession* s = services_.engine.Session();
      const QPointF at = view_.PageUnits(QPointF(columna->x(), 0));
      // The redraw waits for the event loop because Place removes this handle and empties names_;
      // with this object as context it is dropped if the object goes first.
      if (s && CommitColumnDrag(s->Interp.Variables, names_[slot], at.x(), services_.ctx.ZoomFactor,
                                ShiftValue(e->modifiers())))
        QTimer::singleShot(0, this, [this] { view_.DrawCurrentPage(); });
    };
    handle->show();
    handle->raise();
    handles_[slot] = handle;
    names_[slot] = TrimBlanks(NthField(m.Tooltip, 1, "="));
  }
}

}  // namespace kex
