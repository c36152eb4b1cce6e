// The page canvas in the main window, over the real report engine: marks and
// notes made with the mouse and the keyboard on the page picture, drawn on
// the page, undone and redone, and saved into the report when the viewer
// reloads or ends.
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

using namespace kex;

namespace {

// Annotation toolbar positions.
constexpr int kMarkerButton = 6;
constexpr int kMarkerColourButton = 7;
constexpr int kCheckButton = 8;
constexpr int kYellowNoteButton = 10;
constexpr int kTextNoteButton = 11;
constexpr int kEraserButton = 15;
constexpr int kUndoButton = 18;
constexpr int kRedoButton = 19;

// Two pages of black text on white paper, no margins: a pixel of the page
// picture is 15 twips of the page at 100 %.
std::string TwoPageReport(int pageLength = 6000) {
  std::string r = "REPORT_TITLE=Marks\r\nPAGELENGTH=" + std::to_string(pageLength) +
                  "\r\nPAGEWIDTH=9000\r\nMAXY=4800\r\nSPACING=240\r\n[HEADER]\r\n[DATA]\r\n";
  for (int i = 1; i <= 30; ++i) r += "{S=9}{300}Line " + std::to_string(i) + " of the report{\\N}\r\n";
  return r;
}

// RGB of a page picture pixel as colour number.
int32_t PixelAt(const QImage& image, int x, int y) { return ColourNumber(QColor(image.pixel(x, y))); }

// Keys typed into a widget, letters beyond ASCII too.
void TypeInto(QWidget* widget, const QString& text) {
  for (QChar c : text) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(widget, &release);
  }
}

bool RegionHolds(const QImage& image, QRect area, int32_t colour) {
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
      engine = std::make_unique<DocumentEngine>(ctx, boxes, busy, clock);
      window = std::make_unique<rpg_01>(ctx, *engine, boxes, busy);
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
  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> t;
    for (const auto& b : boxes.shown) t.push_back(b.text);
    return t;
  }

  kextest::TempDir dir;
  std::string report;
  ViewerContext ctx;
  ScriptedMessageBoxes boxes;
  RecordingBusyPointer busy;
  SystemClock clock;
  std::unique_ptr<DocumentEngine> engine;
  std::unique_ptr<rpg_01> window;
};

}  // namespace

TEST_F(CanvasWindow, MouseAndKeysMakeMarksAndNotesThatShowOnThePage) {
  rpg_01& w = Open();
  ASSERT_NE(w.Canvas(), nullptr);
  MakeOneOfEach();

  const auto used = Used();
  ASSERT_EQ(used.size(), 4u);
  const AnnotationEntry& check = used[0];
  EXPECT_EQ(check.Kind, kCheckKind);
  EXPECT_EQ(check.Page, 1);
  EXPECT_EQ(check.X, 3000);
  EXPECT_EQ(check.Y, 1400);  // the mark's corner 100 twips above the click
  const AnnotationEntry& marker = used[1];
  EXPECT_EQ(marker.Kind, kMarkerKind);
  EXPECT_EQ(marker.X, 750);
  EXPECT_EQ(marker.Y, 4500);
  EXPECT_EQ(marker.Width, 1600);  // 100 twips past the end of the stroke
  const AnnotationEntry& yellow = used[2];
  EXPECT_EQ(yellow.Kind, kYellowNoteKind);
  EXPECT_EQ(yellow.Text, "Call Anna");
  EXPECT_EQ(yellow.X, 4500);
  EXPECT_EQ(yellow.Y, 2250);
  const AnnotationEntry& text = used[3];
  EXPECT_EQ(text.Kind, kTextNoteKind);
  EXPECT_EQ(text.Text, "ok");
  EXPECT_EQ(text.X, 900);
  EXPECT_EQ(text.Y, 3750);
  EXPECT_TRUE(w.AnnotationsChanged());

  // Check mark and marker are painted into the page; the notes lie over it
  // where they were placed, and the tools went back to the hand.
  const QImage page = w.p1->Image();
  EXPECT_TRUE(RegionHolds(page, QRect(201, 94, 15, 15), PaletteColour(3)));
  EXPECT_EQ(PixelAt(page, 100, 300), PaletteColour(1));
  EXPECT_EQ(PixelAt(page, 100, 330), 0xFFFFFF);  // outside the band
  YellowNoteFrame* frame = w.commentbox(1);
  EXPECT_TRUE(frame->isVisible());
  EXPECT_EQ(frame->pos(), w.p1->pos() + QPoint(300, 150));
  EXPECT_EQ(frame->size(), QSize(177, 81));
  EXPECT_TRUE(w.TextNote(1)->isVisible());
  EXPECT_EQ(w.TextNote(1)->pos(), QPoint(60, 250));
  EXPECT_EQ(Canvas().Table.CurrentTool, kHandTool);
  EXPECT_TRUE(w.Toolbar5Button(5).Action->isChecked());
  EXPECT_TRUE(w.MenuEntry("use_hand")->isChecked());

  // Drawn again (the next page and back), everything comes back from the table.
  w.GoToNextPage();
  EXPECT_FALSE(frame->isVisible());
  EXPECT_FALSE(w.TextNote(1)->isVisible());
  w.GoToPreviousPage();
  EXPECT_TRUE(RegionHolds(w.p1->Image(), QRect(201, 94, 15, 15), PaletteColour(3)));
  EXPECT_EQ(PixelAt(w.p1->Image(), 100, 300), PaletteColour(1));
  EXPECT_EQ(ToCp1252(w.commentbox(1)->textocommentbox->toPlainText()), "Call Anna");
  EXPECT_EQ(ToCp1252(w.TextNote(1)->text()), "ok");
}

