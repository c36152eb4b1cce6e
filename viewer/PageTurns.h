#pragma once
// Which page the window shows and how large: turning pages, going to a
// page or a section, finding text, zooming, and the keyboard of the page
// (Escape, "+" and "-", the arrows, Page Up and Down, Home and End).
#include <QObject>
#include <QPoint>
#include <QString>
#include <cstdint>
#include <functional>
#include <string>

#include "document/Find.h"
#include "viewer/WindowServices.h"

namespace kex {

class PageView;
class ReportCommands;
class WindowBars;
struct FindRequest;

class PageTurns : public QObject {
 public:
  PageTurns(const WindowServices& services, WindowBars& bars, PageView& view, ReportCommands& commands);

  // The window's one exit routine, for Escape; false when the user stays.
  std::function<bool()> OnExit;

  // Each draws the page it goes to. 0 asks with the go-to-page window.
  void GoToFirstPage();
  void GoToPreviousPage();
  void GoToNextPage();
  void GoToLastPage();
  void GoToPageNumber(int32_t page);
  // The first page of the named section.
  void GoToSection(const std::string& name);
  void Combosection_Click();

  // The find dialog and the search it asks for; the search again from the
  // page after the one shown; a search asked for without the dialog.
  void FindTextSequence();
  void FindAgainSequence();
  void Find(const FindRequest& request);

  // Zoom: 1 in, 2 out, anything else applies the zoom in force.
  void Lupas(int operation);
  void CSize_Click();

  // The keyboard of the page: Escape ends the viewer when KEX.INI asks for
  // it, "+" and "-" zoom, the arrows, Page Up and Down, Home and End scroll
  // and turn pages. Keys by their code, characters by their text.
  void HandlePageKey(int key, const QString& text);

  // The wheel over the page area: up and down scroll as the bars and keys
  // do and turn the page at the ends as Page Down and Page Up do; sideways
  // (or with Shift) scrolls across; with Ctrl each notch zooms a step as
  // "+" and "-" do. `angle` in eighths of a degree (a notch is 120),
  // `pixels` the touchpad's own distance when it gives one; small amounts
  // add up until they make a move.
  void Wheel(QPoint angle, QPoint pixels, Qt::KeyboardModifiers modifiers);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Turn(int kind);
  void ShowPageTurn(int32_t page);
  void RunFind(bool fromStart);
  void RunFindWalk(FindMode mode, int32_t startBelow, int32_t returnPage);
  void WheelScroll(Qt::Orientation bar, double twips);

  const WindowServices services_;
  ViewerContext& ctx_;
  ReportEngine& engine_;
  WindowBars& bars_;
  PageView& view_;
  ReportCommands& commands_;
  // What the wheel turned that has not made a move yet.
  double wheelZoom_ = 0;       // eighths of a degree
  double wheelVertical_ = 0;   // twips
  double wheelHorizontal_ = 0;
};

}  // namespace kex
