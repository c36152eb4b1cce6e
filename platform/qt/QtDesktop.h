#pragma once
// Qt implementations of the desktop interfaces.
#include <string>

#include "platform/Desktop.h"
#include "platform/MessageBoxes.h"

#include <functional>

class QObject;
class QWidget;

namespace kex {

// Opens `target` with the desktop's handler without waiting for it. When
// the handler cannot be started, or ends with a failure (nothing here
// opens such a file), `whenFailed` hears why on the window's thread: at
// once, or when the handler's end is seen (it is looked for every 100 ms,
// while `context` lives). False when it could not be started.
bool OpenOnDesktop(const std::string& target, QObject* context,
                   std::function<void(const std::string& why)> whenFailed);

// OpenOnDesktop with a failure told in a box of `boxes`: `text`, the target
// and why, under `title`. `boxes` outlives `context`.
bool OpenOnDesktopOrSay(const std::string& target, QObject* context, MessageBoxes& boxes, const std::string& text,
                        const std::string& title);

// Where the user's documents are saved unless told otherwise: the
// desktop's documents folder, else the home folder.
std::string DocumentsFolder();

class QtEventPump : public EventPump {
 public:
  void ProcessPendingEvents() override;
};

class QtBusyPointer : public BusyPointer {
 public:
  void SetBusy(bool busy) override;

 private:
  bool busy_ = false;  // Qt stacks override cursors; we do not.
};

class QtMessageBoxes : public MessageBoxes {
 public:
  explicit QtMessageBoxes(QWidget* parent = nullptr) : parent_(parent) {}
  void SetParent(QWidget* parent) { parent_ = parent; }
  BoxAnswer Show(const std::string& text, const std::string& title, BoxIcon icon,
                 BoxButtons buttons) override;
  BoxAnswer Show(const std::string& text, const std::string& title, BoxIcon icon,
                 BoxButtons buttons, BoxAnswer defaultAnswer) override;

 private:
  QWidget* parent_;
};

}  // namespace kex
