// The page canvas in the main window, over the real report engine: marks and
// notes made with the mouse and the keyboard on the page picture, drawn on
// the page, undone and redone, and saved into the report when the viewer
// reloads or ends.
#include <pthread.h>

#include <atomic>
#include <map>
#include <optional>
#include <random>
#include <thread>

#include <QClipboard>
#include <QComboBox>
#include <QExposeEvent>
#include <QScreen>
#include <QWindow>

#include "CanvasWindowFixture.h"
#include "viewer/Zoom.h"

using namespace kex;
using namespace kextest;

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
  Click({207, 102});  // on the tick the mark paints
  ASSERT_NE(w.dotmarker(1), nullptr);
  EXPECT_TRUE(w.dotmarker(1)->isVisible());
  QTest::keyClick(w.p1, Qt::Key_Delete);
  EXPECT_EQ(CountKind(kCheckKind), 1);
  EXPECT_FALSE(w.dotmarker(1)->isVisible());
  EXPECT_FALSE(RegionHolds(w.p1->Image(), QRect(201, 94, 15, 15), PaletteColour(3)));
  undo->trigger();
  EXPECT_EQ(CountKind(kCheckKind), 2);
}

// Undo pressed while a note still has the focus takes back what was typed,
// then the note, then the mark before it; redo brings each back as it was.
TEST_F(CanvasWindow, UndoAndRedoTakeBackANoteStillBeingTypedStepByStep) {
  struct Note {
    int tool;
    std::string kind;
    std::function<QWidget*(rpg_01&)> control;
  } notes[] = {
      {kYellowNoteButton, std::string(kYellowNoteKind), [](rpg_01& w) { return w.commentbox(1)->textocommentbox; }},
      {kTextNoteButton, std::string(kTextNoteKind), [](rpg_01& w) { return w.TextNote(1); }},
  };
  for (const Note& note : notes) {
    SCOPED_TRACE(note.kind);
    kextest::WriteFile(report, TwoPageReport());
    rpg_01& w = Open();
    Tool(kCheckButton);
    Click({200, 100});
    Tool(note.tool);
    Click({300, 150});
    QTest::keyClicks(note.control(w), "undo note");
    ASSERT_EQ(QApplication::focusWidget(), note.control(w));
    using Marks = std::vector<std::pair<std::string, std::string>>;
    auto marks = [&] {
      Marks m;
      for (const AnnotationEntry& e : Used()) m.push_back({e.Kind, e.Kind == kCheckKind ? "" : e.Text});
      return m;
    };
    const std::string check(kCheckKind);
    const Marks steps[] = {{}, {{check, ""}}, {{check, ""}, {note.kind, ""}}, {{check, ""}, {note.kind, "undo note"}}};
    QAction* undo = w.Toolbar5Button(kUndoButton).Action;
    QAction* redo = w.Toolbar5Button(kRedoButton).Action;
    for (int i = 2; i >= 0; --i) {
      undo->trigger();
      EXPECT_EQ(marks(), steps[i]) << "undo to " << i;
    }
    EXPECT_FALSE(undo->isEnabled());
    for (int i = 1; i <= 3; ++i) {
      ASSERT_TRUE(redo->isEnabled()) << i;
      redo->trigger();
      EXPECT_EQ(marks(), steps[i]) << "redo to " << i;
    }
    EXPECT_FALSE(redo->isEnabled());
    // The note shows what it holds again.
    QWidget* control = note.control(w);
    const QString shown = note.tool == kYellowNoteButton ? w.commentbox(1)->textocommentbox->toPlainText()
                                                         : w.TextNote(1)->text();
    EXPECT_TRUE(control->isVisible());
    EXPECT_EQ(shown, "undo note");
    window.reset();
    engine.reset();
  }
}

