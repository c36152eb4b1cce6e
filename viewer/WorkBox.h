#pragma once
// The small box the window shows while long work runs that the user may
// stop (a download, a save of the marks): what it works on, a bar, a line
// of detail and a button that stops it (Escape and closing the box stop
// too). While it shows, what the user types or clicks anywhere but in the
// box is held back, so nothing else can be started meanwhile.
#include <QDialog>
#include <QObject>
#include <QString>

class QLabel;
class QProgressBar;
class QPushButton;

namespace kex {

class WorkBox : public QDialog {
  Q_OBJECT
 public:
  WorkBox(QWidget* parent, const QString& title, const QString& stopCaption);
  bool Stopped() const { return stopped_; }
  void reject() override;

  QLabel* Text = nullptr;
  QProgressBar* Bar = nullptr;
  QLabel* Detail = nullptr;
  QPushButton* Stop = nullptr;

 private:
  bool stopped_ = false;
};

// Holds back input outside `box` while it stands. A window's close passes
// unless `holdClose`: work that a closing window cannot end holds it too.
class InputGate : public QObject {
 public:
  InputGate(QWidget* box, bool holdClose);
  ~InputGate() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* box_;
  bool holdClose_;
};

}  // namespace kex
