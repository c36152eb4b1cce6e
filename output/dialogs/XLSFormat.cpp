#include "output/dialogs/XLSFormat.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QProgressBar>
#include <QPushButton>
#include <algorithm>

#include "common/Paths.h"
#include "output/dialogs/DialogSupport.h"
#include "platform/qt/Encoding.h"
#include "platform/qt/QtDesktop.h"

namespace kex {
namespace {
constexpr int kNothingOpensIt = 430;
}  // namespace

// The export's view of the window while this dialog runs: its progress goes
// to the dialog's own bar, and the events it lets run reach Cancel; the
// rest is the main window's.
class XLSFormat::DialogUi : public OutputUi, public ProgressSink {
 public:
  DialogUi(OutputUi& window, QProgressBar* bar) : window_(window), bar_(bar) {}
  ProgressSink* Progress() override { return this; }
  std::string StatusText() override { return window_.StatusText(); }
  void SetStatusText(const std::string& text) override { window_.SetStatusText(text); }
  void SetBusy(bool busy) override { window_.SetBusy(busy); }
  bool PagePicture(std::string& bitmap, std::string& error) override { return window_.PagePicture(bitmap, error); }
  void ProcessPendingEvents() override { QCoreApplication::processEvents(); }

  void Start(const std::string& caption, int64_t maximum) override {
    bar_->setFormat(FromCp1252(caption) + " %p%");
    bar_->setRange(0, static_cast<int>(std::clamp<int64_t>(maximum, 1, INT32_MAX)));
    bar_->setValue(0);
    bar_->setTextVisible(true);
  }
  void Advance(int64_t value) override {
    // The bar counts the report file's lines, the export the stored ones:
    // the count may pass the end.
    bar_->setValue(static_cast<int>(std::min<int64_t>(value, bar_->maximum())));
  }
  void Finish() override { bar_->setValue(bar_->maximum()); }

 private:
  OutputUi& window_;
  QProgressBar* bar_;
};

XLSFormat::XLSFormat(OutputContext& ctx, OutputState& state, const std::string& target, QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      ctx_(ctx),
      state_(state),
      target_(target) {
  setObjectName("XLSFormat");
  setModal(true);
  setFixedSize(Px(4830), Px(2025));
  setWindowTitle("Exporting to XLS...");
  setFont(DialogFont());

  Progressbar1 = new QProgressBar(this);
  Progressbar1->setObjectName("Progressbar1");
  Progressbar1->setGeometry(Px(480), Px(420), Px(3900), Px(315));
  Progressbar1->setRange(0, 100);
  Progressbar1->setValue(0);
  Progressbar1->setAlignment(Qt::AlignCenter);
  QFont barFont("Tahoma");
  barFont.setPointSize(8);
  Progressbar1->setFont(barFont);
  Progressbar1->setStyleSheet(
      "QProgressBar { background-color: rgb(196,190,179); color: rgb(255,255,255);"
      " border: 1px solid rgb(128,128,128); text-align: center; }"
      "QProgressBar::chunk { background-color: qlineargradient(x1:0, y1:0, x2:1, y2:0,"
      " stop:0 rgb(10,36,106), stop:1 rgb(161,197,236)); }");

  // The check boxes are as wide as their captions may need; the window cuts them.
  Check1 = new QCheckBox("Export with font format", this);
  Check1->setObjectName("Check1");
  Check1->setGeometry(Px(480), Px(840), Px(7455), Px(240));
  Check1->setChecked(true);
  Check2 = new QCheckBox("Open the spreadsheet program when finished", this);
  Check2->setObjectName("Check2");
  Check2->setGeometry(Px(480), Px(1080), Px(7455), Px(240));
  Check2->setChecked(true);
  Command1 = new QPushButton("Start", this);
  Command1->setObjectName("Command1");
  Command1->setGeometry(Px(1260), Px(1500), Px(1155), Px(375));
  Command1->setDefault(true);
  Command2 = new QPushButton("Cancel", this);
  Command2->setObjectName("Command2");
  Command2->setGeometry(Px(2460), Px(1500), Px(1155), Px(375));
  for (QWidget* w : std::initializer_list<QWidget*>{Check1, Check2, Command1, Command2}) w->setFont(DialogFont());

  progress_ = std::make_unique<DialogUi>(ctx.Ui, Progressbar1);
  connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
  connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
}

XLSFormat::~XLSFormat() = default;

void XLSFormat::Form_Load() {
  const LanguageTable& l = ctx_.Language();
  setWindowTitle(LanguageText(l, xlstext::kTitle));
  Check1->setText(LanguageText(l, xlstext::kWithFontFormat));
  Check2->setText(LanguageText(l, xlstext::kOpenWhenFinished));
  Command1->setText(LanguageText(l, xlstext::kStart));
  Command2->setText(LanguageText(l, xlstext::kCancel));
}

void XLSFormat::Command1_Click() {
  if (running_) return;
  running_ = true;
  const bool openAfterwards = Check2->isChecked();
  Command1->setEnabled(false);
  Check1->setEnabled(false);
  Check2->setEnabled(false);
  OutputContext dialogCtx{ctx_.Session, ctx_.Loader, ctx_.Dirs, *progress_, ctx_.Annotations, ctx_.LastFolder};
  outcome_ = WriteSpreadsheetFile(dialogCtx, state_, target_, Check1->isChecked());
  running_ = false;
  // The window hears when nothing opens the workbook: this dialog is gone by then.
  if (outcome_ == OutputStatus::Done && openAfterwards && FileExists(target_) == 1)
    opened_ = OpenOnDesktopOrSay(target_, parentWidget(), ctx_.Boxes(), ctx_.Text(kNothingOpensIt),
                                 ctx_.Text(outtext::kTitle));
  // Cancel may have closed the window already while the export ran.
  if (isVisible()) done(QDialog::Accepted);
}

void XLSFormat::Command2_Click() {
  // The export, when one runs, sees the flag after its current line and
  // leaves the target as it was.
  state_.SpreadsheetCancelled = true;
  done(QDialog::Rejected);
}

}  // namespace kex