TEST_F(CanvasWindow, AStrokeIsKeptWhenTheButtonComesUpOrThePointerLeavesThePage) {
  // Nothing moves over the page after the stroke: the pointer goes straight
  // to the toolbar's Exit.
  const std::function<void()> endings[] = {
      [&] { Send(QEvent::MouseButtonRelease, {150, 300}, Qt::LeftButton, Qt::NoButton); },
      [&] {
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(window->p1, &leave);
      },
  };
  for (size_t i = 0; i < std::size(endings); ++i) {
    kextest::WriteFile(report, TwoPageReport());
    Open();
    Tool(kMarkerButton);
    Send(QEvent::MouseButtonPress, {50, 300}, Qt::LeftButton, Qt::LeftButton);
    for (int x : {50, 100, 150}) Send(QEvent::MouseMove, {x, 300}, Qt::NoButton, Qt::LeftButton);
    endings[i]();
    EXPECT_TRUE(window->ExitViewer()) << i;
    window.reset();
    engine.reset();

    Open();
    const auto used = Used();
    ASSERT_EQ(used.size(), 1u) << i;
    EXPECT_EQ(used[0].Kind, kMarkerKind) << i;
    EXPECT_EQ(used[0].X, 750) << i;
    EXPECT_EQ(used[0].Y, 4500) << i;
    EXPECT_EQ(used[0].Width, 1600) << i;
    EXPECT_EQ(PixelAt(window->p1->Image(), 100, 300), PaletteColour(1)) << i;
    window.reset();
    engine.reset();
  }
}

// Notes read and keep their text in the active character set (the Western
// one when none is set), whatever set the report's commands left on the page.
TEST_F(CanvasWindow, NotesKeepTheirTextInTheActiveCharacterSet) {
  std::string r = TwoPageReport();
  for (size_t at = r.find("{S=9}"); at != std::string::npos; at = r.find("{S=9}", at))
    r.replace(at, 5, "{S=9;CS=161}");
  kextest::WriteFile(report, r);
  ctx.language.ActiveCharset = 204;
  rpg_01& w = Open();
  ASSERT_NE(w.Canvas(), nullptr);
  struct Case {
    int activeCharset;
    QString yellow, text;
    std::string yellowKept, textKept;
  } cases[] = {
      {204, QString::fromUtf8("Счёт"), QString::fromUtf8("да"), "\xD1\xF7\xB8\xF2", "\xE4\xE0"},
      {0, QString::fromUtf8("Café"), QString::fromUtf8("é"), "Caf\xE9", "\xE9"},
  };
  for (int page = 1; page <= 2; ++page) {
    const Case& c = cases[page - 1];
    SCOPED_TRACE(c.activeCharset);
    if (page == 2) w.GoToNextPage();
    Canvas().ActiveCharset = c.activeCharset;
    Tool(kYellowNoteButton);
    Click({300, 150});
    TypeInto(w.commentbox(1)->textocommentbox, c.yellow);
    Tool(kTextNoteButton);
    Click({60, 250});
    TypeInto(w.TextNote(1), c.text);
    w.p1->setFocus();
    QApplication::processEvents();
    std::vector<std::string> kept;
    for (const AnnotationEntry& e : Used())
      if (e.Page == page) kept.push_back(e.Text);
    EXPECT_EQ(kept, (std::vector<std::string>{c.yellowKept, c.textKept}));
    // Drawn again from the table.
    if (page == 1) {
      w.GoToNextPage();
      w.GoToPreviousPage();
    } else {
      w.GoToPreviousPage();
      w.GoToNextPage();
    }
    EXPECT_EQ(w.commentbox(1)->textocommentbox->toPlainText(), c.yellow);
    EXPECT_EQ(w.TextNote(1)->text(), c.text);
  }
}

TEST_F(CanvasWindow, UndoAndRedoWalkTheStepsAndRedrawThePage) {
  rpg_01& w = Open();
  QAction* undo = w.Toolbar5Button(kUndoButton).Action;
  QAction* redo = w.Toolbar5Button(kRedoButton).Action;
  EXPECT_FALSE(undo->isEnabled());
  EXPECT_FALSE(redo->isEnabled());
  Tool(kCheckButton);
  Click({200, 100});
  Click({400, 100});
  EXPECT_EQ(CountKind(kCheckKind), 2);
  EXPECT_TRUE(undo->isEnabled());

  undo->trigger();
  EXPECT_EQ(CountKind(kCheckKind), 1);
  EXPECT_FALSE(RegionHolds(w.p1->Image(), QRect(401, 94, 15, 15), PaletteColour(3)));
  EXPECT_TRUE(RegionHolds(w.p1->Image(), QRect(201, 94, 15, 15), PaletteColour(3)));
  EXPECT_TRUE(redo->isEnabled());
  EXPECT_TRUE(w.MenuEntry("redochanges")->isEnabled());
  w.MenuEntry("menu_redo")->trigger();  // Ctrl+Y
  EXPECT_EQ(CountKind(kCheckKind), 2);
  EXPECT_TRUE(RegionHolds(w.p1->Image(), QRect(401, 94, 15, 15), PaletteColour(3)));
  EXPECT_FALSE(redo->isEnabled());

  // The Delete key takes the mark the hand selected; undo brings it back.
  Tool(5);
  Click({210, 95});  // within half a line of the mark's top edge
  ASSERT_NE(w.dotmarker(1), nullptr);
  EXPECT_TRUE(w.dotmarker(1)->isVisible());
  QTest::keyClick(w.p1, Qt::Key_Delete);
  EXPECT_EQ(CountKind(kCheckKind), 1);
  EXPECT_FALSE(w.dotmarker(1)->isVisible());
  EXPECT_FALSE(RegionHolds(w.p1->Image(), QRect(201, 94, 15, 15), PaletteColour(3)));
  undo->trigger();
  EXPECT_EQ(CountKind(kCheckKind), 2);
}

