#pragma once
// The small modal window that asks for a page number. Enter takes the
// number typed, Escape leaves the page as it is; it has no other way out.
#include <QDialog>
#include <cstdint>
#include <optional>

class QLabel;
class QLineEdit;

namespace kex {

struct LanguageTable;
struct ViewerFlags;

class gotopage : public QDialog {
  Q_OBJECT
 public:
  gotopage(const LanguageTable& language, ViewerFlags& flags, QWidget* parent = nullptr);

  // Captions from the language table; marks a modal window as open.
  void Form_Load();
  // 13 (Enter) and 27 (Escape) close the window; other keys are typed.
  // Returns true when the key was taken.
  bool Text1_KeyPress(int keyAscii);
  // The page typed before Enter, when it was a positive whole number.
  std::optional<int32_t> ChosenPage() const { return chosen_; }

  QLineEdit* Text1;
  QLabel* Label1;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  // Only the two keys of the text box close the window.
  void reject() override {}
  void closeEvent(QCloseEvent* event) override;

 private:
  const LanguageTable& language_;
  ViewerFlags& flags_;
  std::optional<int32_t> chosen_;
  bool closing_ = false;
};

}  // namespace kex
