#include "WindowInvariants.h"

#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/stat.h>

#include <QDialog>
#include <QEvent>
#include <QImage>
#include <QLayoutItem>
#include <QPointer>
#include <QScreen>
#include <map>
#include <sstream>

#include "viewer/PagePicture.h"
#include "viewer/rpg_01.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KEX_ASAN_HEAP 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define KEX_ASAN_HEAP 1
#endif
#ifdef KEX_ASAN_HEAP
#include <sanitizer/allocator_interface.h>
#endif

namespace kextest {

namespace {

// What a window may hold beyond the heap it began with: a few page
// pictures (the page, the one lent to the next page, the panes'), the
// report read a few times over (line store, index, work copy, undo), and
// room for the bars, the fonts and the dialogs a test opens (the window
// tests take at most 16 MB of it).
constexpr int64_t kHeapRoom = 48ll << 20;
constexpr int64_t kHeapPerReportByte = 24;
constexpr int64_t kHeapPerPictureByte = 4;

// A page in sight shows at least this share of what the page area could show of it.
constexpr int kPageShownPart = 2;

int64_t FileBytes(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? static_cast<int64_t>(st.st_size) : 0;
}

QRect OnScreen(const QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); }

std::string Said(const QRect& r) {
  std::ostringstream out;
  out << r.width() << "x" << r.height() << " at (" << r.x() << ", " << r.y() << ")";
  return out.str();
}
std::string Said(const QSize& s) { return std::to_string(s.width()) + "x" + std::to_string(s.height()); }

// The windows watched, with the heap each began with.
class MainWindowWatch : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (auto* window = qobject_cast<kex::rpg_01*>(watched); window && !began_.count(window)) Watch(window);
    // A dialog over a window (a box, the find or print dialog) shows it as it stands.
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
      auto* dialog = qobject_cast<QDialog*>(watched);
      if (dialog && dialog->isWindow()) CheckMainWindows("while a dialog shows (" + dialog->windowTitle().toStdString() + ")");
    }
    return false;
  }
  int64_t HeapAtStart(const kex::rpg_01* window) const {
    auto at = began_.find(window);
    return at == began_.end() ? LiveHeapBytes() : at->second;
  }
  std::vector<const kex::rpg_01*> Windows() const {
    std::vector<const kex::rpg_01*> windows;
    for (const auto& [window, heap] : began_) windows.push_back(window);
    return windows;
  }

 private:
  void Watch(kex::rpg_01* window) {
    began_[window] = LiveHeapBytes();
    connect(window, &kex::rpg_01::PageShown, this, [] { CheckMainWindows("after a load or a page shown"); });
    connect(window, &QObject::destroyed, this, [this, window] { began_.erase(window); });
  }
  std::map<const kex::rpg_01*, int64_t> began_;
};

MainWindowWatch* gWatch = nullptr;

}  // namespace

int64_t LiveHeapBytes() {
#ifdef KEX_ASAN_HEAP
  return static_cast<int64_t>(__sanitizer_get_current_allocated_bytes());
#else
  const struct mallinfo2 m = mallinfo2();
  return static_cast<int64_t>(m.uordblks + m.hblkhd);
#endif
}