TEST_F(CanvasWindow, TheEraserAndTheNoteMenuRemoveNotes) {
  rpg_01& w = Open();
  Tool(kYellowNoteButton);
  Click({300, 150});
  Tool(kTextNoteButton);
  Click({60, 250});
  QTest::keyClicks(w.TextNote(1), "x");
  ASSERT_EQ(Used().size(), 2u);

  // The note menu's delete acts on the note selected through its menu picture.
  QTimer::singleShot(0, [&w] { w.contextmenu2->close(); });
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(3, 3), QPointF(3, 3), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(w.commentbox(1)->notes_menu, &release);
  EXPECT_EQ(Canvas().Table.Slot(Canvas().Table.CurrentAnnotation).Kind, kYellowNoteKind);
  w.MenuEntry("deletenote")->trigger();
  EXPECT_EQ(CountKind(kYellowNoteKind), 0);
  EXPECT_FALSE(w.commentbox(1)->isVisible());

  // With the eraser a click on a text note removes it.
  Tool(kEraserButton);
  EXPECT_TRUE(w.Toolbar5Button(kEraserButton).Action->isChecked());
  EXPECT_FALSE(w.Toolbar5Button(5).Action->isChecked());
  QTest::mouseClick(w.TextNote(1), Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_EQ(CountKind(kTextNoteKind), 0);
  EXPECT_FALSE(w.TextNote(1)->isVisible());
}

TEST_F(CanvasWindow, ReloadSavesTheMarksIntoTheReportAndShowsThemOnce) {
  rpg_01& w = Open();
  MakeOneOfEach();
  const auto before = Used();
  ASSERT_EQ(before.size(), 4u);

  // Marks are saved without asking (the toolbar's AUTOSAVE is on), packed
  // back into the report at its own address, and read from it again.
  w.RunViewerCommand("ZULCMDREFRESH");
  EXPECT_TRUE(boxes.shown.empty()) << BoxTexts().front();
  EXPECT_EQ(IsPackFile(report), kIsPackFile);
  EXPECT_FALSE(w.AnnotationsChanged());
  auto after = Used();
  ASSERT_EQ(after.size(), 4u);
  for (size_t i = 0; i < after.size(); ++i) {
    EXPECT_EQ(after[i].Kind, before[i].Kind) << i;
    EXPECT_EQ(after[i].X, before[i].X) << i;
    EXPECT_EQ(after[i].Y, before[i].Y) << i;
    if (after[i].Kind != kMarkerKind) EXPECT_EQ(after[i].Text, before[i].Text) << i;
  }
  EXPECT_TRUE(RegionHolds(w.p1->Image(), QRect(201, 94, 15, 15), PaletteColour(3)));
  EXPECT_EQ(ToCp1252(w.commentbox(1)->textocommentbox->toPlainText()), "Call Anna");
  EXPECT_EQ(ToCp1252(w.TextNote(1)->text()), "ok");
  EXPECT_EQ(w.TextNote(1)->height(), 15);  // 225 twips, as when it was made

  // Nothing changed since: reloading and ending neither write nor double them.
  const std::string packed = kextest::ReadFile(report);
  w.RunViewerCommand("ZULCMDREFRESH");
  EXPECT_EQ(Used().size(), 4u);
  Tool(kCheckButton);
  Click({500, 300});
  EXPECT_TRUE(w.ExitViewer());
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_NE(kextest::ReadFile(report), packed);

  // The report as saved at exit holds the five marks, each once.
  window.reset();
  engine.reset();
  Open();
  EXPECT_EQ(Used().size(), 5u);
  EXPECT_EQ(CountKind(kCheckKind), 2);
}

TEST_F(CanvasWindow, QuickPrintPrintsTheMarksAsTheyStandNow) {
  // A report saved with one check mark; that mark deleted and another made.
  rpg_01& first = Open();
  Tool(kCheckButton);
  Click({200, 100});
  ASSERT_TRUE(first.ExitViewer());
  window.reset();
  engine.reset();
  rpg_01& w = Open();
  ASSERT_EQ(CountKind(kCheckKind), 1);
  Tool(5);
  Click({210, 95});
  QTest::keyClick(w.p1, Qt::Key_Delete);
  Tool(kCheckButton);
  Click({400, 100});

  kextest::TempDir programs;
  const std::string log = programs / "print.log";
  kextest::WriteLoggingProgram(programs / "kexprint", log);
  ctx.folders.ProgramFolder = programs.path();
  FixedPrinterCatalog installed{{"Office Laser"}, "Office Laser"};
  w.Output().Printers = &installed;
  w.Toolbar1Button(17).Action->trigger();
  const std::string copy = ctx.CurrentReportFile + "wm2";
  EXPECT_NE(kextest::AwaitLog(log).find("[#EXPERTMODE|" + copy + "||1-2|"), std::string::npos)
      << kextest::ReadFile(log);
  const std::string printed = kextest::ReadFile(copy);
  EXPECT_NE(printed.find("Check=6000,1400,"), std::string::npos) << printed;
  EXPECT_EQ(printed.find("Check=3000,"), std::string::npos) << printed;
  EXPECT_TRUE(w.AnnotationsChanged());  // printed, not yet saved
  EXPECT_TRUE(boxes.shown.empty()) << BoxTexts().front();
}

TEST_F(CanvasWindow, TheFirstSaveThatPacksAPlainTextReportSaysSo) {
  rpg_01& w = Open();
  ASSERT_NE(IsPackFile(report), kIsPackFile);
  Tool(kCheckButton);
  Click({200, 100});
  w.RunViewerCommand("ZULCMDREFRESH");
  ASSERT_EQ(IsPackFile(report), kIsPackFile);
  EXPECT_EQ(ToCp1252(w.StatusText()), ctx.language(476) + " " + report);
  EXPECT_TRUE(boxes.shown.empty()) << BoxTexts().front();

  // Already a pack: the next save says nothing of it.
  Tool(kCheckButton);
  Click({400, 100});
  w.RunViewerCommand("ZULCMDREFRESH");
  EXPECT_EQ(CountKind(kCheckKind), 2);
  EXPECT_EQ(ToCp1252(w.StatusText()).find(ctx.language(476)), std::string::npos);
}

TEST_F(CanvasWindow, WithoutAutoSaveTheExitAsksAndCancelKeepsTheViewer) {
  rpg_01& w = Open();
  Tool(21);  // AUTOSAVE released
  ASSERT_EQ(ctx.options.AutoSave, 0);
  Tool(kCheckButton);
  Click({200, 100});
  boxes.answers = {BoxAnswer::Cancel};
  EXPECT_FALSE(w.ExitViewer());
  EXPECT_FALSE(w.ProgramEnding());
  EXPECT_TRUE(w.AnnotationsChanged());
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, ctx.language(386));
  boxes.answers = {BoxAnswer::Yes};
  EXPECT_TRUE(w.ExitViewer());
  EXPECT_EQ(IsPackFile(report), kIsPackFile);
}

