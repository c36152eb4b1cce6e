#pragma once
// The page area of the main window and the one owner of where the page is:
// the page picture p1 and the frozen panes over it, the scroll bars and
// their covers, the start panel. It sizes the picture for the zoom, places
// everything after a resize, a scroll, a pan or a bar change, draws a page
// through the report engine onto a surface it keeps (marks are painted on
// it as they are made), and fills the frozen panes at the end of every
// page display.
#include <QImage>
#include <QObject>
#include <QPointF>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "viewer/HandPan.h"
#include "viewer/WindowLayout.h"
#include "viewer/WindowServices.h"

class QCursor;
class QFrame;
class QScrollBar;

namespace kex {

class ClickLabel;
class PagePicture;
class QtSurface;
class ReportCommands;
class Surface;
class WindowBars;

// Largest page picture, in pixels at `ratio` device pixels a logical one:
// beyond it the zoom falls back to 100 %.
bool PictureFits(double widthTwips, double heightTwips, double ratio);

class PageView : public QObject {
 public:
  PageView(const WindowServices& services, WindowBars& bars, ReportCommands& commands);
  ~PageView() override;

  // The page moved by this many twips: yellow notes follow it.
  std::function<void(const PageMove& moved)> OnPageMoved;
  // Everything on the page area was placed: the note controls follow.
  std::function<void()> OnPagePlaced;
  // A pan moved the page picture (before it is placed).
  std::function<void()> OnPanned;
  // A new page surface is kept, before it is shown.
  std::function<void()> OnSurfaceKept;
  // A page and its status are shown.
  std::function<void()> OnPageShown;

  // Layout.
  WindowFacts Facts() const;
  const PageArea& Area() const { return area_; }
  void ApplyArea();
  void Relayout(LayoutMode mode);
  void UpdateScrollBars();
  void HScroll1_Change();
  void VScroll1_Change();
  void SetScrollValues(int vertical, int horizontal);
  void SetVScrollValue(int32_t value);
  void SetVScrollStep(double step);
  // Twips the page moves for one unit of the bar's value.
  double ScrollStep(Qt::Orientation bar) const;
  void SetPageTop(double top);
  // Both bars to 0 without moving anything yet.
  void ResetScrollValues();
  // A page turned to: its top, and its left edge when the page is wider.
  void ShowTopOfPage();
  // Scrolls a place of the page picture (its own units) into view, a third
  // down and in from the edges the page area shows, when it is out of view.
  void ShowPlace(double left, double top, double width, double height);
  void HideScrollBars();

  // The page picture at the zoom in force: sized and placed (a size the
  // picture cannot take falls back to 100 % with a message), or at the
  // plain zoomed page size.
  void SizePictureAtZoom();
  void SizePicturePlain();
  // Page 1 as a load first draws it, before the pages are counted: the
  // picture sized `width` x `height` (surface units at 100 per cent) and
  // shown, and the surface to draw on (null when the picture cannot take
  // the size); FirstLookDrawn shows what was drawn on it. The page drawn
  // when the load ends takes its place.
  Surface* BeginFirstLook(double width, double height);
  void FirstLookDrawn();
  void ClearPictures();
  // No report: no page picture and no panes.
  void HidePage();

  // Draws with `draw` on a new surface of the picture's size and keeps it
  // when `draw` succeeded or `showAnyway`. Nothing when the picture cannot
  // take its size; else what `draw` answered.
  std::optional<bool> DrawOnPicture(const std::function<bool(Surface&)>& draw, bool showAnyway);
  // A page drawn at the zoom in force and shown; false when it cannot be.
  bool DrawPageAt(int32_t page);
  bool DrawShownPage();
  // The page shown, drawn again (nothing while none is).
  void DrawCurrentPage();
  // The page status, the frozen panes filled and the queued commands run:
  // how every page display ends. Flag 0 puts the panes with the page.
  void FinishPageDisplay(int flag);
  void ShowPageStatus();
  void HideFrozenPanes();

  // The surface the page was drawn on (null before the first page) and the
  // one being drawn on, if any, else the shown one.
  QtSurface* PageSurface() const { return pageSurface_.get(); }
  const Surface* ShownSurface() const;
  // Pixels of the page picture to page units of the shown surface and back.
  QPointF PageUnits(QPointF pixels) const;
  QPointF PagePixels(double x, double y) const;
  // Forgets the page surface: nothing is shown.
  void DropPageSurface();

  // The hand tool's drag at `px` (pixels of the picture), with `pointer`
  // over the page; the drag's end; the pointer moving without a button.
  void Pan(QPointF px, const QCursor& pointer);
  void EndPageDrag();
  void PointerFree();

  // The start panel at the right edge below the bars.
  void ShowStartPanel();
  void HideStartPanel();
  bool StartPanelShown() const;

  // In design mode, the design grid over the page shown.
  void StatusBar1_DblClick();

  // Frozen rows and columns of the page in unzoomed twips; 0 = off.
  double FrozenRows = 0;
  double FrozenColumns = 0;

  // The page area.
  QWidget* PageAreaWidget = nullptr;
  PagePicture* p1 = nullptr;
  PagePicture* phor = nullptr;
  PagePicture* pver = nullptr;
  PagePicture* pboth = nullptr;
  QScrollBar* HScroll1 = nullptr;
  QScrollBar* VScroll1 = nullptr;
  QWidget* tapita = nullptr;
  QWidget* tapaver = nullptr;
  QWidget* TapaHor = nullptr;
  QFrame* Shape = nullptr;
  ClickLabel* Label1 = nullptr;
  ClickLabel* Label2 = nullptr;
  ClickLabel* Label3 = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Build();
  // The page picture sized `width` x `height`, placed, shown or not.
  void PlacePage(double width, double height, bool visible);
  void AnnouncePageMove(const PageMove& moved);
  void KeepPageSurface(std::unique_ptr<QtSurface> surface);
  void ShowLinks();
  double MeasuredTextRunWidth() const;
  void MarkStartLabel(ClickLabel* label);

  const WindowServices services_;
  WindowBars& bars_;
  ReportCommands& commands_;
  PageArea area_;
  PanAnchor pan_;
  bool inLayout_ = false;
  std::unique_ptr<QtSurface> pageSurface_;
  std::unique_ptr<QtSurface> firstLook_;  // shown while a load counts the pages
  QImage spareImage_;  // the picture of the page shown before, drawn on next
  QtSurface* drawingSurface_ = nullptr;  // the surface a page is being drawn on
};

}  // namespace kex
