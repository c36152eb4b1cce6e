#include "viewer/DownloadWatch.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <algorithm>
#include <utility>

#include "common/LanguageTable.h"
#include "document/DownloadCache.h"
#include "platform/qt/Encoding.h"

namespace kex {
namespace {
constexpr int kBoxTitle = 499;
constexpr int kStopCaption = 500;
}  // namespace

std::string ReceivedText(int64_t received, int64_t total) {
  // One unit for both numbers, the largest that keeps them readable.
  const int64_t larger = std::max(received, total);
  const auto [divisor, unit] = larger < (int64_t(10) << 10)   ? std::pair{int64_t(1), " bytes"}
                               : larger < (int64_t(10) << 20) ? std::pair{int64_t(1) << 10, " KB"}
                                                              : std::pair{int64_t(1) << 20, " MB"};
  const std::string got = std::to_string(received / divisor);
  return (total > 0 ? got + " / " + std::to_string(total / divisor) : got) + unit;
}

DownloadBox::DownloadBox(QWidget* parent, const LanguageTable& language)
    : WorkBox(parent, FromCp1252(language(kBoxTitle)), FromCp1252(language(kStopCaption))) {
  setObjectName("DownloadBox");
}

void DownloadBox::Show(const DownloadState& state) {
  Text->setText(FromCp1252(DownloadStatusText(state.address)));
  // Without an announced size the bar only says that something is going on.
  if (state.total > 0) {
    Bar->setRange(0, 1000);
    Bar->setValue(static_cast<int>(std::min<int64_t>(1000, state.received * 1000 / state.total)));
  } else {
    Bar->setRange(0, 0);
  }
  Detail->setText(QString::fromStdString(ReceivedText(state.received, state.total)));
}

DownloadWatch::~DownloadWatch() { Close(); }

void DownloadWatch::Close() {
  delete gate_;
  gate_ = nullptr;
  delete box_;
  box_ = nullptr;
}

bool DownloadWatch::Watch(const DownloadState& state) {
  if (!state.running) {
    running_ = false;
    closing_ = false;
    Close();
    return true;
  }
  if (!running_) {
    running_ = true;
    since_.start();
  }
  if (!box_ && since_.elapsed() >= kDownloadBoxDelayMs) {
    box_ = new DownloadBox(window_, language_);
    gate_ = new InputGate(box_, false);
    box_->Show(state);
    box_->show();
    // Escape and Enter go to the box, as they would to a modal one.
    box_->raise();
    box_->activateWindow();
  }
  if (box_) box_->Show(state);
  // Until the box is up, what the user types or clicks waits for the end of
  // the download; once it is up, the box alone takes it, and a window may
  // be closed.
  QCoreApplication::processEvents(box_ ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
  return !closing_ && !(box_ && box_->Stopped());
}

}  // namespace kex
