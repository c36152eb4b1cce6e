#pragma once
// The main window over the real report engine, with a report of two pages,
// scripted boxes, and the mouse and keys of the page picture: the fixture
// of the tests of the page canvas in the window.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

#include "annot/PageCanvas.h"
#include "commands/CommandFixture.h"
#include "outputdialogs/DialogTestSupport.h"
#include "document/PackFile.h"
#include "output/dialogs/PrinterCatalog.h"
#include "platform/Clock.h"
#include "platform/Desktop.h"
#include "platform/MessageBoxes.h"
#include "platform/qt/Encoding.h"
#include "viewer/CanvasWidgets.h"
#include "viewer/DocumentEngine.h"
#include "viewer/MarksDestination.h"
#include "viewer/OutputActions.h"
#include "viewer/PagePicture.h"
#include "viewer/ViewerContext.h"
#include "viewer/changecolors.h"
#include "viewer/rpg_01.h"
#include "ViewerTestSupport.h"

namespace kextest {

using namespace kex;

// Annotation toolbar positions.
constexpr int kMarkerButton = 6;
constexpr int kMarkerColourButton = 7;
constexpr int kCheckButton = 8;
constexpr int kYellowNoteButton = 10;
constexpr int kTextNoteButton = 11;
constexpr int kEraserButton = 15;
constexpr int kDeleteAllButton = 16;
constexpr int kUndoButton = 18;
constexpr int kRedoButton = 19;

// Two pages of black text on white paper, no margins: a pixel of the page
// picture is 15 twips of the page at 100 %.
inline std::string TwoPageReport(int pageLength = 6000) {
  std::string r = "REPORT_TITLE=Marks\r\nPAGELENGTH=" + std::to_string(pageLength) +
                  "\r\nPAGEWIDTH=9000\r\nMAXY=4800\r\nSPACING=240\r\n[HEADER]\r\n[DATA]\r\n";
  for (int i = 1; i <= 30; ++i) r += "{S=9}{300}Line " + std::to_string(i) + " of the report{\\N}\r\n";
  return r;
}

// RGB of a page picture pixel as colour number.
inline int32_t PixelAt(const QImage& image, int x, int y) { return ColourNumber(QColor(image.pixel(x, y))); }

// Keys typed into a widget, letters beyond ASCII too.
inline void TypeInto(QWidget* widget, const QString& text) {
  for (QChar c : text) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(widget, &release);
  }
}

inline bool RegionHolds(const QImage& image, QRect area, int32_t colour) {
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (PixelAt(image, x, y) == colour) return true;
  return false;
}

struct CanvasWindow : ::testing::Test {
  CanvasWindow() {
    kextest::PrepareContext(ctx, dir);
    ::mkdir((dir / "work/Temp").c_str(), 0700);  // packs open there
    ctx.files.settings.MaxYDefault = "500";
    ctx.bars.MainToolbarHeight = 360;
    ctx.bars.StatusBarHeight = 390;
    report = dir / "marks.kex";
    kextest::WriteFile(report, TwoPageReport());
  }
  ~CanvasWindow() override {
    window.reset();
    engine.reset();
  }
  rpg_01& Open(const std::string& file) {
    if (!window) {
      MessageBoxes& shown = answering ? *answering : boxes;
      engine = std::make_unique<DocumentEngine>(ctx, shown, busy, clock);
      window = std::make_unique<rpg_01>(ctx, *engine, shown, busy);
      window->resize(1000, 700);
      window->show();
      window->activateWindow();
      EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    window->LoadReport(file);
    return *window;
  }
  rpg_01& Open() { return Open(report); }
  PageCanvas& Canvas() { return *window->Canvas(); }
  std::vector<AnnotationEntry> Used() {
    std::vector<AnnotationEntry> out;
    for (int32_t i = 1; i <= kMaxAnnotations; ++i)
      if (Canvas().Table.Slot(i).InUse()) out.push_back(Canvas().Table.Slot(i));
    return out;
  }
  int CountKind(std::string_view kind) {
    int n = 0;
    for (const auto& e : Used()) n += e.Kind == kind;
    return n;
  }
  void Tool(int position) { window->Toolbar5Button(position).Action->trigger(); }

  // The page picture's mouse, at pixels of the picture.
  void Send(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons,
            Qt::KeyboardModifiers keys = Qt::NoModifier) {
    QMouseEvent e(type, QPointF(at), window->p1->mapToGlobal(QPointF(at)), button, buttons, keys);
    QApplication::sendEvent(window->p1, &e);
  }
  void Click(QPoint at, Qt::KeyboardModifiers keys = Qt::NoModifier) {
    Send(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton, keys);
    Send(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton, keys);
    QApplication::processEvents();  // the focus a new note takes
  }
  void Stroke(QPoint from, QPoint to) {
    Send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    for (int i = 0; i <= 4; ++i)
      Send(QEvent::MouseMove, from + (to - from) * i / 4, Qt::NoButton, Qt::LeftButton);
    Send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    Send(QEvent::MouseMove, to + QPoint(5, 5), Qt::NoButton, Qt::NoButton);
  }
  // A note's grip or strip dragged by `by` pixels.
  void Drag(QWidget* handle, QPoint by) {
    auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
      QMouseEvent e(type, QPointF(at), handle->mapToGlobal(QPointF(at)), button, buttons, Qt::NoModifier);
      QApplication::sendEvent(handle, &e);
    };
    send(QEvent::MouseButtonPress, {2, 2}, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, QPoint(2, 2) + by / 2, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseMove, QPoint(2, 2) + by, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, QPoint(2, 2) + by, Qt::LeftButton, Qt::NoButton);
  }
  // A check mark, a marker stroke, a yellow note and a text note, each with
  // the tool chosen on the toolbar.
  void MakeOneOfEach() {
    Tool(kCheckButton);
    Click({200, 100});
    Tool(kMarkerButton);
    Stroke({50, 300}, {150, 300});
    Tool(kYellowNoteButton);
    Click({300, 150});
    QTest::keyClicks(window->commentbox(1)->textocommentbox, "Call Anna");
    Tool(kTextNoteButton);
    Click({60, 250});
    QTest::keyClicks(window->TextNote(1), "ok");
    window->p1->setFocus();  // leaving the note records it
    QApplication::processEvents();
  }
  // The exit save, which asks and says nothing, and the report it packed
  // opened again in a new window.
  rpg_01& SavedAtExitAndOpenedAgain() {
    boxes.shown.clear();
    EXPECT_TRUE(window->ExitViewer());
    EXPECT_TRUE(boxes.shown.empty()) << BoxTexts().front();
    EXPECT_EQ(IsPackFile(report), kIsPackFile);
    window.reset();
    engine.reset();
    return Open();
  }
  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> t;
    for (const auto& b : boxes.shown) t.push_back(b.text);
    return t;
  }

  kextest::TempDir dir;
  std::string report;
  ViewerContext ctx;
  kextest::WatchedBoxes boxes;
  // Boxes of the window's own in place of `boxes`, when set.
  MessageBoxes* answering = nullptr;
  RecordingBusyPointer busy;
  SystemClock clock;
  std::unique_ptr<DocumentEngine> engine;
  std::unique_ptr<rpg_01> window;
};


}  // namespace kextest
