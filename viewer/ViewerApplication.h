#pragma once
// The viewer's application: every event a window handles passes through
// it, so a failure that escapes a handler (memory running short among
// them) ends that one action, is said, and the window goes on with its
// report and the user's marks.
#include <QApplication>
#include <functional>
#include <string>

namespace kex {

// What a failure being handled (called in a catch block) says to the user.
std::string FailureText() noexcept;

class ViewerApplication : public QApplication {
 public:
  ViewerApplication(int& argc, char** argv);

  // Tells the user of a failure a handler let escape; without it, or when
  // it fails in turn, the text goes to standard error.
  std::function<void(const std::string&)> OnFailure;

  // Tells the failure being handled (called in a catch block), as a
  // failure escaping a handler is told.
  void TellCurrentFailure() noexcept;

  bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace kex
