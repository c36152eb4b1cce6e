/*
 * Lists the stored addresses in a modal window and can empty the store. ShowHistoryDialog sets the
 * order: the constructor builds the widgets, Form_Load puts in the captions, Form_Activate fills
 * the list from the history file, and exec waits for the user. The result is read from deleted_,
 * which is set only after the file has been rewritten. Layout figures are twips, which Px turns
 * into pixels.
 */
#include "output/dialogs/history.h"

#include <sys/stat.h>

#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QResizeEvent>

#include "common/LanguageTable.h"
#include "common/TextFile.h"
#include "document/AddressHistory.h"
#include "output/dialogs/DialogSupport.h"
#include "platform/FileLookup.h"
#include "platform/MessageBoxes.h"
#include "platform/net/Downloader.h"
#include "platform/qt/Encoding.h"

namespace kex {

namespace {
// The window's frame in the layout's figures: the list and the buttons
// keep these distances from the inner edges.
constexpr int kListBottomGap = 450;
// These three run from the window's edge to the button's top or left edge, so they include the
// button's own size: Exit starts 930 from the right and is 855 wide, which leaves 75.
constexpr int kButtonTopGap = 375;
constexpr int kDeleteAllRightGap = 1950;
constexpr int kExitRightGap = 930;
}  // namespace

history::history(const LanguageTable& language, MessageBoxes& boxes, const std::string& dataFolder,
                 QComboBox* comboaddress, QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      language_(language),
      boxes_(boxes),
      dataFolder_(dataFolder),
      comboaddress_(comboaddress) {
  setObjectName("history");
  setModal(true);
  setWindowTitle("History");
  setFont(DialogFont());
  List1 = new QListWidget(this);
  List1->setObjectName("List1");
  List1->setFont(DialogFont());
  Command2 = new QPushButton("Delete all", this);
  Command2->setObjectName("Command2");
  Command2->setFont(DialogFont());
  Command3 = new QPushButton("Exit", this);
  Command3->setObjectName("Command3");
  Command3->setFont(DialogFont());
  Command2->setFixedSize(Px(915), Px(315));
  Command3->setFixedSize(Px(855), Px(315));
  resize(Px(3015), Px(3075));
  // A hidden window gets no resize event until it is shown, so the children are placed here once.
  // They must exist by now, as Form_Resize uses them unchecked.
  Form_Resize();
  connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
  connect(Command3, &QPushButton::clicked, this, [this] { Command3_Click(); });
}

void history::Form_Load() {
  setWindowTitle(LanguageText(language_, historytext::kTitle));
  Command2->setText(LanguageText(language_, historytext::kDeleteAll));
  Command3->setText(LanguageText(language_, historytext::kExit));
}

void history::Form_Activate() {
  List1->clear();
  const std::string path = FindFileAnyCase(dataFolder_ + "/" + kAddressHistoryFile);
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return;  // nothing opened yet
  LineReader reader(path);
  std::string line;
  while (reader.Next(line)) {
    if (line.empty()) continue;
    line = AddressOfHistoryLine(line);
    // Older files may hold a user name and password inside an address.
    if (IsDownloadableAddress(TrimBlanks(line))) line = RedactAddress(line);
    List1->addItem(PathToQt(line));
  }
  // Checked after the loop, so entries read before a failure stay listed.
  if (!reader.IsOpen() || reader.Failed()) ShowFailure(path);
}

void history::Form_Resize() {
  // Back to twips, the unit of the gaps. At 3015 by 3075 the list is 2625 high and the buttons
  // start at 2700. A negative figure, from a very small window, leaves that widget where it was.
  const int w = width() * kDialogTwipsPerPixel, h = height() * kDialogTwipsPerPixel;
  const int listHeight = h - kListBottomGap;
  if (w >= 0 && listHeight >= 0) List1->setGeometry(0, 0, Px(w), Px(listHeight));
  const int top = h - kButtonTopGap;
  if (top >= 0) {
    if (w - kDeleteAllRightGap >= 0) Command2->move(Px(w - kDeleteAllRightGap), Px(top));
    if (w - kExitRightGap >= 0) Command3->move(Px(w - kExitRightGap), Px(top));
  }
}

void history::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  Form_Resize();
}

// The file is overwritten with one line break, not removed. Nothing else changes until that has
// worked: on failure the window stays open and deleted_ stays false.
void history::Command2_Click() {
  const std::string path = FindFileAnyCase(dataFolder_ + "/" + kAddressHistoryFile);
  std::string error;
  if (!WriteFileAtomically(path, "\r\n", &error)) {
    ShowFailure(error.empty() ? path : error);
    return;
  }
  deleted_ = true;
  List1->clear();
  if (comboaddress_) {
    // The address shown stays; only the earlier ones go.
    const QString shown = comboaddress_->currentText();
    // clear() also empties the edit field, so its text is saved before and put back after.
    comboaddress_->clear();
    if (comboaddress_->isEditable()) comboaddress_->setEditText(shown);
  }
  done(QDialog::Accepted);
}

void history::Command3_Click() { done(QDialog::Rejected); }

void history::ShowFailure(const std::string& detail) {
  boxes_.Show(language_(historytext::kCannotUse) + " " + detail, language_(0), BoxIcon::Exclamation,
              BoxButtons::Ok);
}

bool ShowHistoryDialog(QWidget* parent, const LanguageTable& language, MessageBoxes& boxes,
                       const std::string& dataFolder, QComboBox* comboaddress) {
  history dialog(language, boxes, dataFolder, comboaddress, parent);
  dialog.Form_Load();
  dialog.Form_Activate();
  dialog.exec();
  return dialog.HistoryDeleted();
}

}  // namespace kex
