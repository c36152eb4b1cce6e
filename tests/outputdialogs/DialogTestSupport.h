#pragma once
// Driving modal windows from a test: the next one of a kind is answered as
// soon as it shows; one that never shows is a failure, not a hang.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <functional>

#include "support/TestSupport.h"

namespace kextest {

// Runs `act` on the next modal window of type T; any other modal window met
// meanwhile is left alone. When none comes, whatever modal window is open
// is closed so the test goes on, and the test fails.
template <class T>
void OnNextModal(std::function<void(T*)> act) {
  auto* timer = new QTimer;
  timer->setInterval(2);
  // Given up only when a hang is all that is left, however busy the machine.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(kHangSeconds);
  QObject::connect(timer, &QTimer::timeout, [timer, until, act] {
    if (auto* w = qobject_cast<T*>(QApplication::activeModalWidget()); w && w->isVisible()) {
      timer->stop();
      timer->deleteLater();
      act(w);
    } else if (std::chrono::steady_clock::now() > until) {
      timer->stop();
      timer->deleteLater();
      if (QWidget* open = QApplication::activeModalWidget()) open->close();
      ADD_FAILURE() << "the expected window did not show";
    }
  });
  timer->start();
}

}  // namespace kextest

namespace kextest {

// While it lives, any modal window that shows is closed and counted: for
// paths that must not ask anything.
class NoModalExpected {
 public:
  NoModalExpected() {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      if (QWidget* open = QApplication::activeModalWidget(); open && open->isVisible()) {
        ++shown_;
        open->close();
      }
    });
    timer_.start(2);
  }
  int Shown() const { return shown_; }

 private:
  QTimer timer_;
  int shown_ = 0;
};

}  // namespace kextest
