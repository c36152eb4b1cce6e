// Where the page stands in the real window over the real report engine:
// the wheel, the zoom, page turns, resizes and the frozen bands, the
// report's margins at every zoom, the bars' widths and the buttons a
// window without a report offers.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QScrollBar>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QWheelEvent>
#include <memory>

#include "common/TextFile.h"
#include "document/PackFile.h"
#include "platform/Clock.h"
#include "platform/Desktop.h"
#include "platform/MessageBoxes.h"
#include "platform/qt/Encoding.h"
#include "viewer/DocumentEngine.h"
#include "viewer/PagePicture.h"
#include "viewer/ViewerContext.h"
#include "viewer/rpg_01.h"
#include "ViewerTestSupport.h"

using namespace kex;

namespace {

// Two A4 pages with margins of half an inch; a black square stands at the
// report's coordinate (1, 1) of each page.
std::string TallReport() {
  std::string r = "REPORT_TITLE=Tall\r\nPAPERSIZE=A4\r\nLM=720\r\nTM=720\r\nSPACING=240\r\n[HEADER]\r\n[DATA]\r\n";
  r += "{BOXF=1,1,3000,600}{S=9}{100}Page one{\\N}{\\NP}\r\n";
  r += "{BOXF=1,1,3000,600}{S=9}{100}Page two{\\N}\r\n";
  return r;
}

// Two pages short enough to fit the window.
std::string ShortReport() {
  return "REPORT_TITLE=Short\r\nPAGELENGTH=4500\r\nPAGEWIDTH=6000\r\nMAXY=4000\r\n[HEADER]\r\n[DATA]\r\n"
         "{S=9}{100}One{\\N}{\\NP}\r\n{S=9}{100}Two{\\N}\r\n";
}

struct WindowPlacement : ::testing::Test {
  WindowPlacement() {
    kextest::PrepareContext(ctx, dir);
    ctx.files.settings.MaxYDefault = "500";
    ctx.bars.MainToolbarHeight = 360;
    ctx.bars.StatusBarHeight = 390;
  }
  ~WindowPlacement() override {
    window.reset();
    engine.reset();
  }
  rpg_01& Window() {
    if (!window) {
      engine = std::make_unique<DocumentEngine>(ctx, boxes, busy, clock);
      window = std::make_unique<rpg_01>(ctx, *engine, boxes, busy);
      window->resize(1000, 700);
      window->show();
      QApplication::processEvents();
    }
    return *window;
  }
  rpg_01& Open(const std::string& name, const std::string& text) {
    const std::string file = dir / name;
    kextest::WriteFile(file, text);
    rpg_01& w = Window();
    w.LoadReport(file);
    return w;
  }
  // The invoice list with its header rows frozen.
  rpg_01& OpenFrozenInvoices() {
    std::string text = kextest::ReadFile(std::string(KEX_TEST_DATA) + "/reports/invoice.kex");
    text.insert(text.find("TM=500") + 6, "\nFIXEDHOR=700");
    return Open("invoice.kex", text);
  }
  void Resize(int width, int height) {
    window->resize(width, height);
    QApplication::processEvents();
  }
  void Zoom(int percent) { window->RunViewerCommand("KEXCMDZOOM=" + std::to_string(percent)); }
  static void Wheel(QWidget* target, QPoint angle, QPoint pixels = {}, Qt::KeyboardModifiers keys = Qt::NoModifier,
                    QPoint at = {5, 5}) {
    QWheelEvent e(QPointF(at), target->mapToGlobal(QPointF(at)), pixels, angle, Qt::NoButton, keys,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &e);
  }
  int32_t Page() const { return engine->CurrentPage(); }
  // The first pixel of the page picture darker than grey, left and top.
  QPoint FirstInk() const {
    const QImage image = window->p1->Image();
    QPoint first(-1, -1);
    for (int y = 0; y < image.height() && first.y() < 0; ++y)
      for (int x = 0; x < image.width(); ++x)
        if (qGray(image.pixel(x, y)) < 100) {
          first.setY(y);
          break;
        }
    for (int x = 0; x < image.width() && first.x() < 0; ++x)
      for (int y = 0; y < image.height(); ++y)
        if (qGray(image.pixel(x, y)) < 100) {
          first.setX(x);
          break;
        }
    return first;
  }
  // The frozen rows stand over the picture: level with it sideways, at the
  // top of the view, as high as the zoomed band.
  void ExpectRowsBandOnThePage(double zoom, const char* when) {
    SCOPED_TRACE(when);
    rpg_01& w = *window;
    ASSERT_TRUE(w.phor->isVisible());
    EXPECT_EQ(w.phor->x(), w.p1->x());
    EXPECT_EQ(w.phor->y(), std::max(w.p1->y(), 0));
    EXPECT_EQ(w.phor->width(), w.p1->width());
    EXPECT_NEAR(w.phor->height(), zoom * (700 + 500) / 15, 1.5);
    EXPECT_EQ(w.phor->Image().cacheKey(), w.p1->Image().cacheKey());
  }