// A letter no character set holds with the note's others is refused and
// leaves the note as it was, its width too: nothing is left for undo but
// the letters kept, whether typed or pasted, into either kind of note.
TEST_F(CanvasWindow, ALetterANoteRefusesLeavesNoStepToUndo) {
  const struct {
    int tool;
    bool pasted;
  } cases[] = {{kTextNoteButton, false}, {kTextNoteButton, true}, {kYellowNoteButton, false}, {kYellowNoteButton, true}};
  for (const auto& c : cases) {
    const bool yellow = c.tool == kYellowNoteButton;
    SCOPED_TRACE(std::string(yellow ? "yellow note" : "text note") + (c.pasted ? ", pasted" : ", typed"));
    window.reset();
    engine.reset();
    rpg_01& w = Open();
    Tool(c.tool);
    Click({300, 150});
    QWidget* note = yellow ? static_cast<QWidget*>(w.commentbox(1)->textocommentbox) : w.TextNote(1);
    const std::vector<AnnotationEntry> placed = Used();
    TypeInto(note, "ab");
    w.p1->setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
    const std::vector<AnnotationEntry> typed = Used();
    boxes.shown.clear();
    note->setFocus(Qt::MouseFocusReason);
    const QString emoji = QString::fromUtf8("\U0001F600");
    if (c.pasted) QGuiApplication::clipboard()->setText(emoji);
    // One key, as the keyboard sends a letter beyond the first plane.
    QKeyEvent press(QEvent::KeyPress, c.pasted ? Qt::Key_V : 0, c.pasted ? Qt::ControlModifier : Qt::NoModifier,
                    c.pasted ? QString(QChar(0x16)) : emoji);
    QApplication::sendEvent(note, &press);
    w.p1->setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
    EXPECT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(Used(), typed);
    w.Toolbar5Button(kUndoButton).Action->trigger();
    EXPECT_EQ(Used(), placed);
  }
}

// One page with a yellow note saved on it.
const char* const kOnePageWithNote =
    "PAGELENGTH=4400\r\nPAGEWIDTH=10500\r\n[HEADER]\r\n{S=10}{100}Totals by region{\\N}\r\n[DATA]\r\n"
    "{S=9}{100}North 120{\\N}\r\n{S=9}{100}South 80{\\N}\r\n{S=9}{100}East 45{\\N}\r\n"
    "{S=9}{100}West 60{\\N}\r\n{S=9}{100}All 305{\\N}\r\n{YNoteColor=0,0,0,255,255,128}"
    "{YnoteText=check the totals}{YNote=1700,600,2400,900,MS Sans Serif,8,1,0}\r\n";
constexpr int32_t kNoteYellow = 0x80FFFF;  // 255,255,128 as a colour number

// Several notes of both kinds on page 1, at its edges and in other fonts,
// a second page after them.
const char* const kFirstPageOfNotes =
    "PAGELENGTH=3000\r\nPAGEWIDTH=9000\r\nSPACING=240\r\n[HEADER]\r\n{S=10}Head @@pag{\\N}\r\n[DATA]\r\n"
    "{YNoteColor=0,0,0,200,255,160}{YnoteText=top left}{YnoteText= second line}"
    "{YNote=0,0,2655,1215,Arial,12,1,1}\r\n"
    "{S=9}{100}North 120{\\N}\r\n{TNoteColor=0,0,0,224,224,180}{TnoteText=beside the row}"
    "{TNote=5200,400,Tahoma,8,1,0}\r\n{S=9}{100}South 80{\\N}\r\n"
    "{YnoteText=}{YNote=7000,1800,2655,1215,Courier New,7,0,0}\r\n"
    "{TnoteText=%20edge%7B%7D}{TNote=0,2100,Tahoma,9,0,1,0,1}\r\n"
    "{S=9}{100}East 45{\\N}\r\n{\\NP}\r\n{S=9}{100}West 60{\\N}\r\n";

// What the window shows of its first page: the picture and each note over it.
struct FirstPage {
  QImage page;
  std::vector<std::tuple<bool, QRect, QString>> notes;
  bool operator==(const FirstPage& o) const { return page == o.page && notes == o.notes; }
};

