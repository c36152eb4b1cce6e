/*
 * Turns what the user does at the page (keys, wheel, zoom box, section list, find) into a page to
 * draw, a scroll position or a zoom. Events enter through eventFilter, which hands them to
 * HandlePageKey or Wheel; the wheel reuses the key handling at the ends of the page, so both turn
 * pages by the same rules. The page to go to is worked out from a snapshot of the engine's state,
 * and PageView then draws it. The zoom lives in the shared context and has to be set before
 * PageView sizes and draws. Finding text draws through the same picture, with the engine's search
 * in place of its page drawing.
 */
#include "viewer/PageTurns.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QStatusBar>

#include "common/TextFile.h"
#include "common/ViewerSettings.h"
#include "platform/Desktop.h"
#include "platform/CodePage.h"
#include "platform/MessageBoxes.h"
#include "platform/qt/Encoding.h"
#include "viewer/PageNavigation.h"
#include "viewer/PagePicture.h"
#include "viewer/PageView.h"
#include "viewer/ReportCommands.h"
#include "viewer/ReportEngine.h"
#include "viewer/ViewerContext.h"
#include "viewer/WindowBars.h"
#include "viewer/Zoom.h"
#include "viewer/commands/ViewerCommandTarget.h"
#include "viewer/find_form.h"
#include "viewer/gotopage.h"

