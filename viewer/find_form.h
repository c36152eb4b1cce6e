#pragma once
// The find dialog: the text to look for, whether its case must match and
// whether the search starts at page 1. It leaves its answer in the search
// state and closes; the window then searches.
#include <QDialog>
#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kex {

struct LanguageTable;
struct SearchDialogState;
struct ViewerFlags;

// Captions of the dialog.
constexpr int kFindTitle = 5;
constexpr int kFindLabel = 6;
constexpr int kFindMatchCase = 7;
constexpr int kFindFromStart = 8;
constexpr int kFindOk = 9;
constexpr int kFindCancel = 10;

class find_form : public QDialog {
  Q_OBJECT
 public:
  find_form(const LanguageTable& language, SearchDialogState& search, ViewerFlags& flags,
            QWidget* parent = nullptr);

  // The last search text, selected, the captions and the boxes as last left.
  void Form_Load();
  // 13 confirms, 27 cancels; true when the key was taken.
  bool Text1_KeyPress(int keyAscii);
  void Command1_Click();  // as Enter
  void Command2_Click();  // cancel

  QLabel* Label1;
  QLineEdit* Text1;
  QCheckBox* Check1;  // match case
  QCheckBox* Check2;  // from the first page
  QPushButton* Command1;
  QPushButton* Command2;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void reject() override { Command2_Click(); }

 private:
  const LanguageTable& language_;
  SearchDialogState& search_;
  ViewerFlags& flags_;
};

}  // namespace kex
