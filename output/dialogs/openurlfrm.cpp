/*
 * Collects one line of text in a modal window and returns it trimmed, or nothing when cancelled.
 * Clicks and keys meet in the same two methods: the event filter turns Enter and Escape into the
 * codes 13 and 27, and Text1_KeyPress passes them on to Command2_Click or Command1_Click. These
 * set chosen_ and end the dialog, and ShowOpenAddressDialog reads it afterwards.
 */
#include "output/dialogs/openurlfrm.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "common/TextFile.h"
#include "output/dialogs/DialogSupport.h"
#include "platform/qt/Encoding.h"

namespace kex {

openurlfrm::openurlfrm(const LanguageTable& language, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), language_(language) {
  setObjectName("openurlfrm");
  setModal(true);
  setFixedSize(Px(6375), Px(1155));
  setWindowTitle("Open");
  setFont(DialogFont());
  Label1 = new QLabel("Address:", this);
  Label1->setObjectName("Label1");
  Label1->setGeometry(Px(120), Px(240), Px(915), Px(255));
  Text1 = new QLineEdit(this);
  Text1->setObjectName("Text1");
  Text1->setGeometry(Px(1260), Px(240), Px(4995), Px(285));
  Command1 = new QPushButton("Cancel", this);
  Command1->setObjectName("Command1");
  Command1->setGeometry(Px(4020), Px(660), Px(1095), Px(315));
  Command2 = new QPushButton("Open", this);
  Command2->setObjectName("Command2");
  Command2->setGeometry(Px(5160), Px(660), Px(1095), Px(315));
  Command2->setEnabled(false);
  for (QPushButton* b : {Command1, Command2}) {
    // With auto-default on, QDialog could press one of these buttons on Enter; Enter in the field
    // is to go through Text1_KeyPress.
    b->setAutoDefault(false);
    b->installEventFilter(this);
  }
  Text1->installEventFilter(this);
  connect(Text1, &QLineEdit::textChanged, this, [this] { Text1_Change(); });
  connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
  connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
}

void openurlfrm::Form_Load() {
  setWindowTitle(LanguageText(language_, openurltext::kTitle));
  Label1->setText(LanguageText(language_, openurltext::kAddress));
  Command1->setText(LanguageText(language_, openurltext::kCancel));
  Command2->setText(LanguageText(language_, openurltext::kOpen));
}

// Trims just as Command2_Click does, so a click on Open cannot yield an empty address: three
// blanks leave it disabled.
void openurlfrm::Text1_Change() { Command2->setEnabled(!TrimBlanks(PathFromQt(Text1->text())).empty()); }

bool openurlfrm::Text1_KeyPress(int keyAscii) {
  if (keyAscii == 13) {
    // Enter is taken even while Open is disabled, so it does not travel on.
    if (Command2->isEnabled()) Command2_Click();
    return true;
  }
  if (keyAscii == 27) {
    Command1_Click();
    return true;
  }
  return false;
}

void openurlfrm::Command1_Click() {
  // reject() ends here as well; done() does not call it back, so there is no loop.
  chosen_.reset();
  done(QDialog::Rejected);
}

void openurlfrm::Command2_Click() {
  // A file name or web address, as the file system's bytes.
  chosen_ = TrimBlanks(PathFromQt(Text1->text()));
  done(QDialog::Accepted);
}

bool openurlfrm::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    // Enter counts only in the text field; Escape also works while a button has the focus.
    if (watched == Text1 && (key == Qt::Key_Return || key == Qt::Key_Enter)) return Text1_KeyPress(13);
    if (key == Qt::Key_Escape) return Text1_KeyPress(27);
  }
  return QDialog::eventFilter(watched, event);
}

std::optional<std::string> ShowOpenAddressDialog(QWidget* parent, const LanguageTable& language) {
  openurlfrm dialog(language, parent);
  dialog.Form_Load();
  dialog.exec();
  // Returned by value: the copy is made before the dialog that owns the original is destroyed.
  return dialog.ChosenAddress();
}

}  // namespace kex
