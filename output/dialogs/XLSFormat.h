#pragma once
// The spreadsheet export's own window: whether cells keep their fonts,
// whether the spreadsheet program opens the file afterwards, a progress bar,
// Start and Cancel. Its opener has chosen and checked the target.
#include <QDialog>
#include <memory>
#include <string>

#include "output/Exports.h"

class QCheckBox;
class QProgressBar;
class QPushButton;

namespace kex {

namespace xlstext {
constexpr int kCancel = 10;
constexpr int kTitle = 156;
constexpr int kStart = 229;
constexpr int kOpenWhenFinished = 368;
constexpr int kWithFontFormat = 417;
}  // namespace xlstext

class XLSFormat : public QDialog {
  Q_OBJECT
 public:
  XLSFormat(OutputContext& ctx, OutputState& state, const std::string& target, QWidget* parent = nullptr);
  ~XLSFormat() override;

  void Form_Load();
  void Command1_Click();  // Start: writes the file, then closes
  void Command2_Click();  // Cancel, before or during the export

  // What came of it: Cancelled until an export ran to its end.
  OutputStatus Outcome() const { return outcome_; }
  // Whether the finished file was handed to the desktop to open.
  bool OpenedAfterwards() const { return opened_; }

  QProgressBar* Progressbar1;
  QCheckBox* Check1;  // export with font format
  QCheckBox* Check2;  // open the spreadsheet program when finished
  QPushButton* Command1;
  QPushButton* Command2;

 protected:
  void reject() override { Command2_Click(); }

 private:
  class DialogUi;
  OutputContext& ctx_;
  OutputState& state_;
  std::string target_;
  std::unique_ptr<DialogUi> progress_;
  OutputStatus outcome_ = OutputStatus::Cancelled;
  bool running_ = false;
  bool opened_ = false;
};

}  // namespace kex
