#pragma once
// The page canvas of the main window and the page it paints on: while the
// canvas handles an event it paints on the page picture shown; between
// events the engine's session keeps its own page. Every call into the
// canvas from a control of the window runs inside a Scope.
#include <memory>

namespace kex {

class PageCanvas;
class PageView;
class ReportEngine;
class ReportSession;
class Surface;

class CanvasPage {
 public:
  CanvasPage(ReportEngine& engine, PageView& view);
  ~CanvasPage();

  // Null when the engine keeps no marks.
  PageCanvas* Canvas() const { return canvas_.get(); }
  void SetCanvas(std::unique_ptr<PageCanvas> canvas);

  // A page drawn while the canvas handles an event: it goes on with this one.
  void PageSurfaceKept();

  class Scope {
   public:
    explicit Scope(CanvasPage& page);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    CanvasPage& page_;
    ReportSession* session_;
  };

 private:
  ReportEngine& engine_;
  PageView& view_;
  std::unique_ptr<PageCanvas> canvas_;
  int depth_ = 0;
  Surface* idleSurface_ = nullptr;  // the engine's own page between events
};

}  // namespace kex