  kextest::TempDir dir;
  ViewerContext ctx;
  kextest::WatchedBoxes boxes;
  RecordingBusyPointer busy;
  SystemClock clock;
  std::unique_ptr<DocumentEngine> engine;
  std::unique_ptr<rpg_01> window;
};

}  // namespace

TEST_F(WindowPlacement, TheWheelScrollsTurnsPagesAndZooms) {
  rpg_01& w = Open("tall.kex", TallReport());
  ASSERT_TRUE(w.VScroll1->isVisible());
  const int top = w.p1->y();

  // A notch over the page, and one over the grey beside it, scroll down
  // through the bar, which the page follows.
  Wheel(w.p1, {0, -120});
  const int one = w.VScroll1->value();
  EXPECT_GT(one, 0);
  EXPECT_LT(w.p1->y(), top);
  Wheel(w.PageAreaWidget, {0, -120}, {}, Qt::NoModifier, {2, 300});
  EXPECT_GT(w.VScroll1->value(), one);
  Wheel(w.p1, {0, 240});
  EXPECT_EQ(w.VScroll1->value(), 0);
  EXPECT_EQ(w.p1->y(), top);

  // A touchpad's small distances add up until they make a move.
  Wheel(w.p1, {0, -2}, {0, -1});
  EXPECT_EQ(w.VScroll1->value(), 0);
  for (int i = 0; i < 6; ++i) Wheel(w.p1, {0, -2}, {0, -1});
  EXPECT_GE(w.VScroll1->value(), 1);

  // At the bottom a whole notch more turns the page as Page Down does;
  // upwards at the top the page before is shown from its bottom.
  while (w.VScroll1->value() < w.VScroll1->maximum()) Wheel(w.p1, {0, -120});
  EXPECT_EQ(Page(), 1);
  Wheel(w.p1, {0, -60});
  EXPECT_EQ(Page(), 1);
  Wheel(w.p1, {0, -60});
  EXPECT_EQ(Page(), 2);
  EXPECT_LE(w.VScroll1->value(), 1);
  Wheel(w.p1, {0, 240});
  EXPECT_EQ(w.VScroll1->value(), 0);
  Wheel(w.p1, {0, 120});
  EXPECT_EQ(Page(), 1);
  EXPECT_EQ(w.VScroll1->value(), w.VScroll1->maximum());

  // Ctrl turns it into the zoom, a step a notch; the wheel over a scroll
  // bar scrolls as it does over the page.
  Wheel(w.p1, {0, 120}, {}, Qt::ControlModifier);
  EXPECT_DOUBLE_EQ(ctx.ZoomFactor, 1.2);
  Wheel(w.p1, {0, -240}, {}, Qt::ControlModifier);
  EXPECT_DOUBLE_EQ(ctx.ZoomFactor, 0.75);
  Zoom(300);
  ASSERT_TRUE(w.HScroll1->isVisible());
  const int left = w.p1->x();
  Wheel(w.p1, {0, -120}, {}, Qt::ShiftModifier);
  EXPECT_GT(w.HScroll1->value(), 0);
  EXPECT_LT(w.p1->x(), left);
  const int across = w.HScroll1->value();
  Wheel(w.HScroll1, {-120, 0});
  EXPECT_GT(w.HScroll1->value(), across);
}

TEST_F(WindowPlacement, TheMarginsAreZoomedWithThePage) {
  rpg_01& w = Open("tall.kex", TallReport());
  for (int percent : {25, 100, 300}) {
    SCOPED_TRACE(percent);
    Zoom(percent);
    // Report coordinate (1, 1) lies the zoomed margins inside the picture.
    const double margin = percent / 100.0 * 721 / 15;
    const QPoint ink = FirstInk();
    EXPECT_NEAR(ink.x(), margin, 1.5);
    EXPECT_NEAR(ink.y(), margin, 1.5);
    w.GoToNextPage();
    EXPECT_NEAR(FirstInk().y(), margin, 1.5);
    w.GoToPreviousPage();
  }
}

