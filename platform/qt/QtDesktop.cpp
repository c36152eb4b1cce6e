/*
 * Connects the program's desktop services to Qt: opening a target with the desktop's handler,
 * finding the documents folder, pumping events, showing a busy pointer and asking questions in
 * boxes. Opening starts a process and leaves its pid to a watch object, which polls it from a
 * timer so that the window's thread does not wait. A failed start is told to the caller's callback
 * before the call returns; a later failure needs a running event loop to be heard. The pointer and
 * the pump do nothing without a suitable application object.
 */
#include "platform/qt/QtDesktop.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QStandardPaths>

#include <QTimer>
#include <thread>

#include "platform/Processes.h"
#include "platform/qt/Encoding.h"

namespace kex {

namespace {

// Follows one run of the desktop's handler from the window's thread; gone
// with its context, it leaves a handler still running to a reaper.
class DesktopOpenWatch : public QObject {
 public:
  DesktopOpenWatch(int32_t pid, QObject* context, std::function<void(const std::string&)> whenFailed)
      : QObject(context), pid_(pid), whenFailed_(std::move(whenFailed)) {
    connect(&timer_, &QTimer::timeout, this, [this] { Look(); });
    timer_.start(100);
  }
  // pid_ is still positive only if Look has not seen the end. The thread takes the pid by value,
  // since this object is gone while it waits.
  ~DesktopOpenWatch() override {
    if (pid_ > 0)
      std::thread([pid = pid_] {
        while (WaitForProcessEnd(pid, 1000) == WaitOutcome::TimedOut) {
        }
      }).detach();
  }

 private:
  void Look() {
    const WaitOutcome outcome = WaitForProcessEnd(pid_, 0);
    if (outcome == WaitOutcome::TimedOut) return;
    // An exit status is read only for a process seen to end; another outcome counts as status 0.
    const int status = outcome == WaitOutcome::Ended ? LastExitStatus(pid_) : 0;
    // Cleared so that the destructor starts no thread for a process already dealt with.
    pid_ = -1;
    timer_.stop();
    const std::string why = DesktopOpenerFailure(status);
    // Told after this watch is gone: the box waits for the user.
    if (!why.empty() && whenFailed_) QTimer::singleShot(0, parent(), [tell = whenFailed_, why] { tell(why); });
    // Deferred because this runs inside a signal of timer_, a member that must outlast its own
    // call.
    deleteLater();
  }

  int32_t pid_;
  std::function<void(const std::string&)> whenFailed_;
  QTimer timer_;
};

}  // namespace

bool OpenOnDesktop(const std::string& target, QObject* context,
                   std::function<void(const std::string& why)> whenFailed) {
  std::string error;
  const int32_t pid = StartDesktopOpener(target, &error);
  if (pid <= 0) {
    if (whenFailed) whenFailed(error);
    return false;
  }
  // The parent owns the watch: the context, or the application when none is given.
  new DesktopOpenWatch(pid, context ? context : QCoreApplication::instance(), std::move(whenFailed));
  return true;
}

bool OpenOnDesktopOrSay(const std::string& target, QObject* context, MessageBoxes& boxes, const std::string& text,
                        const std::string& title) {
  // The strings are copied, as the callback may run long after this call returned; only `boxes` is
  // held by reference.
  return OpenOnDesktop(target, context, [&boxes, text, target, title](const std::string& why) {
    boxes.Show(text + "\n" + target + "\n(" + why + ")", title, BoxIcon::Exclamation, BoxButtons::Ok);
  });
}

std::string DocumentsFolder() {
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  // Qt may name a folder that does not exist, so it must be there to be used.
  if (!documents.isEmpty() && QFileInfo(documents).isDir()) return PathFromQt(documents);
  return PathFromQt(QDir::homePath());
}

void QtEventPump::ProcessPendingEvents() {
  if (QCoreApplication::instance()) QCoreApplication::processEvents();
}

void QtBusyPointer::SetBusy(bool busy) {
  // Override cursors need a QApplication. Without one busy_ stays as it was, so no restore is owed
  // later.
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
  // Only a change of state touches Qt's stack: true, true, false pushes one cursor and pops one.
  if (busy && !busy_) QApplication::setOverrideCursor(Qt::WaitCursor);
  if (!busy && busy_) QApplication::restoreOverrideCursor();
  busy_ = busy;
}

BoxAnswer QtMessageBoxes::Show(const std::string& text, const std::string& title, BoxIcon icon,
                               BoxButtons buttons) {
  return Show(text, title, icon, buttons, FirstButton(buttons));
}

BoxAnswer QtMessageBoxes::Show(const std::string& text, const std::string& title, BoxIcon icon,
                               BoxButtons buttons, BoxAnswer defaultAnswer) {
  QMessageBox box(parent_);
  box.setTextFormat(Qt::PlainText);  // report text must never become rich text
  // The texts may name a file in the file system's bytes.
  box.setText(FromTextNamingFiles(BoxLineBreaks(text)));
  box.setWindowTitle(FromCp1252(title));
  switch (icon) {
    case BoxIcon::Critical: box.setIcon(QMessageBox::Critical); break;
    case BoxIcon::Question: box.setIcon(QMessageBox::Question); break;
    case BoxIcon::Exclamation: box.setIcon(QMessageBox::Warning); break;
    case BoxIcon::Information: box.setIcon(QMessageBox::Information); break;
    case BoxIcon::None: break;
  }
  switch (buttons) {
    case BoxButtons::Ok: box.setStandardButtons(QMessageBox::Ok); break;
    case BoxButtons::OkCancel: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
    case BoxButtons::YesNo: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    case BoxButtons::YesNoCancel:
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
      break;
    case BoxButtons::RetryCancel:
      box.setStandardButtons(QMessageBox::Retry | QMessageBox::Cancel);
      break;
  }
  const QMessageBox::StandardButton preferred = [&] {
    switch (defaultAnswer) {
      case BoxAnswer::Ok: return QMessageBox::Ok;
      case BoxAnswer::Cancel: return QMessageBox::Cancel;
      case BoxAnswer::Yes: return QMessageBox::Yes;
      case BoxAnswer::No: return QMessageBox::No;
      case BoxAnswer::Retry: return QMessageBox::Retry;
    }
    return QMessageBox::NoButton;
  }();
  // Null when the box lacks the preferred button, such as Retry in a Yes/No box; Qt then picks the
  // default itself.
  if (QAbstractButton* b = box.button(preferred)) {
    box.setDefaultButton(preferred);
    // Escape then gives the preferred refusal: in a Yes/No/Cancel box with No preferred it answers
    // No, where Qt alone would take Cancel.
    if (defaultAnswer == BoxAnswer::No || defaultAnswer == BoxAnswer::Cancel) box.setEscapeButton(b);
  }
  switch (box.exec()) {
    case QMessageBox::Yes: return BoxAnswer::Yes;
    case QMessageBox::No: return BoxAnswer::No;
    case QMessageBox::Cancel: return BoxAnswer::Cancel;
    case QMessageBox::Retry: return BoxAnswer::Retry;
    default: return BoxAnswer::Ok;
  }
}

}  // namespace kex
