// The window's side of a running download: a box after a moment, events
// served all the while, Stop, Escape and closing the box each stop it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <thread>

#include "common/LanguageTable.h"
#include "viewer/DownloadWatch.h"

namespace kex {
namespace {

struct WatchFixture {
  QWidget window;
  LanguageTable language;
  DownloadWatch watch{&window, language};
  DownloadState state{"http://example.org/r.kex", 0, 40960, true};

  WatchFixture() {
    language.entries[500] = "Stop";
    window.show();
  }
  // Watches until the box is up (false if it never comes).
  bool UntilBoxShown() {
    for (int i = 0; i < 200 && !watch.Box(); ++i) {
      EXPECT_TRUE(watch.Watch(state));
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return watch.Box() != nullptr;
  }
};

TEST(DownloadWatch, AShortDownloadShowsNoBox) {
  WatchFixture f;
  EXPECT_TRUE(f.watch.Watch(f.state));
  EXPECT_EQ(f.watch.Box(), nullptr);
  f.state.running = false;
  EXPECT_TRUE(f.watch.Watch(f.state));
  EXPECT_EQ(f.watch.Box(), nullptr);
}

TEST(DownloadWatch, ALongDownloadShowsWhereItStandsAndServesEvents) {
  WatchFixture f;
  bool served = false;
  QTimer::singleShot(0, [&served] { served = true; });
  ASSERT_TRUE(f.UntilBoxShown());
  EXPECT_TRUE(served);
  DownloadBox* box = f.watch.Box();
  EXPECT_TRUE(box->isVisible());
  // The window behind takes no clicks, but may still be closed.
  EXPECT_FALSE(box->isModal());
  bool clicked = false;
  struct Clicks : QWidget {
    bool* seen;
    explicit Clicks(QWidget* parent, bool* s) : QWidget(parent), seen(s) {}
    void mousePressEvent(QMouseEvent*) override { *seen = true; }
  } target(&f.window, &clicked);
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(&target, &press);
  EXPECT_FALSE(clicked);
  f.state.received = 20480;
  EXPECT_TRUE(f.watch.Watch(f.state));
  EXPECT_EQ(box->Text->text(), "Opening http://example.org/r.kex");
  EXPECT_EQ(box->Detail->text(), "20 / 40 KB");
  EXPECT_EQ(box->Bar->value(), box->Bar->maximum() / 2);
  EXPECT_EQ(box->Stop->text(), "Stop");
  f.state.running = false;
  EXPECT_TRUE(f.watch.Watch(f.state));
  EXPECT_EQ(f.watch.Box(), nullptr);
}

TEST(DownloadWatch, StopEscapeAndClosingStopTheDownload) {
  const std::vector<std::function<void(DownloadBox*)>> stops = {
      [](DownloadBox* box) { box->Stop->click(); },
      [](DownloadBox* box) {
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(box, &escape);
      },
      [](DownloadBox* box) { box->close(); },
  };
  for (size_t i = 0; i < stops.size(); ++i) {
    SCOPED_TRACE(i);
    WatchFixture f;
    ASSERT_TRUE(f.UntilBoxShown());
    stops[i](f.watch.Box());
    EXPECT_FALSE(f.watch.Watch(f.state));
    // The box stays until the download has ended.
    EXPECT_NE(f.watch.Box(), nullptr);
    f.state.running = false;
    f.watch.Watch(f.state);
    EXPECT_EQ(f.watch.Box(), nullptr);
  }
}

}  // namespace
}  // namespace kex