TEST_F(CanvasWindow, MarksOfAListingGoBesideItNeverOverIt) {
  const std::string listing = dir / "stock.txt";
  const std::string text = "Stock list\r\nBolts   120\r\nNuts     80\r\n";
  kextest::WriteFile(listing, text);
  rpg_01& w = Open(listing);
  Tool(kCheckButton);
  Click({200, 100});
  EXPECT_TRUE(w.ExitViewer());
  EXPECT_EQ(kextest::ReadFile(listing), text);
  const std::string beside = dir / "stock.kex";
  EXPECT_EQ(IsPackFile(beside), kIsPackFile);
  ASSERT_EQ(boxes.shown.size(), 1u);  // where the marks went
  EXPECT_NE(boxes.shown[0].text.find(beside), std::string::npos);

  // The report beside it brings the mark back; a second save asks before
  // replacing it, and No keeps the viewer and its marks.
  window.reset();
  engine.reset();
  Open(beside);
  EXPECT_EQ(CountKind(kCheckKind), 1);
  window.reset();
  engine.reset();
  boxes.shown.clear();
  rpg_01& again = Open(listing);
  Tool(kCheckButton);
  Click({300, 100});
  boxes.answers = {BoxAnswer::No};
  EXPECT_FALSE(again.ExitViewer());
  EXPECT_TRUE(again.AnnotationsChanged());
  ASSERT_FALSE(boxes.shown.empty());
  EXPECT_NE(boxes.shown[0].text.find(ctx.language(165)), std::string::npos);
  EXPECT_EQ(kextest::ReadFile(listing), text);
}

TEST_F(CanvasWindow, AWriteThatFailsKeepsTheViewerOpenWithItsMarks) {
  rpg_01& w = Open();
  Tool(kCheckButton);
  Click({200, 100});
  // The work folder, where the copy with the marks is written, cannot take
  // a file any more (a read-only folder would do the same, but not for root).
  const std::string work = dir / "work";
  ASSERT_EQ(::rename(work.c_str(), (work + ".away").c_str()), 0);
  kextest::WriteFile(work, "not a folder");
  EXPECT_FALSE(w.ExitViewer());
  EXPECT_FALSE(w.ProgramEnding());
  EXPECT_TRUE(w.AnnotationsChanged());
  EXPECT_EQ(CountKind(kCheckKind), 1);
  ASSERT_FALSE(boxes.shown.empty());
  EXPECT_NE(boxes.shown.back().text.find(ctx.language(470)), std::string::npos) << boxes.shown.back().text;
  EXPECT_EQ(kextest::ReadFile(report), TwoPageReport());
  // Once the folder is back the same exit saves them.
  ::unlink(work.c_str());
  ASSERT_EQ(::rename((work + ".away").c_str(), work.c_str()), 0);
  boxes.shown.clear();
  EXPECT_TRUE(w.ExitViewer());
  EXPECT_EQ(IsPackFile(report), kIsPackFile);
}

// A report the save may not replace (a read-only file, or one another
// program puts in its place as the save ends) is left as it is, and the
// exit asks as a refused save does: Cancel goes back, Yes keeps the marks
// beside it, No goes on without them; the same exit never just comes back.
TEST_F(CanvasWindow, AReportTheSaveCannotReplaceOffersTheCopyBesideOrGoesOnWithout) {
  const std::string beside = dir / "marks with marks.kex";
  for (BoxAnswer answer : {BoxAnswer::Cancel, BoxAnswer::Yes, BoxAnswer::No}) {
    SCOPED_TRACE(static_cast<int>(answer));
    window.reset();
    engine.reset();
    ::unlink(beside.c_str());
    ::unlink(report.c_str());
    kextest::WriteFile(report, TwoPageReport());
    rpg_01& w = Open();
    ASSERT_EQ(ctx.options.AutoSave, 1);
    Tool(kCheckButton);
    Click({200, 100});
    ASSERT_EQ(::chmod(report.c_str(), 0444), 0);
    boxes.shown.clear();
    boxes.answers = {BoxAnswer::Ok, answer, BoxAnswer::Ok};
    EXPECT_EQ(w.ExitViewer(), answer != BoxAnswer::Cancel);
    EXPECT_EQ(kextest::ReadFile(report), TwoPageReport());
    ASSERT_GE(boxes.shown.size(), 2u) << BoxTexts().front();
    EXPECT_NE(boxes.shown[0].text.find("read-only"), std::string::npos) << boxes.shown[0].text;
    EXPECT_EQ(boxes.shown[1].buttons, BoxButtons::YesNoCancel);
    EXPECT_NE(boxes.shown[1].text.find(ctx.language(478)), std::string::npos) << boxes.shown[1].text;
    EXPECT_EQ(IsPackFile(beside), answer == BoxAnswer::Yes ? kIsPackFile : kNotPackFile);
    EXPECT_EQ(w.ProgramEnding(), answer != BoxAnswer::Cancel);
  }
}

// The window's exit save reads its copy back before it replaces the report.
// A report whose lines after an END_OF_FILE line no page shows keeps them; a
// last page of nothing but a header block with a mark in it has no line of
// its own for marks: the save is refused with the cause, the report stays
// byte for byte, and Yes puts the report with its marks beside it.
TEST_F(CanvasWindow, AnExitSaveIsCheckedAndARefusedOneOffersACopyBesideTheReport) {
  const std::string kept = "[HEADER]\r\nh{\\N}\r\n[DATA]\r\nrow{\\N}\r\nEND_OF_FILE\r\nafter{\\N}\r\n{Check=100,200,1}\r\n";
  kextest::WriteFile(report, kept);
  rpg_01& w = Open();
  Tool(kCheckButton);
  Click({200, 100});
  EXPECT_TRUE(w.ExitViewer());
  EXPECT_TRUE(boxes.shown.empty()) << BoxTexts().front();
  ASSERT_EQ(IsPackFile(report), kIsPackFile);
  window.reset();
  engine.reset();

  // Named in other letters than the file's: the file read is saved over.
  kextest::WriteFile(report, kept);
  rpg_01& named = Open(dir / "MARKS.KEX");
  Tool(kCheckButton);
  Click({200, 100});
  EXPECT_TRUE(named.ExitViewer());
  EXPECT_TRUE(boxes.shown.empty()) << BoxTexts().front();
  EXPECT_EQ(IsPackFile(report), kIsPackFile);
  EXPECT_FALSE(kextest::Exists(dir / "MARKS.KEX"));
  window.reset();
  engine.reset();

  // A page of nothing but the [HEADER] line of the part that follows: its
  // marks have no line of their own.
  std::string refused = "MAXY=1500\r\nSPACING=240\r\n[HEADER]\r\nHead 1{\\N}\r\n[DATA]\r\n";
  for (int i = 1; i <= 6; ++i) refused += "Row " + std::to_string(i) + "{\\N}\r\n";
  refused += "[HEADER]\r\nNext head{\\N}\r\n[DATA]\r\nRow 7{\\N}\r\n";
  kextest::WriteFile(report, refused);
  rpg_01& second = Open();
  second.GoToNextPage();
  Tool(kCheckButton);
  Click({200, 100});
  boxes.shown.clear();
  boxes.answers = {BoxAnswer::Cancel};
  EXPECT_FALSE(second.ExitViewer());
  EXPECT_TRUE(second.AnnotationsChanged());
  EXPECT_EQ(kextest::ReadFile(report), refused);
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_NE(boxes.shown[0].text.find(ctx.language(477)), std::string::npos) << boxes.shown[0].text;
  EXPECT_NE(boxes.shown[0].text.find("shows nothing but the heading"), std::string::npos) << boxes.shown[0].text;

  boxes.shown.clear();
  boxes.answers = {BoxAnswer::Yes, BoxAnswer::Ok};
  EXPECT_TRUE(second.ExitViewer());
  EXPECT_EQ(kextest::ReadFile(report), refused);
  EXPECT_EQ(IsPackFile(dir / "marks with marks.kex"), kIsPackFile);
}