// A report's first page with a yellow note comes up the same whatever the
// window system does while the report loads (sizes, states, hiding, paint
// requests, at any of the load's turns and in any order) and however short
// of processor time the load is.
TEST_F(CanvasWindow, TheFirstPageShowsItsNotesWhateverTheLoadMeets) {
  using Disturb = std::function<void(rpg_01&)>;
  const Disturb disturbances[] = {
      [](rpg_01& w) { w.resize(1500, 950); },  // as large as the screen lets it be
      [](rpg_01& w) { w.resize(700, 500); },
      [](rpg_01& w) { w.showMaximized(); },
      [](rpg_01& w) { w.showNormal(); },
      [](rpg_01& w) { w.hide(); },
      [](rpg_01& w) { w.show(); },
      [](rpg_01& w) { w.DrawCurrentPage(); },
      [](rpg_01& w) { w.repaint(); },
  };
  // Opens the report in a new window that the disturbances meet at the
  // load's turns `at` (one a turn of the event loop), the processor shared
  // with `busy` spinning threads when starved.
  auto open = [&](const std::vector<std::pair<int, int>>& at, bool starved) {
    window.reset();
    engine.reset();
    engine = std::make_unique<DocumentEngine>(ctx, boxes, busy, clock);
    window = std::make_unique<rpg_01>(ctx, *engine, boxes, busy);
    window->resize(1000, 700);
    window->show();
    int turn = 0;
    std::function<void()> next = [&] {
      for (const auto& [when, which] : at)
        if (when == turn) disturbances[which](*window);
      if (++turn <= 40) QTimer::singleShot(0, next);
    };
    QTimer::singleShot(0, next);
    std::atomic<bool> spin{starved};
    std::vector<std::thread> spinners;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(0, &one);
    cpu_set_t all;
    pthread_getaffinity_np(pthread_self(), sizeof all, &all);
    if (starved) {
      pthread_setaffinity_np(pthread_self(), sizeof one, &one);
      for (int i = 0; i < 3; ++i)
        spinners.emplace_back([&spin, one] {
          pthread_setaffinity_np(pthread_self(), sizeof one, &one);
          while (spin) {
          }
        });
    }
    window->LoadReport(report);
    spin = false;
    for (std::thread& t : spinners) t.join();
    pthread_setaffinity_np(pthread_self(), sizeof all, &all);
    while (turn <= 40) QApplication::processEvents();
    window->showNormal();
    window->show();
    window->resize(1000, 700);
    QApplication::processEvents();
    FirstPage shown{window->p1->Image(), {}};
    for (int k = 1; k <= kMaxYellowNotesOnPage; ++k)
      if (YellowNoteFrame* f = window->commentbox(k))
        shown.notes.push_back({f->isVisibleTo(window.get()), QRect(f->pos() - window->p1->pos(), f->size()),
                               f->textocommentbox->toPlainText()});
    for (int k = 1; k <= kMaxTextNotesOnPage; ++k)
      if (TextNoteBox* t = window->TextNote(k))
        shown.notes.push_back({t->isVisibleTo(window.get()), QRect(t->pos() - window->p1->pos(), t->size()), t->text()});
    return shown;
  };
  auto visible = [](const FirstPage& page) {
    std::vector<QString> texts;
    for (const auto& [shown, where, text] : page.notes)
      if (shown) texts.push_back(text);
    std::sort(texts.begin(), texts.end());
    return texts;
  };
  const std::pair<const char*, std::vector<QString>> reports[] = {
      {kOnePageWithNote, {"check the totals"}},
      {kFirstPageOfNotes, {"", " edge{}", "beside the row", "top left\n second line"}},
  };
  std::vector<FirstPage> quiet;
  for (const auto& [text, notes] : reports) {
    kextest::WriteFile(report, text);
    quiet.push_back(open({}, false));
    ASSERT_EQ(visible(quiet.back()), notes);
  }
  std::mt19937 rng(7);
  for (int round = 0; round < 12; ++round) {
    const size_t r = static_cast<size_t>(round) % std::size(reports);
    kextest::WriteFile(report, reports[r].first);
    std::vector<std::pair<int, int>> at;
    for (int n = 0; n < 4; ++n)
      at.push_back({static_cast<int>(rng() % 12), static_cast<int>(rng() % std::size(disturbances))});
    const bool starved = round % 3 == 2;
    std::string said = "report " + std::to_string(r) + (starved ? " starved:" : ":");
    for (const auto& [when, which] : at) said += " " + std::to_string(which) + "@" + std::to_string(when);
    EXPECT_TRUE(open(at, starved) == quiet[r]) << said;
  }
}

// Holds back the window system's exposure of a window until Release: a
// window manager that maps the window only after the report has loaded.
struct LateExposure : QObject {
  explicit LateExposure(QWindow* window) : window_(window) { qApp->installEventFilter(this); }
  ~LateExposure() override { qApp->removeEventFilter(this); }
  void Release() {
    qApp->removeEventFilter(this);
    if (!held_) return;
    held_ = false;
    QExposeEvent expose(QRegion(QRect(QPoint(), window_->size())));
    QCoreApplication::sendEvent(window_, &expose);
  }
  bool eventFilter(QObject* target, QEvent* event) override {
    if (target != window_ || event->type() != QEvent::Expose) return false;
    held_ = true;
    return true;
  }

 private:
  QWindow* window_;
  bool held_ = false;
};

