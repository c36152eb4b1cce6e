// A text note's box in the real window follows every change of its text,
// not keys alone: pasted, dropped, undone or composed by an input method,
// the whole text shows, and the width kept with the note is the box's.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QTest>
#include <memory>

#include "annot/PageCanvas.h"
#include "platform/Clock.h"
#include "platform/Desktop.h"
#include "platform/MessageBoxes.h"
#include "viewer/CanvasWidgets.h"
#include "viewer/DocumentEngine.h"
#include "viewer/PagePicture.h"
#include "viewer/ViewerContext.h"
#include "viewer/rpg_01.h"
#include "ViewerTestSupport.h"

using namespace kex;

namespace {

constexpr int kTextNoteButton = 11;

struct TextNoteWindow : ::testing::Test, kextest::MainWindowParts {
  TextNoteWindow() {
    std::string r = "REPORT_TITLE=Notes\r\nPAGELENGTH=6000\r\nPAGEWIDTH=9000\r\nMAXY=4800\r\nSPACING=240\r\n[HEADER]\r\n[DATA]\r\n";
    for (int i = 1; i <= 30; ++i) r += "{S=9}{300}Line " + std::to_string(i) + "{\\N}\r\n";
    kextest::WriteFile(dir / "notes.kex", r);
    MakeWindow().show();
    window->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
    window->LoadReport(dir / "notes.kex");
  }
  // A new text note placed with the tool at `at` of the page picture, its box focused.
  TextNoteBox* NewNote(QPoint at) {
    window->Toolbar5Button(kTextNoteButton).Action->trigger();
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
      QMouseEvent e(type, QPointF(at), window->p1->mapToGlobal(QPointF(at)), Qt::LeftButton,
                    type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
      QApplication::sendEvent(window->p1, &e);
    }
    QApplication::processEvents();
    for (int n = 1; n <= 3; ++n) {
      TextNoteBox* b = window->TextNote(n);
      if (b && b->isVisible() && b->hasFocus()) return b;
    }
    return nullptr;
  }
  // The box holds its whole text, and the note keeps the box's width.
  void ExpectWholeTextShown(TextNoteBox* b) {
    EXPECT_GE(b->width(), b->fontMetrics().horizontalAdvance(b->text())) << b->text().toStdString();
    const PageCanvas& canvas = *window->Canvas();
    const int32_t slot = canvas.Table.FindAnnotation(1, b->Index, kTextNoteKind);
    ASSERT_NE(slot, 0);
    EXPECT_NEAR(canvas.Table.Slot(slot).Width * canvas.Zoom() / 15, b->width(), 1);
  }
};

const QString kLong = "A pasted note of many words";

}  // namespace

TEST_F(TextNoteWindow, PastedTextShowsWhole) {
  TextNoteBox* b = NewNote({60, 100});
  ASSERT_NE(b, nullptr);
  QApplication::clipboard()->setText(kLong);
  QTest::keyClick(b, Qt::Key_V, Qt::ControlModifier);
  ASSERT_EQ(b->text(), kLong);
  ExpectWholeTextShown(b);
  // Drawn again from the note: as wide.
  const int width = b->width();
  window->GoToNextPage();
  window->GoToPreviousPage();
  EXPECT_NEAR(b->width(), width, 1);
}

TEST_F(TextNoteWindow, DroppedAndComposedTextShowsWhole) {
  TextNoteBox* b = NewNote({60, 100});
  ASSERT_NE(b, nullptr);
  QMimeData data;
  data.setText(kLong);
  const QPointF at(2, b->height() / 2.0);
  QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(b, &enter);
  QDragMoveEvent move(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(b, &move);
  QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(b, &drop);
  ASSERT_EQ(b->text(), kLong);
  ExpectWholeTextShown(b);

  TextNoteBox* other = NewNote({60, 300});
  ASSERT_NE(other, nullptr);
  ASSERT_NE(other, b);
  QInputMethodEvent composed;
  composed.setCommitString("Composed by an input method");
  QApplication::sendEvent(other, &composed);
  ASSERT_EQ(other->text(), "Composed by an input method");
  ExpectWholeTextShown(other);
}

// Backspace narrows the box to what is left; undoing the deletions brings
// the text back, and the box widens with it.
TEST_F(TextNoteWindow, UndoneTextShowsWhole) {
  TextNoteBox* b = NewNote({60, 100});
  ASSERT_NE(b, nullptr);
  QTest::keyClicks(b, "WWWWWWWWWWWW");
  const int typed = b->width();
  for (int i = 0; i < 11; ++i) QTest::keyClick(b, Qt::Key_Backspace);
  ASSERT_EQ(b->text(), "W");
  EXPECT_LT(b->width(), typed / 2);
  QTest::keyClick(b, Qt::Key_Z, Qt::ControlModifier);
  ASSERT_EQ(b->text().size(), 12);
  ExpectWholeTextShown(b);
}

// A saved note's own line breaks are the user's text: a paste elsewhere in
// it turns only the pasted breaks into blanks.
TEST_F(TextNoteWindow, APasteKeepsTheLineBreaksTheNoteHeld) {
  kextest::WriteFile(dir / "saved.kex",
                     "PAGELENGTH=6000\r\nPAGEWIDTH=9000\r\nSPACING=240\r\n[HEADER]\r\n[DATA]\r\n"
                     "{TnoteText=line%0D%0Abreak}{TNote=300,1500,Arial,10,0,0,0,1}Line 1{\\N}\r\n");
  window->LoadReport(dir / "saved.kex");
  QApplication::processEvents();
  TextNoteBox* b = window->TextNote(1);
  ASSERT_TRUE(b && b->isVisible());
  ASSERT_EQ(b->text(), "line\r\nbreak");
  for (int at : {static_cast<int>(b->text().size()), 0}) {
    b->setFocus();
    b->setCursorPosition(at);
    QApplication::clipboard()->setText("x\ny");
    QTest::keyClick(b, Qt::Key_V, Qt::ControlModifier);
  }
  const PageCanvas& canvas = *window->Canvas();
  const int32_t slot = canvas.Table.FindAnnotation(1, b->Index, kTextNoteKind);
  ASSERT_NE(slot, 0);
  EXPECT_EQ(canvas.Table.Slot(slot).Text, "x yline\r\nbreakx y");
}
