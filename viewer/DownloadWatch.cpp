#include "viewer/DownloadWatch.h"

#include <QApplication>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "common/LanguageTable.h"
#include "document/DownloadCache.h"
#include "platform/qt/Encoding.h"

namespace kex {
namespace {
constexpr int kBoxTitle = 499;
constexpr int kStopCaption = 500;
constexpr int kBoxWidthPx = 420;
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

DownloadBox::DownloadBox(QWidget* parent, const LanguageTable& language) : QDialog(parent) {
  setObjectName("DownloadBox");
  setWindowTitle(FromCp1252(language(kBoxTitle)));
  // Not modal: a modal box would keep the window from being closed.
  setWindowModality(Qt::NonModal);
  setMinimumWidth(kBoxWidthPx);
  auto* layout = new QVBoxLayout(this);
  Address = new QLabel(this);
  Address->setTextFormat(Qt::PlainText);
  Address->setWordWrap(true);
  Bar = new QProgressBar(this);
  Received = new QLabel(this);
  Stop = new QPushButton(FromCp1252(language(kStopCaption)), this);
  Stop->setDefault(true);
  connect(Stop, &QPushButton::clicked, this, &DownloadBox::reject);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(Received, 1);
  buttons->addWidget(Stop);
  layout->addWidget(Address);
  layout->addWidget(Bar);
  layout->addLayout(buttons);
}

void DownloadBox::Show(const DownloadState& state) {
  Address->setText(FromCp1252(DownloadStatusText(state.address)));
  // Without an announced size the bar only says that something is going on.
  if (state.total > 0) {
    Bar->setRange(0, 1000);
    Bar->setValue(static_cast<int>(std::min<int64_t>(1000, state.received * 1000 / state.total)));
  } else {
    Bar->setRange(0, 0);
  }
  Received->setText(QString::fromStdString(ReceivedText(state.received, state.total)));
}

void DownloadBox::reject() {
  stopped_ = true;
  Stop->setEnabled(false);
}

// Holds back, while the box shows, what the user types or clicks anywhere
// but in the box; closing a window passes.
class DownloadWatch::InputGate : public QObject {
 public:
  explicit InputGate(DownloadBox* box) : box_(box) { qApp->installEventFilter(this); }
  ~InputGate() override { qApp->removeEventFilter(this); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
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
      default:
        return false;
    }
    auto* widget = qobject_cast<QWidget*>(watched);
    return !(widget && (widget == box_ || box_->isAncestorOf(widget)));
  }

 private:
  DownloadBox* box_;
};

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
    gate_ = new InputGate(box_);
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