// Reports are written again by other programs while one is shown, over
// the file or as a new file renamed over it: a viewer left open never puts
// the report it read back over the one written since, at exit or at
// reload. It says why; Cancel goes back to the marks, Yes keeps them in a
// copy beside the report, No goes on without them.
TEST_F(CanvasWindow, AReportAnotherProgramWroteSinceItWasOpenedIsLeftAsItIs) {
  const struct {
    const char* name;
    int how;  // 1 written over, 2 renamed over it, 3 written over with as many bytes
  } cases[] = {{"written over", 1}, {"renamed over it", 2}, {"written over with as many bytes", 3}};
  const std::string beside = dir / "marks with marks.kex";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    window.reset();
    engine.reset();
    boxes.shown.clear();
    ::unlink(beside.c_str());
    kextest::WriteFile(report, TwoPageReport());
    rpg_01& w = Open();
    Tool(kCheckButton);
    Click({200, 100});
    std::string theirs = TwoPageReport() + "{S=9}{300}Written again{\\N}\r\n";
    if (c.how == 3) theirs = TwoPageReport().replace(TwoPageReport().find("Line 1 "), 7, "LINE 1 ");
    if (c.how == 2) {
      kextest::WriteFile(report + ".new", theirs);
      ASSERT_EQ(::rename((report + ".new").c_str(), report.c_str()), 0);
    } else {
      kextest::WriteFile(report, theirs);
    }
    boxes.answers = {BoxAnswer::Cancel};
    EXPECT_FALSE(w.ExitViewer());
    EXPECT_TRUE(w.AnnotationsChanged());
    EXPECT_EQ(kextest::ReadFile(report), theirs);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_NE(boxes.shown[0].text.find(report + " was changed by another program after it was opened here"),
              std::string::npos)
        << boxes.shown[0].text;
    EXPECT_EQ(boxes.shown[0].buttons, BoxButtons::YesNoCancel);

    boxes.shown.clear();
    boxes.answers = {BoxAnswer::Yes, BoxAnswer::Ok};
    EXPECT_TRUE(w.ExitViewer());
    EXPECT_EQ(kextest::ReadFile(report), theirs);
    EXPECT_EQ(IsPackFile(beside), kIsPackFile);
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_NE(boxes.shown[1].text.find(beside), std::string::npos);
  }

  // At reload No shows the report written since, without the marks; a
  // Save As onto it is refused as ever.
  window.reset();
  engine.reset();
  boxes.shown.clear();
  kextest::WriteFile(report, TwoPageReport());
  rpg_01& w = Open();
  Tool(kCheckButton);
  Click({200, 100});
  const std::string theirs = TwoPageReport(9000);
  kextest::WriteFile(report + ".new", theirs);
  ASSERT_EQ(::rename((report + ".new").c_str(), report.c_str()), 0);
  kextest::OnNextModal<QFileDialog>([this](QFileDialog* d) {
    d->selectFile(PathToQt(report));
    static_cast<QDialog*>(d)->accept();
  });
  w.MenuEntry("menu_savereportas")->trigger();
  EXPECT_EQ(kextest::ReadFile(report), theirs);
  boxes.shown.clear();
  boxes.answers = {BoxAnswer::No};
  w.RunViewerCommand("ZULCMDREFRESH");
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_NE(boxes.shown[0].text.find("was changed by another program"), std::string::npos) << boxes.shown[0].text;
  EXPECT_EQ(kextest::ReadFile(report), theirs);
  EXPECT_EQ(CountKind(kCheckKind), 0);
  EXPECT_FALSE(w.AnnotationsChanged());
  EXPECT_EQ(engine->Session()->Interp.Layout.PageLength, 9000);

  // Marks made on the report read now are saved over it, also when a
  // program has put it back byte for byte as another file.
  Tool(kCheckButton);
  Click({200, 100});
  ASSERT_EQ(::link(report.c_str(), (dir / "held").c_str()), 0);
  kextest::WriteFile(report + ".new", theirs);
  ASSERT_EQ(::rename((report + ".new").c_str(), report.c_str()), 0);
  boxes.shown.clear();
  EXPECT_TRUE(w.ExitViewer());
  EXPECT_TRUE(boxes.shown.empty()) << BoxTexts().front();
  EXPECT_EQ(IsPackFile(report), kIsPackFile);
}

