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

class MessageBoxes;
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
// What the hidden corner answers the access word with.
constexpr const char* kFindHiddenAccessWord = "KEXINSIDE";
constexpr const char* kFindHiddenTitle = "KEX REPORTS";
constexpr const char* kFindHiddenMessage = "Kex report viewer: made with care for the people who read reports.";

class find_form : public QDialog {
  Q_OBJECT
 public:
  find_form(const LanguageTable& language, SearchDialogState& search, ViewerFlags& flags, MessageBoxes& boxes,
            QWidget* parent = nullptr);

  // The last search text, selected, the captions and the boxes as last left.
  void Form_Load();
  // 13 confirms, 27 cancels; true when the key was taken.
  bool Text1_KeyPress(int keyAscii);
  void Command1_Click();  // as Enter
  void Command2_Click();  // cancel
  // The hidden corner: the message, for both boxes ticked and the access word.
  void Label2_DblClick();

  QLabel* Label1;
  QLineEdit* Text1;
  QCheckBox* Check1;  // match case
  QCheckBox* Check2;  // from the first page
  QPushButton* Command1;
  QPushButton* Command2;
  QLabel* Label2;  // draws nothing; answers a double click

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  // Escape closes as Cancel wherever the focus is.
  void reject() override { Command2_Click(); }
  // Return confirms as the first button does wherever the focus is, a
  // check box too; on the cancel button it cancels.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  const LanguageTable& language_;
  SearchDialogState& search_;
  ViewerFlags& flags_;
  MessageBoxes& boxes_;
};

}  // namespace kex
