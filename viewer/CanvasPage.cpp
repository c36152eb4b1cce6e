/*
 * Swaps the session's page for the one on screen while a Scope is open and gives the engine's own
 * page back when the outermost one closes.
 */
#include "viewer/CanvasPage.h"

#include "annot/PageCanvas.h"
#include "platform/qt/QtSurface.h"
#include "viewer/PagePicture.h"
#include "viewer/PageView.h"
#include "viewer/ReportEngine.h"

namespace kex {

CanvasPage::CanvasPage(ReportEngine& engine, PageView& view) : engine_(engine), view_(view) {}

CanvasPage::~CanvasPage() = default;

void CanvasPage::SetCanvas(std::unique_ptr<PageCanvas> canvas) { canvas_ = std::move(canvas); }

void CanvasPage::PageSurfaceKept() {
  if (depth_ > 0)
    if (ReportSession* s = engine_.Session()) s->Interp.Page = view_.PageSurface();
}

CanvasPage::Scope::Scope(CanvasPage& page) : page_(page), session_(page.engine_.Session()) {
  if (!session_) return;
  // Only the outermost Scope saves the engine's page; a nested one would save the picture instead.
  if (page_.depth_++ == 0) page_.idleSurface_ = session_->Interp.Page;
  if (QtSurface* shown = page_.view_.PageSurface()) session_->Interp.Page = shown;
}

CanvasPage::Scope::~Scope() {
  if (!session_) return;
  // A page drawn meanwhile replaced the picture: the outer handler goes on
  // with the new one.
  QtSurface* shown = page_.view_.PageSurface();
  // Closing an inner Scope (depth 2 to 1) keeps the picture now shown; closing the last restores
  // the saved page.
  session_->Interp.Page = --page_.depth_ > 0 && shown ? shown : page_.idleSurface_;
  page_.view_.p1->UpdateUncovered();
}

}  // namespace kex