// A note keeps every letter typed. Greek and Cyrillic typed into the notes
// of a window whose notes are Western are kept in a character set that
// holds them and come back from the saved report as typed; letters no
// character set holds beside the note's others are refused as they are
// typed, said in a box, and the note keeps what it had.
TEST_F(CanvasWindow, NotesKeepEveryLetterTypedThroughTheSave) {
  rpg_01& w = Open();
  ASSERT_EQ(Canvas().ActiveCharset, 0);
  const QString yellow = QString::fromUtf8("Note άβγ"), text = QString::fromUtf8("TN да");
  Tool(kYellowNoteButton);
  Click({300, 150});
  TypeInto(w.commentbox(1)->textocommentbox, yellow);
  TypeInto(w.commentbox(1)->textocommentbox, QString::fromUtf8("é"));
  EXPECT_EQ(w.commentbox(1)->textocommentbox->toPlainText(), yellow);
  Tool(kTextNoteButton);
  Click({60, 250});
  TypeInto(w.TextNote(1), text);
  QKeyEvent emoji(QEvent::KeyPress, 0, Qt::NoModifier, QString::fromUtf8("😀"));
  QApplication::sendEvent(w.TextNote(1), &emoji);
  EXPECT_EQ(w.TextNote(1)->text(), text);
  w.p1->setFocus();
  QApplication::processEvents();
  ASSERT_EQ(boxes.shown.size(), 2u);
  EXPECT_NE(boxes.shown[0].text.find(ctx.language(480) + " \"é\""), std::string::npos) << boxes.shown[0].text;
  EXPECT_NE(boxes.shown[1].text.find("\"😀\""), std::string::npos) << boxes.shown[1].text;

  boxes.shown.clear();
  EXPECT_TRUE(w.ExitViewer());
  EXPECT_TRUE(boxes.shown.empty()) << BoxTexts().front();
  window.reset();
  engine.reset();
  rpg_01& again = Open();
  EXPECT_EQ(again.commentbox(1)->textocommentbox->toPlainText(), yellow);
  // Read back, a text note takes the box of its place among the page's marks.
  QString shown;
  for (int n = 1; n <= 3; ++n)
    if (again.TextNote(n) && again.TextNote(n)->isVisible()) shown = again.TextNote(n)->text();
  EXPECT_EQ(shown, text);
}

// A save the report cannot hold says why in words about the pages and
// what the user can do. With AutoSave on, No goes on without the marks at
// exit, at reload and at a close of the window; Cancel goes back.
TEST_F(CanvasWindow, ARefusedSaveSaysWhyInPlainWordsAndNoGoesOnWithoutTheMarks) {
  // Three rows fill page 1 exactly: the next group's heading is page 2.
  const std::string groups =
      "MAXY=720\r\nSPACING=240\r\n[HEADER]\r\n{S=9}{300}Region North{\\N}\r\n[DATA]\r\n{S=9}{300}Anna{\\N}\r\n"
      "{S=9}{300}Ben{\\N}\r\n{S=9}{300}Cleo{\\N}\r\n[HEADER]\r\n{S=9}{300}Region South{\\N}\r\n[DATA]\r\n"
      "{S=9}{300}Dora{\\N}\r\n";
  kextest::WriteFile(report, groups);
  rpg_01& w = Open();
  ASSERT_EQ(ctx.options.AutoSave, 1);
  auto markPage2 = [&] {
    w.GoToNextPage();
    Tool(kCheckButton);
    Click({200, 100});
    ASSERT_TRUE(w.AnnotationsChanged());
    boxes.shown.clear();
  };
  markPage2();
  boxes.answers = {BoxAnswer::Cancel};
  EXPECT_FALSE(w.ExitViewer());
  ASSERT_EQ(boxes.shown.size(), 1u);
  const std::string& told = boxes.shown[0].text;
  EXPECT_NE(told.find("Page 2 shows nothing but the heading \"Region South\""), std::string::npos) << told;
  EXPECT_NE(told.find("Move the mark to page 3"), std::string::npos) << told;
  EXPECT_EQ(told.find(" @"), std::string::npos) << told;
  EXPECT_NE(told.find(ctx.language(478)), std::string::npos) << told;
  EXPECT_EQ(boxes.shown[0].buttons, BoxButtons::YesNoCancel);
  EXPECT_TRUE(w.AnnotationsChanged());

  // Reload: No reloads the report as it was, without the mark.
  boxes.shown.clear();
  boxes.answers = {BoxAnswer::No};
  w.RunViewerCommand("ZULCMDREFRESH");
  EXPECT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(CountKind(kCheckKind), 0);
  EXPECT_FALSE(w.AnnotationsChanged());
  EXPECT_EQ(kextest::ReadFile(report), groups);

  // The window's close button: Cancel keeps it, No closes it.
  markPage2();
  boxes.answers = {BoxAnswer::Cancel};
  EXPECT_FALSE(w.close());
  EXPECT_TRUE(w.isVisible());
  boxes.shown.clear();
  boxes.answers = {BoxAnswer::No};
  EXPECT_TRUE(w.close());
  EXPECT_TRUE(w.ProgramEnding());
  EXPECT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(kextest::ReadFile(report), groups);
}

TEST_F(CanvasWindow, ColourChooserSetsTheMarkerColourAndItsPointer) {
  rpg_01& w = Open();
  int framed = -1;
  QTimer::singleShot(0, [&framed] {
    auto* dialog = qobject_cast<changecolors*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    framed = dialog->FramedSwatch();
    dialog->ChooseSwatch(4);
  });
  Tool(kMarkerColourButton);
  EXPECT_EQ(framed, 1);
  EXPECT_EQ(Canvas().Table.MarkerColour, PaletteColour(4));
  EXPECT_EQ(Canvas().MarkerCursorFile, ProgramFile(KEX_PROGRAM_DIR, "marker04.ico"));
  EXPECT_EQ(w.p1->cursor().shape(), Qt::BitmapCursor);
  EXPECT_EQ(w.p1->cursor().hotSpot(), QPoint(2, 29));
  EXPECT_EQ(ctx.flags.ActivateGuard, 0);

  Tool(kMarkerButton);
  Stroke({50, 300}, {150, 300});
  EXPECT_EQ(PixelAt(w.p1->Image(), 100, 300), PaletteColour(4));
}

TEST_F(CanvasWindow, NoteColourFromTheNoteMenuBecomesTheDefault) {
  rpg_01& w = Open();
  Tool(kYellowNoteButton);
  Click({300, 150});
  QTimer::singleShot(0, [] {
    auto* dialog = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    dialog->setCurrentColor(QColor(10, 20, 30));
    dialog->accept();
  });
  w.backgroundcolor_Click();
  EXPECT_EQ(Used()[0].BackColour, std::to_string(10 + 256 * 20 + 65536 * 30));
  EXPECT_EQ(ctx.files.notes.BackgroundColour, Used()[0].BackColour);
  EXPECT_EQ(w.commentbox(1)->textocommentbox->palette().color(QPalette::Base), QColor(10, 20, 30));
  // Cancelled, the colour it opened with is kept.
  QTimer::singleShot(0, [] { QApplication::activeModalWidget()->close(); });
  w.backgroundcolor_Click();
  EXPECT_EQ(Used()[0].BackColour, std::to_string(10 + 256 * 20 + 65536 * 30));
}