// The page as it reached the screen, the notes over it included, whenever
// the window system shows the window and whatever the user does next.
TEST_F(CanvasWindow, TheFirstPageReachesTheScreenWithItsNoteHoweverLateTheWindowIsShown) {
  kextest::WriteFile(report, kOnePageWithNote);
  using Act = std::function<void()>;
  const std::pair<const char*, Act> next[] = {
      {"nothing", [] {}},
      {"the pointer crosses the page", [this] { Send(QEvent::MouseMove, {400, 200}, Qt::NoButton, Qt::NoButton); }},
      {"the keys go to the address and back to the page",
       [this] {
         window->comboaddress->setFocus();
         window->p1->setFocus();
       }},
  };
  constexpr int kBeforeTheLoad = -1, kAfterTheLoad = 1000;
  // The window is exposed at the load's turn `shown` of the event loop.
  auto open = [&](int shown, const Act& act) {
    window.reset();
    engine.reset();
    engine = std::make_unique<DocumentEngine>(ctx, boxes, busy, clock);
    window = std::make_unique<rpg_01>(ctx, *engine, boxes, busy);
    window->resize(1000, 700);
    window->winId();  // the window system's window, for its exposure to be held
    std::optional<LateExposure> late;
    if (shown != kBeforeTheLoad) late.emplace(window->windowHandle());
    window->show();
    if (!late) EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QTimer turns;
    turns.setInterval(0);
    int turn = 0;
    QObject::connect(&turns, &QTimer::timeout, [&] {
      if (turn++ == shown) late->Release();
    });
    turns.start();
    window->LoadReport(report);
    turns.stop();
    QApplication::processEvents();
    if (late) late->Release();
    QApplication::processEvents();
    act();
    QApplication::processEvents();
    const QImage shot = QGuiApplication::primaryScreen()->grabWindow(window->winId()).toImage();
    return shot.copy(QRect(window->p1->mapTo(window.get(), QPoint()), window->p1->size()));
  };
  const QImage quiet = open(kBeforeTheLoad, next[0].second);
  ASSERT_TRUE(RegionHolds(quiet, quiet.rect(), kNoteYellow));
  for (const int shown : {kBeforeTheLoad, 0, 2, kAfterTheLoad})
    for (const auto& [what, act] : next)
      EXPECT_TRUE(open(shown, act) == quiet) << "shown at turn " << shown << ", then " << what;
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

// The window is opened on one report after another; each shows the marks
// saved in it once, whatever number of marks the reports before held. The
// first report's marks bring the table to within a mark or two of full as
// the second's first page reads its own: its last line reaches past the
// page's edge, so the page is laid out again without it.
TEST_F(CanvasWindow, EachReportOpenedShowsItsMarksOnceWhateverTheReportsBeforeHeld) {
  std::string marked =
      "PAGELENGTH=3000\r\nPAGEWIDTH=9000\r\nMAXY=2000\r\nSPACING=240\r\n[HEADER]\r\nHead{\\N}\r\n[FOOTER]\r\n"
      "Foot{\\N}\r\n[DATA]\r\n{Check=300,300,1}\r\n{Check=600,300,2}\r\n{Check=900,300,3}\r\n{S=20}";
  for (int i = 1; i <= 12; ++i) marked += "Row " + std::to_string(i) + "{\\N}\r\n";
  kextest::WriteFile(report, marked);
  for (const int before : {kMaxAnnotations - 3, kMaxAnnotations - 2, kMaxAnnotations - 1}) {
    SCOPED_TRACE(before);
    std::string many = "PAGELENGTH=6000\r\nPAGEWIDTH=9000\r\nMAXY=4800\r\n[HEADER]\r\n[DATA]\r\n";
    for (int i = 0; i < before; ++i) many += "{Check=300,300,1}\r\n";
    const std::string other = dir / ("many" + std::to_string(before) + ".kex");
    kextest::WriteFile(other, many + "One line{\\N}\r\n");
    window.reset();
    engine.reset();
    Open(other);
    ASSERT_EQ(static_cast<int>(Used().size()), before);
    Open();
    EXPECT_EQ(Used().size(), 3u);
    for (const auto& e : Used()) EXPECT_EQ(e.Page, 1);
  }
}

// A note saved without a colour of its own is in the default colours however
// often the report is read, and whatever a later note or another report
// coloured: a load starts from the defaults.
TEST_F(CanvasWindow, ANoteWithoutAColourOfItsOwnKeepsTheDefaultThroughEveryReload) {
  std::string text = "REPORT_TITLE=Notes\r\nPAGELENGTH=6000\r\nPAGEWIDTH=9000\r\nMAXY=4800\r\nSPACING=240\r\n"
                     "[HEADER]\r\n[DATA]\r\n"
                     "{YnoteText=plain}{YNote=300,300,2000,900,Arial,10,0,0}"
                     "{TnoteText=grey}{TNote=300,1500,Arial,10,0,0}Line 1{\\N}\r\n"
                     "{YNoteColor=0,0,0,131,255,128}{YnoteText=green}{YNote=4500,300,2000,900,Arial,10,0,0}"
                     "{TNoteColor=0,0,0,255,200,200}{TnoteText=pink}{TNote=4500,1500,Arial,10,0,0}Line 2{\\N}\r\n";
  for (int i = 3; i <= 30; ++i) text += "{S=9}{300}Line " + std::to_string(i) + " of the report{\\N}\r\n";
  const std::map<std::string, QColor> colours = {{"plain", QColor(255, 255, 128)}, {"green", QColor(131, 255, 128)},
                                                 {"grey", QColor(224, 224, 224)}, {"pink", QColor(255, 200, 200)}};
  const std::string other = dir / "other.kex";
  kextest::WriteFile(other, "REPORT_TITLE=Other\r\n[HEADER]\r\n[DATA]\r\n"
                            "{YNoteColor=0,0,0,10,20,30}{TNoteColor=0,0,0,40,50,60}Only line{\\N}\r\n");

  enum class Route { ReloadUnchanged, ReloadSavingACheck, ExitSavingACheck, AfterAnotherReport };
  const std::pair<Route, const char*> routes[] = {{Route::ReloadUnchanged, "reloaded, nothing changed"},
                                                  {Route::ReloadSavingACheck, "reloaded, a check mark saved"},
                                                  {Route::ExitSavingACheck, "a check mark saved at exit"},
                                                  {Route::AfterAnotherReport, "opened after another report"}};
  for (const auto& [route, name] : routes) {
    SCOPED_TRACE(name);
    window.reset();
    engine.reset();
    boxes.shown.clear();
    kextest::WriteFile(report, text);
    auto seen = [&](const char* when) {
      std::vector<AnnotationEntry> notes = Used();
      std::erase_if(notes, [](const AnnotationEntry& e) { return e.Kind == kCheckKind; });
      ASSERT_EQ(notes.size(), 4u) << when;
      for (const AnnotationEntry& e : notes) {
        EXPECT_EQ(e.BackColour, std::to_string(ColourNumber(colours.at(e.Text)))) << when << " " << e.Text;
        const QWidget* shown = e.Kind == kYellowNoteKind
                                   ? static_cast<QWidget*>(window->commentbox(e.ControlIndex)->textocommentbox)
                                   : window->TextNote(e.ControlIndex);
        EXPECT_EQ(shown->palette().color(QPalette::Base), colours.at(e.Text)) << when << " " << e.Text;
      }
    };
    rpg_01& first = Open();
    seen("opened");
    if (route != Route::ReloadUnchanged && route != Route::AfterAnotherReport) {
      Tool(kCheckButton);
      Click({200, 250});
    }
    if (route == Route::AfterAnotherReport) {
      Open(other);
      Open(report);
    } else if (route == Route::ExitSavingACheck) {
      SavedAtExitAndOpenedAgain();
    } else {
      first.RunViewerCommand("ZULCMDREFRESH");
      EXPECT_TRUE(boxes.shown.empty()) << BoxTexts().front();
    }
    seen("read again");
    window->RunViewerCommand("ZULCMDREFRESH");
    seen("and once more");
  }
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
  Click({207, 102});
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

// The corner grip sizes a note and leaves it where it stands, at every
// zoom, also where the page's foot or side held it back as it was dragged
// (the frame's whole pixels then lie a little off the note's twips).
TEST_F(CanvasWindow, AYellowNoteSizedByItsCornerStaysWhereItStands) {
  for (int step = 0; step < kZoomSteps; ++step) {
    for (const bool pushed : {false, true}) {
      SCOPED_TRACE("zoom " + std::to_string(kZoomLadder[static_cast<size_t>(step)]) + (pushed ? ", pushed" : ""));
      window.reset();
      engine.reset();
      kextest::WriteFile(report, TwoPageReport(2800));
      rpg_01& w = Open();
      w.CSize->setCurrentIndex(step);
      w.CSize_Click();
      Tool(kYellowNoteButton);
      Click({w.p1->width() / 3, w.p1->height() / 3});
      window->p1->setFocus(Qt::MouseFocusReason);
      auto drag = [](QWidget* handle, QPoint by) {
        auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
          QMouseEvent e(type, QPointF(at), handle->mapToGlobal(QPointF(at)), button, buttons, Qt::NoModifier);
          QApplication::sendEvent(handle, &e);
        };
        send(QEvent::MouseButtonPress, {2, 2}, Qt::LeftButton, Qt::LeftButton);
        send(QEvent::MouseMove, QPoint(2, 2) + by, Qt::NoButton, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, QPoint(2, 2) + by, Qt::LeftButton, Qt::NoButton);
      };
      // Made taller first, so its height in pixels is no whole number at most zooms.
      w.commentbox(1)->textocommentbox->setFocus(Qt::MouseFocusReason);
      drag(w.findChild<DotWidget*>("Dott"), {37, 61});
      drag(w.commentbox(1)->labelcommentbox, pushed ? QPoint(5000, 5000) : QPoint(-13, -7));
      const AnnotationEntry placed = Used().at(0);
      w.commentbox(1)->textocommentbox->setFocus(Qt::MouseFocusReason);
      drag(w.findChild<DotWidget*>("Dott"), {23, -5});
      const AnnotationEntry sized = Used().at(0);
      EXPECT_NE(sized.Width, placed.Width);
      EXPECT_EQ(sized.X, placed.X);
      EXPECT_EQ(sized.Y, placed.Y);
    }
  }
}

// While the marks are hidden, from the bar or a mark's menu, no way of
// making one makes it unseen: not a tool of the bar, the page's menu or the
// Edit menu, nor Shift or Ctrl held over the page.
TEST_F(CanvasWindow, NoMarkIsMadeUnseenWhileTheMarksAreHidden) {
  const struct {
    const char* name;
    const char* menu;  // the tool picked there, or none
    Qt::KeyboardModifiers keys;
  } cases[] = {{"marker, page menu", "use_marker", Qt::NoModifier},
               {"marker, Edit menu", "menu_marker", Qt::NoModifier},
               {"check mark, page menu", "use_check", Qt::NoModifier},
               {"check mark, Edit menu", "menu_check", Qt::NoModifier},
               {"yellow note, page menu", "use_yellownote", Qt::NoModifier},
               {"yellow note, Edit menu", "menu_yellownote", Qt::NoModifier},
               {"text note, page menu", "use_textnote", Qt::NoModifier},
               {"text note, Edit menu", "menu_textnote", Qt::NoModifier},
               {"Shift held", nullptr, Qt::ShiftModifier},
               {"Ctrl held", nullptr, Qt::ControlModifier}};
  for (const bool fromMenu : {false, true})
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (fromMenu ? ", hidden from the menu" : ", hidden from the bar"));
    window.reset();
    engine.reset();
    rpg_01& w = Open();
    QAction* see = w.Toolbar5Button(13).Action;
    if (fromMenu) w.MenuEntry("hidemarks")->trigger();
    else see->trigger();
    ASSERT_FALSE(see->isChecked());
    for (int tool : {kMarkerButton, kCheckButton, kYellowNoteButton, kTextNoteButton})
      EXPECT_FALSE(w.Toolbar5Button(tool).Action->isEnabled()) << tool;
    if (c.menu) w.MenuEntry(c.menu)->trigger();
    Send(QEvent::MouseButtonPress, {100, 100}, Qt::LeftButton, Qt::LeftButton, c.keys);
    for (int x = 100; x <= 200; x += 25) Send(QEvent::MouseMove, {x, 100}, Qt::NoButton, Qt::LeftButton, c.keys);
    Send(QEvent::MouseButtonRelease, {200, 100}, Qt::LeftButton, Qt::NoButton, c.keys);
    Send(QEvent::MouseMove, {205, 105}, Qt::NoButton, Qt::NoButton);
    QApplication::processEvents();
    EXPECT_TRUE(Used().empty() || see->isChecked()) << Used().size() << " marks made, hidden";
  }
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
  // A reload keeps them hidden, and the tools off: no mark is made unseen.
  w.RunViewerCommand("ZULCMDREFRESH");
  EXPECT_FALSE(see->isChecked());
  EXPECT_FALSE(w.commentbox(1)->isVisible());
  for (int tool : {kMarkerButton, kCheckButton, kYellowNoteButton, kTextNoteButton})
    EXPECT_FALSE(w.Toolbar5Button(tool).Action->isEnabled()) << tool;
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
  rightClick({207, 102}, [&] {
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
