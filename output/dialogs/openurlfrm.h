#pragma once
// The open-address window: a path or web address typed by the user, opened
// as if typed into the window's address bar. The window does the opening
// with the address this gives back.
#include <QDialog>
#include <optional>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;

namespace kex {

struct LanguageTable;

namespace openurltext {
constexpr int kCancel = 10;
constexpr int kOpen = 229;
constexpr int kTitle = 324;
constexpr int kAddress = 343;
}  // namespace openurltext

class openurlfrm : public QDialog {
  Q_OBJECT
 public:
  explicit openurlfrm(const LanguageTable& language, QWidget* parent = nullptr);

  void Form_Load();
  void Text1_Change();  // Open is possible once something not blank is typed
  // 13 opens while Open is possible, 27 cancels; true when the key was taken.
  bool Text1_KeyPress(int keyAscii);
  void Command1_Click();  // cancel
  void Command2_Click();  // open

  // The address to open, trimmed; nothing after Cancel.
  const std::optional<std::string>& ChosenAddress() const { return chosen_; }

  QLabel* Label1;
  QLineEdit* Text1;
  QPushButton* Command1;
  QPushButton* Command2;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void reject() override { Command1_Click(); }

 private:
  const LanguageTable& language_;
  std::optional<std::string> chosen_;
};

// Shows the window modally: the trimmed address to open, or nothing.
std::optional<std::string> ShowOpenAddressDialog(QWidget* parent, const LanguageTable& language);

}  // namespace kex