TEST_F(CanvasWindow, TheHandDragsALongPageAndTheNotesGoWithIt) {
  kextest::WriteFile(report, TwoPageReport(30000));
  rpg_01& w = Open();
  Tool(kYellowNoteButton);
  Click({300, 150});
  Tool(5);
  const QPoint before = w.p1->pos();
  Send(QEvent::MouseButtonPress, {300, 400}, Qt::LeftButton, Qt::LeftButton);
  Send(QEvent::MouseMove, {300, 400}, Qt::NoButton, Qt::LeftButton);
  Send(QEvent::MouseMove, {300, 300}, Qt::NoButton, Qt::LeftButton);
  EXPECT_EQ(w.p1->y(), before.y() - 100);
  EXPECT_EQ(ctx.flags.PanInProgress, 1);
  EXPECT_EQ(w.commentbox(1)->pos(), w.p1->pos() + QPoint(300, 150));
  EXPECT_GT(w.VScroll1->value(), 0);
  Send(QEvent::MouseButtonRelease, {300, 300}, Qt::LeftButton, Qt::NoButton);
  Send(QEvent::MouseMove, {300, 300}, Qt::NoButton, Qt::NoButton);
  EXPECT_EQ(ctx.flags.PanInProgress, 0);
  EXPECT_EQ(w.p1->y(), before.y() - 100);
  // The note stays where it was put on the page.
  EXPECT_EQ(Used()[0].Y, 2250);
}

