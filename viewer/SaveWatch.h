#pragma once
// What the window shows while the marks are saved: the status bar's bar
// moves, and a box shows how far the save is with Cancel. What the user
// types or clicks elsewhere waits, and the window is not closed under the
// save: Cancel is the way out, and it leaves the report as it was.
#include <QElapsedTimer>
#include <cstdint>
#include <string>

#include "document/LineStore.h"
#include "viewer/WorkBox.h"

class QWidget;

namespace kex {

struct LanguageTable;

class SaveWatch final : public ProgressSink {
 public:
  SaveWatch(QWidget* window, ProgressSink& bar, const LanguageTable& language)
      : window_(window), bar_(bar), language_(language) {}
  ~SaveWatch() override;

  void Start(const std::string& caption, int64_t maximum) override;
  void Advance(int64_t value) override;
  void Finish() override;
  bool Stopped() override;

  // The box of the running save; null while none runs.
  WorkBox* Box() const { return box_; }

 private:
  void Close();

  QWidget* window_;
  ProgressSink& bar_;
  const LanguageTable& language_;
  WorkBox* box_ = nullptr;
  InputGate* gate_ = nullptr;
  QElapsedTimer served_;
  int64_t maximum_ = 1;
  int shown_ = 0;  // in steps of the box
};

}  // namespace kex