TEST_F(WindowPlacement, EveryPageStandsWhereTheFirstDid) {
  rpg_01& w = Open("short.kex", ShortReport());
  ASSERT_FALSE(w.VScroll1->isVisible());
  const QPoint first = w.p1->pos();
  // A short page stands near the middle of the area below the bars, on
  // every page.
  EXPECT_NEAR(first.y() + w.p1->height() / 2.0, (w.PageAreaWidget->height() - 26) / 2.0, 20);
  EXPECT_NEAR(first.x() + w.p1->width() / 2.0, w.width() / 2.0, 2);
  w.HandlePageKey(Qt::Key_PageDown, "");
  ASSERT_EQ(Page(), 2);
  EXPECT_EQ(w.p1->pos(), first);
  // Zoomed and turned, then made smaller and larger again: still one rule.
  Zoom(50);
  const QPoint half = w.p1->pos();
  w.HandlePageKey(Qt::Key_PageUp, "");
  EXPECT_EQ(w.p1->pos(), half);
  Resize(800, 600);
  Resize(1000, 700);
  EXPECT_EQ(w.p1->pos(), half);
  w.HandlePageKey(Qt::Key_PageDown, "");
  EXPECT_EQ(w.p1->pos(), half);
}

TEST_F(WindowPlacement, FrozenRowsFollowThePageEverywhere) {
  rpg_01& w = OpenFrozenInvoices();
  ASSERT_EQ(engine->PageCount(), 2);
  for (int percent : {25, 100, 300}) {
    SCOPED_TRACE(percent);
    const double zoom = percent / 100.0;
    Resize(1000, 700);
    Zoom(percent);
    ExpectRowsBandOnThePage(zoom, "zoomed");
    if (w.VScroll1->isVisible()) {
      w.HandlePageKey(Qt::Key_PageDown, "");
      ExpectRowsBandOnThePage(zoom, "scrolled");
      for (QSize size : {QSize(900, 650), QSize(1280, 1000), QSize(600, 450), QSize(1000, 700)}) {
        w.VScroll1->setValue(w.VScroll1->maximum() / 2);
        w.HScroll1->setValue(w.HScroll1->maximum() / 2);
        Resize(size.width(), size.height());
        ExpectRowsBandOnThePage(zoom, "resized while scrolled");
      }
    }
    w.HandlePageKey(Qt::Key_PageDown, "");
    w.HandlePageKey(Qt::Key_PageDown, "");
    EXPECT_EQ(Page(), 2);
    ExpectRowsBandOnThePage(zoom, "turned");
    Resize(700, 500);
    ExpectRowsBandOnThePage(zoom, "narrower");
    Resize(1100, 800);
    ExpectRowsBandOnThePage(zoom, "wider");
    if (w.HScroll1->isVisible()) {
      w.HandlePageKey(Qt::Key_Right, "");
      ExpectRowsBandOnThePage(zoom, "across");
    }
    w.GoToFirstPage();
  }
}

TEST_F(WindowPlacement, TheAddressBarFollowsTheWindowBothWays) {
  rpg_01& w = Window();
  const int wide = w.comboaddress->width();
  EXPECT_TRUE(w.comboaddress->isVisible());
  Resize(520, 700);
  EXPECT_TRUE(w.comboaddress->isVisible());
  EXPECT_LT(w.comboaddress->width(), wide);
  EXPECT_LE(w.comboaddress->geometry().right(), w.Toolbar2->width());
  Resize(1200, 700);
  EXPECT_TRUE(w.comboaddress->isVisible());
  EXPECT_GT(w.comboaddress->width(), wide);
}

TEST_F(WindowPlacement, WithoutAReportItsButtonsAreOff) {
  rpg_01& w = Window();
  auto enabled = [&](int position) { return w.Toolbar1Button(position).Action->isEnabled(); };
  auto marks = [&](int position) { return w.Toolbar5Button(position).Action->isEnabled(); };
  for (int p : {7, 17, 18, 19, 22, 23, 24, 25}) EXPECT_FALSE(enabled(p)) << p;
  for (int p : {6, 8, 10, 11, 15, 16}) EXPECT_FALSE(marks(p)) << p;
  EXPECT_FALSE(w.MenuEntry("menu_savereportas")->isEnabled());
  EXPECT_TRUE(enabled(21));  // open
  // A report that cannot be opened leaves them off.
  w.LoadReport(dir / "missing.kex");
  ASSERT_TRUE(w.StartPanelShown());
  for (int p : {17, 22, 23}) EXPECT_FALSE(enabled(p)) << p;
  EXPECT_FALSE(marks(6));
  Open("short.kex", ShortReport());
  for (int p : {7, 17, 18, 19, 22, 23, 24, 25}) EXPECT_TRUE(enabled(p)) << p;
  for (int p : {6, 8, 10, 11, 15, 16}) EXPECT_TRUE(marks(p)) << p;
}