std::vector<std::string> WindowFaults(const kex::rpg_01& window, WindowLook* look) {
  std::vector<std::string> faults;
  WindowLook seen;
  const QScreen* screen = window.screen();
  seen.screen = screen ? screen->availableGeometry() : QRect();
  seen.frame = window.frameGeometry();
  seen.leastSize = window.minimumSizeHint().expandedTo(window.minimumSize());

  // Nothing the window shows makes it, or the least size its layout asks,
  // wider or taller than its screen.
  if (seen.frame.width() > seen.screen.width() || seen.frame.height() > seen.screen.height())
    faults.push_back("the window is " + Said(seen.frame.size()) + " on a screen of " + Said(seen.screen.size()));
  if (seen.leastSize.width() > seen.screen.width() || seen.leastSize.height() > seen.screen.height())
    faults.push_back("the window's layout asks at least " + Said(seen.leastSize) + " on a screen of " +
                     Said(seen.screen.size()));
  // A control the bars lay out asks its room of the window at the next
  // turn of the events: none may ask more than the screen has.
  for (const QWidget* control : window.findChildren<QWidget*>()) {
    if (control->isWindow() || window.PageAreaWidget->isAncestorOf(control) || control == window.PageAreaWidget)
      continue;
    const QSize least = QWidgetItem(const_cast<QWidget*>(control)).minimumSize();
    if (least.width() > seen.screen.width() || least.height() > seen.screen.height())
      faults.push_back(control->metaObject()->className() + std::string(" ") + control->objectName().toStdString() +
                       " asks at least " + Said(least) + " of a screen of " + Said(seen.screen.size()));
  }

  // The page shown is in sight: within the page area, the window and the screen.
  const bool pageShown = window.isVisible() && !window.StartPanelShown() && window.PageCount() >= 1 &&
                         window.p1->isVisible() && !window.p1->Image().isNull();
  if (pageShown) {
    seen.pageArea = OnScreen(window.PageAreaWidget) & OnScreen(&window) & seen.screen;
    const QRect page = OnScreen(window.p1);
    seen.pageOnScreen = page & seen.pageArea;
    const int wide = std::min(page.width(), seen.pageArea.width()) / kPageShownPart;
    const int tall = std::min(page.height(), seen.pageArea.height()) / kPageShownPart;
    if (seen.pageArea.isEmpty())
      faults.push_back("the page area " + Said(OnScreen(window.PageAreaWidget)) + " is out of sight");
    else if (seen.pageOnScreen.width() < wide || seen.pageOnScreen.height() < tall || seen.pageOnScreen.isEmpty())
      faults.push_back("the page " + Said(page) + " shows " + Said(seen.pageOnScreen) + " of the page area's " +
                       Said(seen.pageArea));
  }

  // The heap holds about what the report needs, whatever its notes say.
  seen.heapBytes = LiveHeapBytes();
  const int64_t report = FileBytes(window.CurrentReportFile());
  const int64_t picture = window.p1->Image().sizeInBytes();
  const int64_t began = gWatch ? gWatch->HeapAtStart(&window) : seen.heapBytes;
  seen.heapBound = began + kHeapRoom + kHeapPerReportByte * report + kHeapPerPictureByte * picture;
  if (seen.heapBytes > seen.heapBound)
    faults.push_back("the heap holds " + std::to_string(seen.heapBytes >> 20) + " MB, more than " +
                     std::to_string(seen.heapBound >> 20) + " MB for a report of " + std::to_string(report) +
                     " bytes and a page picture of " + std::to_string(picture) + " bytes");
  if (look) *look = seen;
  return faults;
}

void CheckMainWindows(const std::string& moment) {
  if (!gWatch) return;
  for (const kex::rpg_01* window : gWatch->Windows()) {
    const std::vector<std::string> faults = WindowFaults(*window);
    if (faults.empty()) continue;
    std::string said = "The main window " + moment + ":";
    for (const std::string& fault : faults) said += "\n  " + fault;
    ADD_FAILURE() << said;
  }
}

void WatchMainWindows(QApplication& app) {
  if (gWatch) return;
  gWatch = new MainWindowWatch;
  gWatch->setParent(&app);
  app.installEventFilter(gWatch);
}

kex::BoxAnswer WatchedBoxes::Show(const std::string& text, const std::string& title, kex::BoxIcon icon,
                                  kex::BoxButtons buttons, kex::BoxAnswer defaultAnswer) {
  CheckMainWindows("while the box \"" + text.substr(0, 80) + "\" is up");
  if (whileShown) whileShown();
  return ScriptedMessageBoxes::Show(text, title, icon, buttons, defaultAnswer);
}

}  // namespace kextest