TEST_F(CanvasWindow, AYellowNoteStaysWholeOnThePage) {
  rpg_01& w = Open();
  // Placed by the bottom-right corner of the 600 x 400 pixel page, and
  // dragged by its strip far beyond the right edge.
  Tool(kYellowNoteButton);
  Click({595, 395});
  auto onPage = [&](const char* when) {
    SCOPED_TRACE(when);
    const AnnotationEntry note = Used().at(0);
    EXPECT_GE(note.X, 0);
    EXPECT_LE(note.X + note.Width, 9000);
    EXPECT_LE(note.Y + note.Height, 6000);
    EXPECT_TRUE(w.p1->geometry().contains(w.commentbox(1)->geometry()));
  };
  onPage("placed");
  QWidget* strip = w.commentbox(1)->labelcommentbox;
  auto drag = [&](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QMouseEvent e(type, QPointF(at), strip->mapToGlobal(QPointF(at)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(strip, &e);
  };
  drag(QEvent::MouseButtonPress, {5, 3}, Qt::LeftButton, Qt::LeftButton);
  drag(QEvent::MouseMove, {-200, 3}, Qt::NoButton, Qt::LeftButton);
  drag(QEvent::MouseMove, {400, 300}, Qt::NoButton, Qt::LeftButton);
  drag(QEvent::MouseButtonRelease, {400, 300}, Qt::LeftButton, Qt::NoButton);
  onPage("dragged");
}

TEST_F(CanvasWindow, MarksHiddenAndShownFixLinesAndTheDoubleClick) {
  rpg_01& w = Open();
  Tool(kCheckButton);
  Click({200, 100});
  Tool(kYellowNoteButton);
  Click({300, 150});
  w.p1->setFocus();

  // Hidden: nothing of the marks shows, the hand is back, the mark tools are off.
  QAction* see = w.Toolbar5Button(13).Action;
  see->trigger();
  EXPECT_FALSE(RegionHolds(w.p1->Image(), QRect(201, 94, 15, 15), PaletteColour(3)));
  EXPECT_FALSE(w.commentbox(1)->isVisible());
  EXPECT_EQ(Canvas().Table.CurrentTool, kHandTool);
  EXPECT_FALSE(w.Toolbar5Button(kCheckButton).Action->isEnabled());
  EXPECT_FALSE(w.Toolbar5Button(kTextNoteButton).Action->isEnabled());
  see->trigger();
  EXPECT_TRUE(RegionHolds(w.p1->Image(), QRect(201, 94, 15, 15), PaletteColour(3)));
  EXPECT_TRUE(w.commentbox(1)->isVisible());
  EXPECT_TRUE(w.Toolbar5Button(kTextNoteButton).Action->isEnabled());

  // Rows frozen with the fix line: it follows the pointer, a click puts it.
  w.Toolbar5Button(2).Action->trigger();
  EXPECT_TRUE(w.linefixhor->isVisible());
  Send(QEvent::MouseMove, {100, 40}, Qt::NoButton, Qt::NoButton);
  EXPECT_EQ(w.linefixhor->y(), 40);
  Click({100, 40});
  EXPECT_FALSE(w.linefixhor->isVisible());
  EXPECT_DOUBLE_EQ(w.FrozenRows, 600);
  EXPECT_TRUE(w.phor->isVisible());

  // A double click turns the page.
  Send(QEvent::MouseButtonDblClick, {100, 300}, Qt::LeftButton, Qt::LeftButton);
  EXPECT_EQ(engine->CurrentPage(), 2);
}

TEST_F(CanvasWindow, ARightClickOpensTheMarkMenuOverAMarkAndThePageMenuElsewhere) {
  rpg_01& w = Open();
  Tool(kCheckButton);
  Click({200, 100});
  Tool(5);
  auto rightClick = [&](QPoint at, std::function<void()> inMenu) {
    QTimer::singleShot(0, inMenu);
    Send(QEvent::MouseButtonPress, at, Qt::RightButton, Qt::RightButton);
    Send(QEvent::MouseButtonRelease, at, Qt::RightButton, Qt::NoButton);
  };
  QWidget* shown = nullptr;
  rightClick({400, 300}, [&] {
    shown = QApplication::activePopupWidget();
    if (shown) shown->close();
  });
  EXPECT_EQ(shown, w.contextmenu3);
  EXPECT_TRUE(w.MenuEntry("use_hand")->isChecked());
  rightClick({210, 95}, [&] {
    shown = QApplication::activePopupWidget();
    w.MenuEntry("hidemarks")->trigger();
    if (shown) shown->close();
  });
  EXPECT_EQ(shown, w.contextmenu);
  EXPECT_EQ(Canvas().Table.AnnotationsVisible, 0);
  EXPECT_FALSE(w.Toolbar5Button(13).Action->isChecked());
  EXPECT_FALSE(RegionHolds(w.p1->Image(), QRect(201, 94, 15, 15), PaletteColour(3)));
  EXPECT_EQ(CountKind(kCheckKind), 1);  // hidden, not deleted
}

TEST_F(CanvasWindow, AColumnHandleDraggedMovesItsColumn) {
  kextest::WriteFile(report, "$COL=3000\r\n$NEXT=6000\r\n" + TwoPageReport());
  ctx.options.DesignMode = 1;
  rpg_01& w = Open();
  w.Toolbar5Button(25).Action->trigger();  // column guides
  DotWidget* handle = w.ColumnHandle(1);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(handle->x(), 200);
  auto send = [&](QEvent::Type type, int x, Qt::MouseButtons buttons, Qt::KeyboardModifiers keys) {
    QMouseEvent e(type, QPointF(x, 10), handle->mapToGlobal(QPointF(x, 10)), Qt::LeftButton, buttons, keys);
    QApplication::sendEvent(handle, &e);
  };
  send(QEvent::MouseButtonPress, 0, Qt::LeftButton, Qt::NoModifier);
  send(QEvent::MouseMove, 0, Qt::LeftButton, Qt::NoModifier);
  send(QEvent::MouseMove, 40, Qt::LeftButton, Qt::NoModifier);
  EXPECT_TRUE(w.columna->isVisible());
  EXPECT_EQ(w.columna->x(), 240);
  // With Shift every column from the old place on moves by as much.
  send(QEvent::MouseButtonRelease, 40, Qt::NoButton, Qt::ShiftModifier);
  QApplication::processEvents();
  EXPECT_EQ(engine->ColumnValue("$COL"), "3600");
  EXPECT_EQ(engine->ColumnValue("$NEXT"), "6600");
  EXPECT_FALSE(w.columna->isVisible());
  ASSERT_NE(w.ColumnHandle(1), nullptr);
  EXPECT_EQ(w.ColumnHandle(1)->x(), 240);
}

TEST_F(CanvasWindow, TheEditButtonOpensTheReportInTheEditorAndReloadsOnYes) {
  const std::string log = dir / "editor.log";
  const std::string editor = dir / "my editor";
  kextest::WriteLoggingProgram(editor, log);
  ctx.files.settings.DefaultEditor = "\"" + editor + "\" --new";
  report = dir / "my report.kex";
  kextest::WriteFile(report, TwoPageReport());
  rpg_01& w = Open();
  boxes.answers = {BoxAnswer::Yes};
  w.Toolbar5Button(24).Action->trigger();
  EXPECT_EQ(kextest::AwaitLog(log), "argc=2\n[--new]\n[" + report + "]\n");
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, ctx.language(195));
  EXPECT_EQ(ctx.flags.ReportReopened, 1);
}

TEST_F(CanvasWindow, TheEditEntryChosenDecidesTheEditorWhateverThePathsHold) {
  // Every path holds the report editor's name.
  const std::string folder = dir / "kexedit files";
  ::mkdir(folder.c_str(), 0700);
  kextest::WriteFile(folder + "/t.ktt", "REPORT_TITLE=T\r\n[HEADER]\r\n[DATA]\r\n[S:@V]\r\none @V{\\N}\r\n");
  kextest::WriteFile(folder + "/d.ktp", "TEMPLATE=" + folder + "/t.ktt\r\n|S|x|\r\n");
  kextest::TempDir programs;
  const std::string editorLog = programs / "editor.log", reportEditorLog = programs / "kexedit.log";
  kextest::WriteLoggingProgram(programs / "editor", editorLog);
  kextest::WriteLoggingProgram(programs / "kexedit", reportEditorLog);
  ctx.files.settings.DefaultEditor = "\"" + (programs / "editor") + "\"";
  rpg_01& w = Open(folder + "/d.ktp");
  ctx.folders.ProgramFolder = programs.path();
  const ToolbarSlot& edit = w.Toolbar5Button(24);
  const std::string templateFile = folder + "/t.ktt";
  // The button, then entries 1 to 3; each start is awaited before the next.
  const struct {
    QAction* action;
    const std::string& log;
    int starts;
  } steps[] = {{edit.Action, editorLog, 1},
               {edit.Entry(1), editorLog, 2},
               {edit.Entry(2), editorLog, 3},
               {edit.Entry(3), reportEditorLog, 1}};
  for (const auto& step : steps) {
    boxes.answers = {BoxAnswer::No};  // not loaded again
    step.action->trigger();
    kextest::AwaitLog(step.log, step.starts);
  }
  const std::string opened = "argc=1\n[" + templateFile + "]\n";
  EXPECT_EQ(kextest::ReadFile(editorLog), opened + "argc=1\n[" + folder + "/d.ktp]\n" + opened);
  EXPECT_EQ(kextest::ReadFile(reportEditorLog), opened);
}

TEST(MarksDestination, ConvertedInputsAreWrittenBesideWebAddressesNowhere) {
  kextest::TempDir dir;
  const std::string pack = dir / "packed.ktp";
  kextest::WriteFile(pack, std::string(reinterpret_cast<const char*>(kPackSignature), 5) + "rest of a pack");
  const struct {
    std::string address;
    MarksPlace place;
    std::string path;
  } cases[] = {
      {"/r/sales.kex", MarksPlace::InPlace, "/r/sales.kex"},
      {"/r/list.TXT", MarksPlace::Beside, "/r/list.kex"},
      {"/r/list.lst", MarksPlace::Beside, "/r/list.kex"},
      {"/r/out.prn", MarksPlace::Beside, "/r/out.kex"},
      {"/r/out.PR", MarksPlace::Beside, "/r/out.kex"},
      {"/r/values.kdn", MarksPlace::Beside, "/r/values.kex"},
      {"/r/data.KTP", MarksPlace::Beside, "/r/data.kex"},
      {"/r/a.b/data.kp", MarksPlace::Beside, "/r/a.b/data.kex"},
      {"https://example.org/r.kex", MarksPlace::Refused, ""},
      {"", MarksPlace::Refused, ""},
  };
  for (const auto& c : cases) {
    const MarksDestination d = MarksDestinationFor(c.address);
    EXPECT_EQ(d.Place, c.place) << c.address;
    EXPECT_EQ(d.Path, c.path) << c.address;
  }
  // A data file that is really a packed report is the report itself.
  ASSERT_EQ(IsPackFile(pack), kIsPackFile);
  EXPECT_EQ(MarksDestinationFor(pack).Place, MarksPlace::InPlace);
}
