// The find dialog on its own: how it closes with the keys, and its hidden
// corner.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>

#include "common/LanguageTable.h"
#include "platform/MessageBoxes.h"
#include "viewer/ViewerContext.h"
#include "viewer/find_form.h"

namespace {

using namespace kex;

// Members are destroyed in reverse order, so the dialog, declared last, goes before the state and
// boxes it was built on.
struct FindDialogFixture {
  LanguageTable language;
  SearchDialogState search;
  ViewerFlags flags;
  ScriptedMessageBoxes boxes;
  std::unique_ptr<find_form> dialog;

  FindDialogFixture() {
    // Form_Load puts this text into Text1, so it must be set first; later it tells a kept text
    // from a replaced one.
    search.SearchText = "old";
    // As the opener leaves them: a stale request of an earlier search.
    flags.ActivateGuard = 1;
    flags.SearchRequested = 1;
    dialog = std::make_unique<find_form>(language, search, flags, boxes);
    dialog->Form_Load();
    dialog->show();
  }
};

TEST(FindDialog, EscapeCancelsWhereverTheFocusIs) {
  // These are Qt object names, looked up with findChild. The key is sent to the child itself, so
  // Escape has to work from each of them.
  for (const char* focus : {"Text1", "Check1", "Check2", "Command1", "Command2"}) {
    FindDialogFixture f;
    auto* widget = f.dialog->findChild<QWidget*>(focus);
    ASSERT_NE(widget, nullptr) << focus;
    f.dialog->Text1->setText("new");
    widget->setFocus();
    QTest::keyClick(widget, Qt::Key_Escape);
    EXPECT_FALSE(f.dialog->isVisible()) << focus;
    EXPECT_EQ(f.dialog->result(), QDialog::Rejected) << focus;
    // The fixture starts this at 1, so 0 shows that cancelling withdraws the stale request.
    EXPECT_EQ(f.flags.SearchRequested, 0) << focus;
    EXPECT_EQ(f.flags.ActivateGuard, 1) << focus;
    EXPECT_EQ(f.search.SearchText, "old") << focus;
  }
}

// Return confirms the text wherever the focus is, as a dialog's default
// button would; on the cancel button it cancels.
TEST(FindDialog, ReturnFindsWhereverTheFocusIsButOnCancel) {
  for (const char* focus : {"Text1", "Check1", "Check2", "Command1", "Command2"}) {
    // Qt tells the main Return key from the keypad's Enter, and both must act alike.
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
      SCOPED_TRACE(std::string(focus) + (key == Qt::Key_Enter ? ", Enter" : ", Return"));
      FindDialogFixture f;
      const bool cancels = std::string(focus) == "Command2";
      auto* widget = f.dialog->findChild<QWidget*>(focus);
      ASSERT_NE(widget, nullptr);
      f.dialog->Text1->setText("new");
      // Check1 is the match-case box; its state reaches search.MatchCase on confirming, while
      // cancelling leaves 0 there.
      f.dialog->Check1->setChecked(true);
      widget->setFocus();
      QTest::keyClick(widget, key);
      EXPECT_FALSE(f.dialog->isVisible());
      EXPECT_EQ(f.dialog->result(), cancels ? QDialog::Rejected : QDialog::Accepted);
      EXPECT_EQ(f.flags.SearchRequested, cancels ? 0 : 1);
      EXPECT_EQ(f.search.SearchText, cancels ? "old" : "new");
      EXPECT_EQ(f.search.MatchCase, cancels ? 0 : 1);
    }
  }
}

TEST(FindDialog, TheHiddenCornerAnswersTheAccessWordOnly) {
  // The first row meets every condition and opens the box; each other row breaks a single one:
  // Check2 off, Check1 off, the wrong letter case, a trailing blank. The text is thus compared
  // exactly, neither trimmed nor folded.
  struct Case {
    const char* text;
    bool matchCase, fromStart, shown;
  } cases[] = {
      {"KEXINSIDE", true, true, true},
      {"KEXINSIDE", true, false, false},
      {"KEXINSIDE", false, true, false},
      {"kexinside", true, true, false},
      {"KEXINSIDE ", true, true, false},
  };
  for (const Case& c : cases) {
    FindDialogFixture f;
    f.dialog->Text1->setText(c.text);
    f.dialog->Check1->setChecked(c.matchCase);
    f.dialog->Check2->setChecked(c.fromStart);
    QLabel* corner = f.dialog->Label2;
    ASSERT_NE(corner, nullptr);
    EXPECT_EQ(corner->geometry().topLeft(), QPoint(0, 100));
    EXPECT_TRUE(corner->text().isEmpty());
    QTest::mouseDClick(corner, Qt::LeftButton);
    // A wrong count ends the test here, since shown[0] is read next when a box is expected.
    ASSERT_EQ(f.boxes.shown.size(), c.shown ? 1u : 0u) << c.text << c.matchCase << c.fromStart;
    if (c.shown) {
      EXPECT_EQ(f.boxes.shown[0].title, "KEX REPORTS");
      EXPECT_EQ(f.boxes.shown[0].text, kFindHiddenMessage);
      EXPECT_EQ(f.boxes.shown[0].icon, BoxIcon::Information);
    }
    EXPECT_TRUE(f.dialog->isVisible());  // it stays open either way
  }
}

}  // namespace