namespace kex {
namespace {
constexpr int kMessageTitle = 0;
constexpr int kExitQuestion = 315;
// One notch of the wheel: a notch turns a zoom step, and scrolls the
// distance of three lines of text.
constexpr double kWheelNotch = 120;
// Three lines of 20 pixels, so a notch is worth 60 pixels, held in twips because the scroll bars'
// steps are measured in them.
constexpr double kWheelNotchTwips = 3 * 20 * kTwipsPerPixel;

// Adds `amount` to what is kept, starting afresh when the direction turns.
void Gather(double& kept, double amount) {
  // With 80 kept, an amount of -30 leaves -30 and not 50, so a turn back takes effect without
  // first working off the old direction.
  if ((kept > 0 && amount < 0) || (kept < 0 && amount > 0)) kept = 0;
  kept += amount;
}

// The counts are copied at the moment of the call, but PageReady keeps a reference to the engine
// and asks it live, so the state must not outlive the engine.
PageState StateOf(const ReportEngine& engine, int32_t maxPages) {
  PageState s;
  s.Loaded = engine.HasReport();
  s.CurrentPage = engine.CurrentPage();
  s.PageCount = engine.PageCount();
  s.MaxPages = maxPages;
  s.PageReady = [&engine](int32_t page) { return engine.PageReady(page); };
  return s;
}
}  // namespace

PageTurns::PageTurns(const WindowServices& services, WindowBars& bars, PageView& view, ReportCommands& commands)
    : services_(services),
      ctx_(services.ctx),
      engine_(services.engine),
      bars_(bars),
      view_(view),
      commands_(commands) {
  view_.p1->installEventFilter(this);
  // The wheel over the page, the grey around it and the scroll bars alike;
  // the page's pictures and notes hand it on to the area.
  for (QWidget* w : {view_.PageAreaWidget, static_cast<QWidget*>(view_.VScroll1),
                     static_cast<QWidget*>(view_.HScroll1)})
    w->installEventFilter(this);
  bars_.CSize->installEventFilter(this);
  // An editable combo box gives the keyboard to its line edit, so both need the filter. lineEdit()
  // is null for a box that is not editable, so the box must be made editable before this object is
  // built.
  bars_.CSize->lineEdit()->installEventFilter(this);
}

// --- zoom -------------------------------------------------------------------------------

void PageTurns::Lupas(int operation) {
  ctx_.flags.ExecEnabled = 0;
  services_.busy.SetBusy(false);
  // DrawShownPage below writes its own page status into this panel, and the zoom message goes
  // there too; the text from before the zoom is put back over both at the end.
  const QString kept = bars_.StatusPanel1->text();
  // Leaving here, before the pictures are cleared, keeps the page on the screen when there is no
  // further step to take.
  if (ZoomAtEnd(ctx_.ZoomFactor, operation)) return;
  view_.ClearPictures();
  services_.busy.SetBusy(true);
  // Without a next step, as when a zoom is merely applied, the factor already in the context stays
  // in force.
  if (auto next = ZoomStep(ctx_.ZoomFactor, operation)) {
    ctx_.ZoomFactor = *next;
    bars_.StatusPanel1->setText(FromCp1252(ZoomStatusText(ctx_.language, operation, *next)));
    // Painted at once, since the drawing that follows keeps the event loop from doing it.
    bars_.StatusPanel1->repaint();
  }
  // Has to come before the drawing: the new surface takes its size from the page box set here, and
  // the zoom itself may be put back to 1 when the picture would be too large.
  view_.SizePictureAtZoom();
  view_.DrawShownPage();
  bars_.StatusPanel1->setText(kept);
  bars_.StatusBar1->repaint();
  services_.busy.SetBusy(false);
}

void PageTurns::CSize_Click() {
  double zoom = bars_.ZoomBoxValue();
  if (ZoomStepIndex(zoom) < 0) return;  // the list holds only the steps
  // Lupas takes the zoom to apply from the context, so it is stored first.
  ctx_.ZoomFactor = zoom;
  Lupas(kZoomApply);
}

// --- keys -------------------------------------------------------------------------------

void PageTurns::HandlePageKey(int key, const QString& text) {
  if (key == Qt::Key_Escape) {
    const ViewerSettings& s = ctx_.files.settings;
    // Blanks and case do not matter, so " y" counts as yes; an empty or other value makes Escape
    // do nothing.
    if (Upper(TrimBlanks(s.EscExits)) != "Y") return;
    // The question is asked only when the second setting is also "Y"; without it Escape goes
    // straight to the exit.
    if (Upper(TrimBlanks(s.EscPrompts)) == "Y" &&
        services_.boxes.Show(ctx_.language(kExitQuestion), ctx_.language(kMessageTitle), BoxIcon::Question,
                             BoxButtons::YesNo) != BoxAnswer::Yes)
      return;
    if (OnExit) OnExit();
    return;
  }
  // Compared by text and not by key code, so the number pad and every keyboard layout work alike.
  if (text == "+") {
    Lupas(kZoomIn);
    return;
  }
  if (text == "-") {
    Lupas(kZoomOut);
    return;
  }
  const PageArea& area = view_.Area();
  // Both the layout's flag and the widget must agree. isHidden() asks about the bar itself, so a
  // window that is not on the screen yet does not make a bar count as missing.
  const bool vertical = area.VScroll1.box.Visible && !view_.VScroll1->isHidden();
  const bool horizontal = area.HScroll1.box.Visible && !view_.HScroll1->isHidden();
  // Copied before anything moves, because `area` is the view's live state and changes with each
  // scroll call below.
  const int v = area.VScroll1.Value, h = area.HScroll1.Value;
  const int vMax = area.VScroll1.Max, hMax = area.HScroll1.Max;
  const int32_t count = engine_.PageCount();
  switch (key) {
    // The arrows stop at the ends of the bar, as Page Up and Page Down do.
    case Qt::Key_Down:
      if (vertical) view_.SetVScrollValue(std::min(v + kScrollSmallChange, vMax));
      break;
    case Qt::Key_Up:
      if (vertical) view_.SetVScrollValue(std::max(v - kScrollSmallChange, 0));
      break;
    case Qt::Key_PageDown:
      // A page without a vertical bar turns at once. Otherwise the key scrolls, then stops at the
      // end, then turns: if the large change were 10 and the maximum 100, presses from 85 would
      // give 95, then 100, then the next page. A negative count does not hold the turn back.
      if (!vertical) {
        GoToNextPage();
      } else if (v + kScrollLargeChange < vMax) {
        view_.SetVScrollValue(v + kScrollLargeChange);
      } else if (v != vMax) {
        view_.SetVScrollValue(vMax);
      } else if (count < 0 || engine_.CurrentPage() < count) {
        GoToNextPage();
        view_.SetVScrollValue(1);
      }
      break;
    case Qt::Key_PageUp:
      // The mirror of Page Down: with a large change of 10, presses from 15 give 5, then 0, then
      // the page before.
      if (!vertical) GoToPreviousPage();
      else if (v > kScrollLargeChange) view_.SetVScrollValue(v - kScrollLargeChange);
      else if (v != 0) view_.SetVScrollValue(0);
      else GoToPreviousPage();
      break;
    case Qt::Key_Home:
      // A bar that is not shown keeps the value it has, and both values go in one call so the page
      // is placed once.
      view_.SetScrollValues(vertical ? 0 : v, horizontal ? 0 : h);
      break;
    case Qt::Key_End:
      if (vertical) view_.SetVScrollValue(vMax);
      break;
    case Qt::Key_Left:
      // Sideways the arrows move a single unit, not the small change used up and down.
      if (horizontal) view_.SetScrollValues(v, std::max(h - 1, 0));
      break;
    case Qt::Key_Right:
      if (horizontal) view_.SetScrollValues(v, std::min(h + 1, hMax));
      break;
    default:
      // Keys that mean nothing here leave before the focus is touched.
      return;
  }
  // A page turn runs the commands the page queued, so the viewer may be ending by the time the key
  // is done.
  if (!commands_.Ending()) view_.p1->setFocus();
}

// --- the wheel ------------------------------------------------------------------------

void PageTurns::Wheel(QPoint angle, QPoint pixels, Qt::KeyboardModifiers modifiers) {
  if (!engine_.HasReport()) return;
  if (modifiers & Qt::ControlModifier) {
    // A turn reported only sideways zooms as well.
    Gather(wheelZoom_, angle.y() != 0 ? angle.y() : angle.x());
    // A fast turn can hold several notches: 300 gathered gives two steps and keeps 60 for the next
    // event.
    while (std::abs(wheelZoom_) >= kWheelNotch) {
      const bool in = wheelZoom_ > 0;
      wheelZoom_ -= in ? kWheelNotch : -kWheelNotch;
      if (ZoomAtEnd(ctx_.ZoomFactor, in ? kZoomIn : kZoomOut)) {
        // Whatever is left is dropped at the last step, so it cannot add to a later turn.
        wheelZoom_ = 0;
        break;
      }
      Lupas(in ? kZoomIn : kZoomOut);
    }
    return;
  }
  // Towards the end of the page is positive; Shift turns the wheel sideways.
  auto twips = [&](int pixel, int eighths) {
    // Qt counts a turn away from the user as positive, hence the minus signs. The touchpad's
    // pixels win when there are any; otherwise 40 eighths are a third of a notch, or 20 pixels
    // towards the top.
    return pixel != 0 ? -pixel * kTwipsPerPixel : -eighths / kWheelNotch * kWheelNotchTwips;
  };
  double down = twips(pixels.y(), angle.y());
  double across = twips(pixels.x(), angle.x());
  // Some platforms already report a wheel turned with Shift as sideways; swapping again would undo
  // that, so it is done only when nothing came across.
  if ((modifiers & Qt::ShiftModifier) && across == 0) std::swap(down, across);
  if (across != 0) WheelScroll(Qt::Horizontal, across);
  if (down != 0) WheelScroll(Qt::Vertical, down);
}

void PageTurns::WheelScroll(Qt::Orientation bar, double twips) {
  const bool vertical = bar == Qt::Vertical;
  // A reference to the member, so the amounts written here last until the next event.
  double& kept = vertical ? wheelVertical_ : wheelHorizontal_;
  Gather(kept, twips);
  const PageArea& area = view_.Area();
  const ScrollBar& scroll = vertical ? area.VScroll1 : area.HScroll1;
  const bool shown = scroll.box.Visible && !(vertical ? view_.VScroll1 : view_.HScroll1)->isHidden();
  const double step = view_.ScrollStep(bar);
  const bool forward = kept > 0;
  // A bar that is not shown counts as being at both ends, which lets the wheel turn pages that fit
  // the window.
  const bool atEnd = !shown || scroll.Value == (forward ? scroll.Max : 0);
  if (atEnd) {
    // Beyond the end a page turns as Page Down and Page Up turn it, once a
    // whole notch has gathered; sideways nothing turns.
    if (!vertical || std::abs(kept) < kWheelNotchTwips) return;
    // Emptied whole, not by one notch, so one event turns at most one page.
    kept = 0;
    if (forward) {
      HandlePageKey(Qt::Key_PageDown, QString());
      return;
    }
    // Compared afterwards to learn whether the page really turned; on the first page it stays, and
    // the scroll position must stay too. A turn by itself leaves the new page at its top.
    const int32_t page = engine_.CurrentPage();
    HandlePageKey(Qt::Key_PageUp, QString());
    // Reading upwards goes on at the bottom of the page before.
    if (engine_.CurrentPage() != page && shown && view_.Area().VScroll1.box.Visible)
      view_.SetVScrollValue(view_.Area().VScroll1.Max);
    return;
  }
  // Written this way round it also stops a step that is not a number, before the division.
  if (!(step > 0)) return;
  // The cast cuts towards zero in both directions: 250 twips at a step of 100 move two units and
  // keep 50, and -250 move two back and keep -50.
  const int units = static_cast<int>(kept / step);
  if (units == 0) return;
  kept -= units * step;
  const int value = std::clamp(scroll.Value + units, 0, scroll.Max);
  // At the end the rest is dropped: a turn needs a notch gathered there.
  if (value == 0 || value == scroll.Max) kept = 0;
  if (vertical) view_.SetVScrollValue(value);
  else view_.SetScrollValues(area.VScroll1.Value, value);
}

bool PageTurns::eventFilter(QObject* watched, QEvent* event) {
  // Returning true ends the event here, so the scroll bars do not also scroll by their own wheel
  // handling.
  if (event->type() == QEvent::Wheel && (watched == view_.PageAreaWidget || watched == view_.p1 ||
                                         watched == view_.VScroll1 || watched == view_.HScroll1)) {
    auto* wheel = static_cast<QWheelEvent*>(event);
    Wheel(wheel->angleDelta(), wheel->pixelDelta(), wheel->modifiers());
    wheel->accept();
    return true;
  }
  if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
  auto* key = static_cast<QKeyEvent*>(event);
  QComboBox* zoomBox = bars_.CSize;
  if (watched == zoomBox || watched == zoomBox->lineEdit()) {
    // Nothing is typed into the zoom box; "c" applies the text it shows.
    if (key->text() == "c") {
      double zoom = bars_.ZoomBoxValue();
      // Text that is no zoom step is ignored and the zoom in force stays.
      if (ZoomStepIndex(zoom) >= 0) {
        ctx_.ZoomFactor = zoom;
        Lupas(kZoomApply);
      }
    } else {
      // The page's keys keep working while the zoom box has the focus, and none of them reaches
      // its text.
      HandlePageKey(key->key(), key->text());
    }
    return true;
  }
  if (watched == view_.p1) {
    HandlePageKey(key->key(), key->text());
    return true;
  }
  return QObject::eventFilter(watched, event);
}

// --- pages --------------------------------------------------------------------

void PageTurns::ShowPageTurn(int32_t page) {
  // When nothing could be drawn the old page stays, with its scroll position and status.
  if (!view_.DrawPageAt(page)) return;
  view_.ShowTopOfPage();
  // DrawPageAt wrote the status before it ran the page's queued commands; it is written once more
  // after them.
  view_.ShowPageStatus();
}

void PageTurns::Turn(int kind) {
  const PageTurn turn = static_cast<PageTurn>(kind);
  // No target, for instance because there is no page in that direction, means that nothing is
  // drawn or scrolled.
  if (auto page = PageTurnTarget(turn, StateOf(engine_, ctx_.folders.MaxPages)))
    ShowPageTurn(*page);
}

void PageTurns::GoToFirstPage() { Turn(static_cast<int>(PageTurn::First)); }
void PageTurns::GoToPreviousPage() { Turn(static_cast<int>(PageTurn::Previous)); }
void PageTurns::GoToNextPage() { Turn(static_cast<int>(PageTurn::Next)); }
void PageTurns::GoToLastPage() { Turn(static_cast<int>(PageTurn::Last)); }

void PageTurns::GoToPageNumber(int32_t page) {
  if (!engine_.HasReport()) return;
  int32_t target = page;
  if (page == 0) {
    // The guard covers the dialog alone and ends with this block, before the page is drawn.
    ModalDialogGuard guard(ctx_.flags);
    gotopage dialog(ctx_.language, ctx_.flags, &services_.window);
    dialog.Form_Load();
    dialog.exec();
    // A dialog closed without a choice gives the current page, which is then drawn again.
    target = dialog.ChosenPage().value_or(engine_.CurrentPage());
  }
  services_.window.repaint();
  // Reads the engine's geometry, which is why a missing report is turned away at the top.
  view_.SizePicturePlain();
  PageJump jump = PageJumpTarget(target, StateOf(engine_, ctx_.folders.MaxPages));
  if (!jump.Page) return;
  if (jump.BeyondLast)
    services_.boxes.Show(ctx_.language(kBeyondLastPage) + " " + std::to_string(engine_.PageCount()),
                         ctx_.language(kViewerBoxTitle), BoxIcon::Information, BoxButtons::Ok);
  // Reached after the message about the last page as well. Unlike a page turn, this does not go to
  // the top of the page.
  view_.DrawPageAt(*jump.Page);
}

void PageTurns::GoToSection(const std::string& name) {
  if (TrimBlanks(name).empty()) return;
  // A section that is not found must not be passed on as 0, because GoToPageNumber would take that
  // as a request for its dialog.
  if (int32_t page = engine_.FirstPageOfSection(name); page > 0) GoToPageNumber(page);
}

void PageTurns::Combosection_Click() {
  // The index is -1 when nothing is selected, as after the list was emptied.
  if (bars_.Combosection->currentIndex() < 0) return;
  GoToSection(ToCp1252(bars_.Combosection->currentText()));
}

// --- find -------------------------------------------------------------------------

void PageTurns::FindTextSequence() {
  if (ctx_.CurrentReportFile == kNoReportFile || !engine_.HasReport()) return;
  ctx_.search.Mode = FindMode::Normal;
  bool requested = false;
  {
    ModalDialogGuard guard(ctx_.flags);
    find_form dialog(ctx_.language, ctx_.search, ctx_.flags, services_.boxes, &services_.window);
    dialog.Form_Load();
    dialog.exec();
    // Copied out so that the search itself runs after the dialog and the guard are gone.
    requested = ctx_.flags.SearchRequested == 1;
  }
  services_.window.repaint();
  if (requested) RunFind(ctx_.search.SearchFromStart == 1);
}

void PageTurns::FindAgainSequence() {
  if (ctx_.CurrentReportFile == kNoReportFile || !engine_.HasReport()) return;
  ctx_.search.Mode = FindMode::FindAgain;
  services_.window.repaint();
  if (ctx_.search.SearchText.empty()) return;
  RunFindWalk(FindMode::FindAgain, 0, engine_.CurrentPage());
}

void PageTurns::Find(const FindRequest& request) {
  ctx_.search.Mode = FindMode::Normal;
  ctx_.search.MatchCase = request.MatchCase ? 1 : 0;
  ctx_.search.SearchFromStart = request.FromStart ? 1 : 0;
  // A command's text is the report's or the command line's: Western bytes,
  // or UTF-8 where it reads as such.
  ctx_.search.SearchText = EncodeUtf8(DecodeTextNamingFiles(request.Text));
  // Checked only after the text and options were stored, so a request that cannot run now still
  // sets what the next find again looks for.
  if (request.Text.empty() || !engine_.HasReport()) return;
  RunFind(request.FromStart);
}

void PageTurns::RunFind(bool fromStart) {
  // The walk starts with the page shown, or with page 1; nothing found
  // brings the page shown back.
  const int32_t shown = std::max<int32_t>(1, engine_.CurrentPage());
  // Starting from page 1 holds for one search; the callers have read the flag by now.
  ctx_.search.SearchFromStart = 0;
  // `startBelow` is the page before the first one searched: with page 5 shown it is 4, and from
  // the start it is 0. The lower bound of 1 above keeps it from going negative when no page is
  // current.
  RunFindWalk(FindMode::Normal, fromStart ? 0 : shown - 1, shown);
}

void PageTurns::RunFindWalk(FindMode mode, int32_t startBelow, int32_t returnPage) {
  const SearchDialogState& search = ctx_.search;
  const double zoom = ctx_.ZoomFactor;
  // Shown also when nothing was found: the walk took the page's links, and
  // the page drawn again brings them back.
  const std::optional<bool> found = view_.DrawOnPicture(
      [&](Surface& s) {
        return engine_.Find(search.SearchText, search.MatchCase == 1, mode, startBelow, returnPage, zoom, s);
      },
      true);
  // No value means that no picture could be made, so the old page is still up and nothing needs
  // finishing.
  if (!found) return;
  if (*found) {
    // From the top left corner ShowPlace scrolls only when the hit is out of sight there, so a hit
    // near the top shows the page from its start.
    view_.SetScrollValues(0, 0);
    // A hit below the fold, or right of it, is brought into view.
    if (const std::optional<PagePlace> place = engine_.FoundPlace())
      view_.ShowPlace(place->Left, place->Top, place->Width, place->Height);
  }
  // DrawOnPicture leaves these two closing steps to its caller; DrawPageAt does the same for
  // ordinary pages.
  view_.ShowPageStatus();
  view_.FinishPageDisplay(0);
}

}  // namespace kex