// The report's own name cannot be saved over: Save As proposes a name
// beside it that the save takes as it is.
TEST_F(WindowPlacement, SaveAsProposesANameBesideTheReportThatItCanSaveTo) {
  rpg_01& w = Open("short.kex", ShortReport());
  for (const char* expected : {"short with marks.kex", "short with marks 2.kex"}) {
    SCOPED_TRACE(expected);
    QString proposed;
    QTimer::singleShot(0, [&proposed] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      if (auto* name = dialog->findChild<QLineEdit*>("fileNameEdit")) proposed = name->text();
      static_cast<QDialog*>(dialog)->accept();
    });
    boxes.shown.clear();
    w.Toolbar1Button(22).Action->trigger();
    EXPECT_EQ(proposed, expected);
    EXPECT_TRUE(boxes.shown.empty()) << boxes.shown.front().text;
    EXPECT_EQ(IsPackFile(dir / expected), kIsPackFile);
  }
}

// Whatever the window's size and the zoom, the scroll bars lie inside the
// page area, above the status bar, and the whole page can be brought into
// what they leave of it: a page that does not fit gets its bar.
TEST_F(WindowPlacement, TheScrollBarsReachTheWholePageAtEverySize) {
  const std::string wide =
      "PAGELENGTH=4500\r\nPAGEWIDTH=12500\r\nMAXY=4000\r\n[HEADER]\r\n[DATA]\r\n{S=9}{100}One{\\N}\r\n";
  for (const auto& [name, text] : {std::pair{"tall.kex", TallReport()}, std::pair{"wide.kex", wide}}) {
    rpg_01& w = Open(name, text);
    for (QSize size : {QSize(800, 600), QSize(820, 560), QSize(640, 480), QSize(1000, 700), QSize(1024, 768)}) {
      for (int percent : {50, 75, 100, 120, 150}) {
        SCOPED_TRACE(testing::Message() << name << " " << size.width() << "x" << size.height() << " " << percent << "%");
        Resize(size.width(), size.height());
        Zoom(percent);
        const QRect area(QPoint(0, 0), w.PageAreaWidget->size());
        for (QScrollBar* bar : {w.HScroll1, w.VScroll1})
          if (bar->isVisible()) EXPECT_TRUE(area.contains(bar->geometry())) << bar->objectName().toStdString();
        EXPECT_LE(w.PageAreaWidget->mapTo(&w, QPoint(0, area.height())).y(), w.StatusBar1->y());
        const int shownWidth = area.width() - (w.VScroll1->isVisible() ? w.VScroll1->width() : 0);
        const int shownHeight = area.height() - (w.HScroll1->isVisible() ? w.HScroll1->height() : 0);
        // Each bar at its end shows the page's far edge; no bar, the page fits.
        w.HScroll1->setValue(w.HScroll1->isVisible() ? w.HScroll1->maximum() : 0);
        w.VScroll1->setValue(w.VScroll1->isVisible() ? w.VScroll1->maximum() : 0);
        EXPECT_LE(w.p1->x() + w.p1->width(), shownWidth + 1);  // a pixel's rounding
        EXPECT_LE(w.p1->y() + w.p1->height(), shownHeight + 1);
        w.HScroll1->setValue(0);
        w.VScroll1->setValue(0);
        EXPECT_GE(w.p1->x(), 0);
        EXPECT_GE(w.p1->y(), -1);
      }
    }
  }
}

// A page dragged with the hand, then the window resized before the pointer
// moves on: the page stands where its bars say, the header band on it, and
// its top can be brought back.
TEST_F(WindowPlacement, AResizeAfterADragPlacesThePageByItsBars) {
  rpg_01& w = OpenFrozenInvoices();
  auto mouse = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
    QMouseEvent e(type, QPointF(at), w.p1->mapToGlobal(QPointF(at)),
                  type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(w.p1, &e);
  };
  for (int percent : {100, 150}) {
    SCOPED_TRACE(percent);
    Resize(1000, 700);
    Zoom(percent);
    mouse(QEvent::MouseButtonPress, {300, 400}, Qt::LeftButton);
    for (int y = 390; y >= 300; y -= 10) mouse(QEvent::MouseMove, {300, y}, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, {300, 300}, Qt::NoButton);
    ASSERT_LT(w.p1->y(), 0);
    for (QSize size : {QSize(900, 650), QSize(1280, 1000)}) {
      Resize(size.width(), size.height());
      ExpectRowsBandOnThePage(percent / 100.0, "resized after a drag");
      const int shownWidth = w.PageAreaWidget->width() - (w.VScroll1->isVisible() ? w.VScroll1->width() : 0);
      if (!w.HScroll1->isVisible()) EXPECT_NEAR(w.p1->x(), (shownWidth - w.p1->width()) / 2, 1);
      if (!w.VScroll1->isVisible()) EXPECT_GE(w.p1->y(), 0);
    }
    w.VScroll1->setValue(0);
    EXPECT_GE(w.p1->y(), 0);
  }
}
