#pragma once
// What the main window shows while a download runs. The window keeps
// painting and moving; after a moment a small box names the address, shows
// how much came and offers Stop (Escape and closing the box stop too). What
// the user types or clicks elsewhere is not taken meanwhile, so nothing else
// can be started; closing the window (Alt+F4, the title bar) is, and stops
// the download: a stalled server never holds the window.
#include <QElapsedTimer>

#include "platform/net/Downloader.h"
#include "viewer/WorkBox.h"

namespace kex {

struct LanguageTable;

// A download shorter than this shows no box.
constexpr int kDownloadBoxDelayMs = 400;

class DownloadBox : public WorkBox {
  Q_OBJECT
 public:
  DownloadBox(QWidget* parent, const LanguageTable& language);
  void Show(const DownloadState& state);
};

class DownloadWatch {
 public:
  DownloadWatch(QWidget* window, const LanguageTable& language)
      : window_(window), language_(language) {}
  ~DownloadWatch();

  // The progress function's side, called often while a transfer runs and
  // once when it has ended: serves the window's events and answers false
  // once the user has asked to stop.
  bool Watch(const DownloadState& state);
  // The box of the running download; null while none is shown.
  DownloadBox* Box() const { return box_; }
  // Asked by the window while a download runs: it stops at its next report.
  void StopForClose() { closing_ = true; }

 private:
  void Close();

  QWidget* window_;
  const LanguageTable& language_;
  DownloadBox* box_ = nullptr;
  InputGate* gate_ = nullptr;
  QElapsedTimer since_;
  bool running_ = false;
  bool closing_ = false;
};

// How much came, and of how much when the size is known: "12 / 340 KB".
std::string ReceivedText(int64_t received, int64_t total);

}  // namespace kex
