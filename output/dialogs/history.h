#pragma once
// The address history window: the addresses opened before, newest first,
// and a button that forgets them all. Choosing an entry does nothing; the
// address bar's list holds the same addresses to open.
#include <QDialog>
#include <string>

class QComboBox;
class QListWidget;
class QPushButton;

namespace kex {

class MessageBoxes;
struct LanguageTable;

namespace historytext {
constexpr int kDeleteAll = 13;
constexpr int kExit = 17;
constexpr int kTitle = 310;
constexpr int kCannotUse = 498;
}  // namespace historytext

constexpr const char* kAddressHistoryFile = "Kex.hst";

class history : public QDialog {
  Q_OBJECT
 public:
  // `comboaddress` is the window's address box (may be null).
  history(const LanguageTable& language, MessageBoxes& boxes, const std::string& dataFolder,
          QComboBox* comboaddress, QWidget* parent = nullptr);

  void Form_Load();      // captions
  void Form_Activate();  // the list from the history file
  void Form_Resize();    // list and buttons follow the window's size
  void Command2_Click();  // delete all, then close
  void Command3_Click();  // close

  // True once "Delete all" emptied the history.
  bool HistoryDeleted() const { return deleted_; }

  QListWidget* List1;
  QPushButton* Command2;
  QPushButton* Command3;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void ShowFailure(const std::string& detail);

  const LanguageTable& language_;
  MessageBoxes& boxes_;
  std::string dataFolder_;
  QComboBox* comboaddress_;
  bool deleted_ = false;
};

// Shows the history window modally; true when the user deleted the history.
bool ShowHistoryDialog(QWidget* parent, const LanguageTable& language, MessageBoxes& boxes,
                       const std::string& dataFolder, QComboBox* comboaddress);

}  // namespace kex
