/*
 * Modal find dialog that leaves its outcome in the shared search state and viewer flags. The
 * constructor only builds and connects the controls; Form_Load gives them captions and the
 * remembered values, so it belongs before the dialog is shown. OK and Enter in the text box meet
 * in Text1_KeyPress(13), Cancel and Escape there in Command2_Click.
 */
#include "viewer/find_form.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "common/LanguageTable.h"
#include "output/dialogs/DialogSupport.h"
#include "platform/MessageBoxes.h"
#include "platform/qt/Encoding.h"
#include "viewer/ViewerContext.h"

namespace kex {
find_form::find_form(const LanguageTable& language, SearchDialogState& search, ViewerFlags& flags,
                     MessageBoxes& boxes, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      language_(language),
      search_(search),
      flags_(flags),
      boxes_(boxes) {
  setObjectName("find_form");
  setModal(true);
  setFixedSize(Px(4665), Px(1710));
  setFont(DialogFont());
  Label1 = new QLabel(this);
  Label1->setObjectName("Label1");
  Label1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  Label1->setGeometry(Px(180), Px(180), Px(915), Px(255));
  Text1 = new QLineEdit(this);
  Text1->setObjectName("Text1");
  Text1->setGeometry(Px(1200), Px(180), Px(3255), Px(285));
  // Lets eventFilter see Enter and Escape before the line edit handles them.
  Text1->installEventFilter(this);
  Check1 = new QCheckBox(this);
  Check1->setObjectName("Check1");
  Check1->setGeometry(Px(1200), Px(540), Px(3195), Px(255));
  Check2 = new QCheckBox(this);
  Check2->setObjectName("Check2");
  Check2->setGeometry(Px(1200), Px(840), Px(3195), Px(255));
  Command1 = new QPushButton(this);
  Command1->setObjectName("Command1");
  Command1->setGeometry(Px(1800), Px(1200), Px(1215), Px(375));
  // A push button without auto-default leaves Enter alone, so the key reaches keyPressEvent, which
  // decides by focus.
  Command1->setAutoDefault(false);
  Command2 = new QPushButton(this);
  Command2->setObjectName("Command2");
  Command2->setGeometry(Px(3120), Px(1200), Px(1335), Px(375));
  Command2->setAutoDefault(false);
  Label2 = new QLabel(this);
  Label2->setObjectName("Label2");
  Label2->setGeometry(Px(0), Px(1500), Px(255), Px(255));
  // QLabel has no double-click signal, so the event is caught by the filter.
  Label2->installEventFilter(this);
  // The boxes remember their state at once, whether the dialog is confirmed or not.
  connect(Check1, &QCheckBox::toggled, this, [this](bool on) { search_.MatchCaseBox = on ? 1 : 0; });
  connect(Check2, &QCheckBox::toggled, this, [this](bool on) { search_.FromStartBox = on ? 1 : 0; });
  connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
  connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
}

void find_form::Form_Load() {
  // The text is kept as typed, whatever code pages the report reads it in.
  Text1->setText(QString::fromStdString(search_.SearchText));
  // Typing at once replaces the previous search text.
  Text1->selectAll();
  setWindowTitle(FromCp1252(language_(kFindTitle)));
  Label1->setText(FromCp1252(language_(kFindLabel)));
  Check1->setText(FromCp1252(language_(kFindMatchCase)));
  Check2->setText(FromCp1252(language_(kFindFromStart)));
  Command1->setText(FromCp1252(language_(kFindOk)));
  Command2->setText(FromCp1252(language_(kFindCancel)));
  // A change made here fires `toggled`, which writes the same value back.
  Check1->setChecked(search_.MatchCaseBox == 1);
  Check2->setChecked(search_.FromStartBox == 1);
  Text1->setFocus();
}

// Takes 13 for Enter and 27 for Escape; true means the key is used up.
bool find_form::Text1_KeyPress(int keyAscii) {
  if (keyAscii == 27) {
    Command2_Click();
    return true;
  }
  if (keyAscii != 13) return false;
  // The search settings are set only on confirming, unlike the box states, which follow each
  // click.
  search_.MatchCase = Check1->isChecked() ? 1 : 0;
  search_.SearchFromStart = Check2->isChecked() ? 1 : 0;
  const std::string text = Text1->text().toStdString();
  // An empty text also closes the dialog as accepted, so the result code alone does not mean a
  // search; SearchRequested does. The earlier SearchText is kept.
  if (text.empty()) {
    flags_.SearchRequested = 0;
    flags_.ActivateGuard = 0;
  } else {
    search_.SearchText = text;
    flags_.SearchRequested = 1;
  }
  done(QDialog::Accepted);
  return true;
}

void find_form::Command1_Click() { Text1_KeyPress(13); }

void find_form::Label2_DblClick() {
  // All three conditions must hold, otherwise the double-click does nothing.
  if (!Check1->isChecked() || !Check2->isChecked() || ToCp1252(Text1->text()) != kFindHiddenAccessWord) return;
  boxes_.Show(kFindHiddenMessage, kFindHiddenTitle, BoxIcon::Information, BoxButtons::Ok);
}

// Sets ActivateGuard to 1, where confirming an empty text sets it to 0 and confirming a text
// leaves it alone. Box changes made before cancelling remain.
void find_form::Command2_Click() {
  flags_.SearchRequested = 0;
  flags_.ActivateGuard = 1;
  done(QDialog::Rejected);
}

void find_form::keyPressEvent(QKeyEvent* event) {
  if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) {
    QDialog::keyPressEvent(event);
    return;
  }
  // Enter on a check box or on OK confirms; only with the focus on Cancel does it cancel.
  if (focusWidget() == Command2) Command2_Click();
  else Command1_Click();
}

bool find_form::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Label2 && event->type() == QEvent::MouseButtonDblClick) {
    Label2_DblClick();
    return true;
  }
  // Other keys fall through to the base class, so ordinary typing still reaches the line edit.
  if (watched == Text1 && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) return Text1_KeyPress(13);
    if (key->key() == Qt::Key_Escape) return Text1_KeyPress(27);
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace kex
