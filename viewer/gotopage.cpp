/*
 * Asks for a page number in a small modal window. eventFilter catches the keys of Text1 and hands
 * Enter on as 13 and Escape as 27 to Text1_KeyPress, which keeps the page, raises SearchRequested
 * and closes. Both keys end in Accepted, so an empty ChosenPage is the sign that no page was
 * chosen.
 */
#include "viewer/gotopage.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

#include "common/LanguageTable.h"
#include "output/dialogs/DialogSupport.h"
#include "platform/qt/Encoding.h"
#include "viewer/PageNavigation.h"
#include "viewer/ViewerContext.h"

namespace kex {
gotopage::gotopage(const LanguageTable& language, ViewerFlags& flags, QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      language_(language),
      flags_(flags) {
  setObjectName("gotopage");
  setModal(true);
  setFixedSize(Px(3810), Px(825));
  setWindowTitle("Go to page...");
  Label1 = new QLabel("Type page number and press enter or escape.", this);
  Label1->setObjectName("Label1");
  Label1->setGeometry(Px(240), Px(60), Px(2175), Px(675));
  Label1->setWordWrap(true);
  Label1->setFont(DialogFont());
  Text1 = new QLineEdit(this);
  Text1->setObjectName("Text1");
  Text1->setGeometry(Px(2640), Px(120), Px(855), Px(285));
  Text1->setFont(DialogFont());
  Text1->installEventFilter(this);
  if (parent) {
    QPoint origin = parent->mapToGlobal(QPoint(0, 0));
    move(origin + QPoint(Px(1770), Px(1320)));
  }
}

void gotopage::Form_Load() {
  flags_.ActivateGuard = 1;
  setWindowTitle(FromCp1252(language_(kGoToPageTitle)));
  Label1->setText(FromCp1252(language_(kGoToPagePrompt)));
}

bool gotopage::Text1_KeyPress(int keyAscii) {
  if (keyAscii == 13) {
    // An entry that ReadPageEntry turns down leaves chosen_ empty, and the window closes all the
    // same, as with Escape.
    if (auto page = ReadPageEntry(ToCp1252(Text1->text()))) chosen_ = page;
  } else if (keyAscii != 27) {
    return false;
  }
  flags_.SearchRequested = 1;
  // Set before done(), so that a close event arising from it is let through by closeEvent.
  closing_ = true;
  done(QDialog::Accepted);
  return true;
}

bool gotopage::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Text1 && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Key_Return is the main key, Key_Enter the one on the number pad.
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) return Text1_KeyPress(13);
    if (key->key() == Qt::Key_Escape) return Text1_KeyPress(27);
  }
  return QDialog::eventFilter(watched, event);
}

void gotopage::closeEvent(QCloseEvent* event) {
  // A close asked for from outside, such as by the window manager, is dropped until Enter or
  // Escape has set closing_.
  if (!closing_) event->ignore();
}

}  // namespace kex
