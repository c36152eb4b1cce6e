/*
 * Shows the progress of long work and shuts out other input meanwhile. A stop is only a flag: the
 * work has to poll Stopped and end by itself. InputGate filters the application's events from its
 * construction to its destruction and holds a plain pointer to the box, so the box must outlive
 * it.
 */
#include "viewer/WorkBox.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWindow>

namespace kex {
namespace {
constexpr int kBoxWidthPx = 420;
}  // namespace

WorkBox::WorkBox(QWidget* parent, const QString& title, const QString& stopCaption) : QDialog(parent) {
  setWindowTitle(title);
  // Not modal: a modal box would keep the window from being closed.
  setWindowModality(Qt::NonModal);
  setMinimumWidth(kBoxWidthPx);
  auto* layout = new QVBoxLayout(this);
  Text = new QLabel(this);
  Text->setTextFormat(Qt::PlainText);
  Text->setWordWrap(true);
  Bar = new QProgressBar(this);
  Detail = new QLabel(this);
  Stop = new QPushButton(stopCaption, this);
  Stop->setDefault(true);
  connect(Stop, &QPushButton::clicked, this, &WorkBox::reject);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(Detail, 1);
  buttons->addWidget(Stop);
  layout->addWidget(Text);
  layout->addWidget(Bar);
  layout->addLayout(buttons);
}

// Does not call QDialog::reject, so the box stays open until its owner takes it down. The button
// is disabled because one request is enough.
void WorkBox::reject() {
  stopped_ = true;
  Stop->setEnabled(false);
}

InputGate::InputGate(QWidget* box, bool holdClose) : box_(box), holdClose_(holdClose) {
  qApp->installEventFilter(this);
}

InputGate::~InputGate() { qApp->removeEventFilter(this); }

bool InputGate::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Wheel:
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TabletPress:
      break;
    case QEvent::Close:
      if (holdClose_) break;
      return false;
    default:
      return false;
  }
  // Input reaches the box's window before the widget under it.
  auto* widget = qobject_cast<QWidget*>(watched);
  // A receiver that is no widget passes only if it is the box's own native window.
  const bool inBox = widget ? widget == box_ || box_->isAncestorOf(widget) : watched == box_->windowHandle();
  // Swallowing a close is not enough: events start out accepted, and the sender would take the
  // window as free to close.
  if (!inBox && event->type() == QEvent::Close) event->ignore();
  return !inBox;
}

}  // namespace kex
