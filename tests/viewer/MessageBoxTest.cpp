// The viewer's message boxes: Enter and Escape give the answer a box names
// as its default.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QTimer>

#include "platform/qt/QtDesktop.h"

namespace kex {
namespace {

// Shows the box and presses `key` on it once it is up.
BoxAnswer AnswerWithKey(int key, BoxButtons buttons, std::optional<BoxAnswer> preferred) {
  QTimer::singleShot(0, [key] {
    QWidget* box = QApplication::activeModalWidget();
    ASSERT_NE(box, nullptr);
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(box, &press);
  });
  QtMessageBoxes boxes;
  return preferred ? boxes.Show("Run it?", "kex", BoxIcon::Question, buttons, *preferred)
                   : boxes.Show("Run it?", "kex", BoxIcon::Question, buttons);
}

TEST(MessageBoxes, EnterAndEscapeGiveTheNamedDefault) {
  struct {
    int key;
    BoxButtons buttons;
    std::optional<BoxAnswer> preferred;
    BoxAnswer answer;
  } cases[] = {
      {Qt::Key_Return, BoxButtons::YesNo, BoxAnswer::No, BoxAnswer::No},
      {Qt::Key_Escape, BoxButtons::YesNo, BoxAnswer::No, BoxAnswer::No},
      {Qt::Key_Return, BoxButtons::YesNo, std::nullopt, BoxAnswer::Yes},
      {Qt::Key_Return, BoxButtons::YesNoCancel, BoxAnswer::Cancel, BoxAnswer::Cancel},
      {Qt::Key_Escape, BoxButtons::YesNoCancel, BoxAnswer::No, BoxAnswer::No},
  };
  for (const auto& c : cases)
    EXPECT_EQ(AnswerWithKey(c.key, c.buttons, c.preferred), c.answer) << c.key;
}

// A box reads its text in Windows-1252 and a file it names in the file
// system's bytes, each as its own.
TEST(MessageBoxes, LanguageTextAndTheFileItNamesEachReadRight) {
  QString text;
  QTimer::singleShot(0, [&text] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    text = box->text();
    box->close();
  });
  QtMessageBoxes boxes;
  boxes.Show("Caf\xE9 \x80 \xB0: not opened.\r\r/r/B\xC3\xBC" "cher/\xD0\x96.kex: No such file", "kex",
             BoxIcon::Critical, BoxButtons::Ok);
  EXPECT_EQ(text, QString::fromUtf8("Café € °: not opened.\n\n/r/Bücher/Ж.kex: No such file"));
}

}  // namespace
}  // namespace kex
