#pragma once
// Qt implementations of the desktop interfaces.
#include <string>

#include "platform/Desktop.h"
#include "platform/MessageBoxes.h"

class QWidget;

namespace kex {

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
