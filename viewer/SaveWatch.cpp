#include "viewer/SaveWatch.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <algorithm>

#include "common/LanguageTable.h"
#include "platform/qt/Encoding.h"

namespace kex {
namespace {
constexpr int kWritingMarks = 241;
constexpr int kCancelCaption = 10;
constexpr int kBoxSteps = 1000;
// The bars move by whole hundredths, the finest the box's figure shows: a
// repaint is dearer than a step of the work.
constexpr int kStepsShown = kBoxSteps / 100;
// The window's events are served at most this often while the save works.
constexpr int kServeEventsMs = 50;
}  // namespace

SaveWatch::~SaveWatch() { Close(); }

void SaveWatch::Close() {
  delete gate_;
  gate_ = nullptr;
  delete box_;
  box_ = nullptr;
}

void SaveWatch::Start(const std::string& caption, int64_t maximum) {
  bar_.Start(caption, maximum);
  maximum_ = std::max<int64_t>(maximum, 1);
  Close();
  const QString text = FromCp1252(language_(kWritingMarks));
  box_ = new WorkBox(window_, text, FromCp1252(language_(kCancelCaption)));
  box_->setObjectName("SaveBox");
  // Enter answered the question that began the save: it never stops it.
  box_->Stop->setDefault(false);
  box_->Stop->setAutoDefault(false);
  box_->Text->setText(text);
  box_->Bar->setRange(0, kBoxSteps);
  box_->Bar->setValue(0);
  shown_ = 0;
  gate_ = new InputGate(box_, true);
  box_->show();
  // Escape and Enter go to the box, as they would to a modal one.
  box_->raise();
  box_->activateWindow();
  QCoreApplication::processEvents();
  served_.start();
}

void SaveWatch::Advance(int64_t value) {
  const int step = static_cast<int>(std::clamp<int64_t>(value, 0, maximum_) * kBoxSteps / maximum_);
  if (step / kStepsShown != shown_ / kStepsShown) {
    shown_ = step;
    bar_.Advance(value);
    if (box_) box_->Bar->setValue(step / kStepsShown * kStepsShown);
  }
  if (!box_) return;
  // The box alone takes what the user does; a click on Cancel is seen at
  // the save's next step.
  if (served_.elapsed() < kServeEventsMs) return;
  QCoreApplication::processEvents();
  served_.start();
}

void SaveWatch::Finish() {
  bar_.Finish();
  Close();
}

bool SaveWatch::Stopped() { return box_ && box_->Stopped(); }

}  // namespace kex
