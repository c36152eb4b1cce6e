// Saves of the marks the report cannot take, through the main window: a
// file that may not be replaced, a copy that would not show what the
// window shows, a report on the web. One box says why and offers a copy
// that shows the report as the window does, leaving out (and naming) the
// marks it has no place for; the user's file is left byte for byte.
#include <linux/fs.h>

#include <QColorDialog>
#include <QComboBox>
#include <QLineEdit>
#include <QFontDialog>
#include <QProgressBar>
#include <QPushButton>
#include <algorithm>
#include <filesystem>
#include <set>
#include <tuple>

#include "CanvasWindowFixture.h"
#include "annot/MarkAsSeen.h"
#include "annot/SavedCopyCheck.h"
#include "net/LoopbackServer.h"
#include "support/UsersFile.h"
#include "annot/AnnotationTexts.h"
#include "viewer/WorkBox.h"

using namespace kex;
using namespace kextest;

// A report the save may not replace (a read-only file, one locked against
// changes) is left as it is, and the exit asks in one box that says why in
// the user's words: Cancel goes back, Yes keeps the marks beside it, No
// goes on without them; the same exit never just comes back, and asks
// again, once, when it is tried again.
TEST_F(CanvasWindow, AReportTheSaveCannotReplaceOffersTheCopyBesideOrGoesOnWithout) {
  const std::string beside = dir / "marks with marks.kex";
  const struct {
    const char* name;
    bool immutable;
    const char* cause;
  } files[] = {{"read-only", false, ": the file is read-only."},
               {"locked against changes", true, ": the file is locked against changes."}};
  for (const auto& f : files) {
    for (BoxAnswer answer : {BoxAnswer::Cancel, BoxAnswer::Yes, BoxAnswer::No}) {
      SCOPED_TRACE(f.name + std::string(" ") + std::to_string(static_cast<int>(answer)));
      window.reset();
      engine.reset();
      ::unlink(beside.c_str());
      kextest::SetFileAttribute(report, FS_IMMUTABLE_FL, false);
      ::chmod(report.c_str(), 0644);
      ::unlink(report.c_str());
      kextest::WriteFile(report, TwoPageReport());
      rpg_01& w = Open();
      ASSERT_EQ(ctx.options.AutoSave, 1);
      Tool(kCheckButton);
      Click({200, 100});
      if (f.immutable) {
        if (!kextest::SetFileAttribute(report, FS_IMMUTABLE_FL, true)) GTEST_SKIP() << "files cannot be made immutable here";
      } else {
        ASSERT_EQ(::chmod(report.c_str(), 0444), 0);
      }
      for (int attempt = 1; attempt <= (answer == BoxAnswer::Cancel ? 2 : 1); ++attempt) {
        boxes.shown.clear();
        boxes.answers = {answer, BoxAnswer::Ok};
        EXPECT_EQ(w.ExitViewer(), answer != BoxAnswer::Cancel);
        EXPECT_EQ(kextest::ReadFile(report), TwoPageReport());
        ASSERT_EQ(boxes.shown.size(), answer == BoxAnswer::Yes ? 2u : 1u) << BoxTexts().front();
        const std::string& asked = boxes.shown[0].text;
        EXPECT_EQ(boxes.shown[0].buttons, BoxButtons::YesNoCancel);
        EXPECT_EQ(asked, ctx.language(477) + "\r\r" + report + f.cause + "\r\r" + ctx.language(478));
      }
      EXPECT_EQ(IsPackFile(beside), answer == BoxAnswer::Yes ? kIsPackFile : kNotPackFile);
      EXPECT_EQ(w.ProgramEnding(), answer != BoxAnswer::Cancel);
      kextest::SetFileAttribute(report, FS_IMMUTABLE_FL, false);
    }
  }
}

// A report in a folder that takes no new file: the copy Yes keeps is asked
// for in a save dialog that opens where one can be written, the user's own
// folder, and the name it offers there is written as it stands.
TEST_F(CanvasWindow, TheCopyOfAReportInAFolderThatTakesNoFileIsOfferedWhereOneCanBeWritten) {
  const std::string folder = dir / "shelf", home = dir / "home";
  ::mkdir(folder.c_str(), 0755);
  ::mkdir(home.c_str(), 0755);
  report = folder + "/marks.kex";
  kextest::WriteFile(report, TwoPageReport());
  const QByteArray keptHome = qgetenv("HOME");
  qputenv("HOME", QByteArray::fromStdString(home));
  rpg_01& w = Open();
  Tool(kCheckButton);
  Click({200, 100});
  // Bits alone do not stop a process run as root.
  ::chmod(folder.c_str(), 0555);
  const bool locked = kextest::SetFileAttribute(folder, FS_IMMUTABLE_FL, true);
  std::string opened, offered;
  OnNextModal<QFileDialog>([&](QFileDialog* d) {
    opened = PathFromQt(d->directory().absolutePath());
    offered = d->selectedFiles().isEmpty() ? std::string() : PathFromQt(d->selectedFiles().front());
    static_cast<QDialog*>(d)->accept();
  });
  boxes.answers = {BoxAnswer::Yes, BoxAnswer::Ok};
  const bool ended = w.ExitViewer();
  kextest::SetFileAttribute(folder, FS_IMMUTABLE_FL, false);
  ::chmod(folder.c_str(), 0755);
  qputenv("HOME", keptHome);
  if (!locked && ::geteuid() == 0) GTEST_SKIP() << "folders cannot be made immutable here";
  EXPECT_EQ(opened, home);
  EXPECT_EQ(offered, home + "/marks.kex");
  EXPECT_TRUE(ended) << ::testing::PrintToString(BoxTexts());
  EXPECT_EQ(IsPackFile(home + "/marks.kex"), kIsPackFile);
  EXPECT_EQ(kextest::ReadFile(report), TwoPageReport());
  EXPECT_EQ(kextest::FolderNames(folder), std::set<std::string>{"marks.kex"});
}

// The window's exit save reads its copy back before it replaces the report.
// A report whose lines after an END_OF_FILE line no page shows keeps them.
TEST_F(CanvasWindow, AnExitSaveIsCheckedAndARefusedOneLeavesTheReportAsItWas) {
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

namespace {

// Lines an odd number of twips apart: a marker's place is saved as its
// band's top, half a line above it, and read back rounded to an even
// number, so a marker stroked at an odd place has none the report holds.
std::string OddSpacingReport() {
  return "SPACING=241\r\n[HEADER]\r\n{S=9}{300}Region North{\\N}\r\n[DATA]\r\n{S=9}{300}Anna{\\N}\r\n";
}
// Where a stroke across the page lands on an odd place at the window's zoom.
constexpr int kOddStrokeY = 101;
// The markers of `canvas` moved to a page its one-page report does not
// have, where no save can write them to be read.
void MoveMarkersOffTheReport(PageCanvas& canvas) {
  for (int32_t i = 1; i <= canvas.Table.LastSlot(); ++i)
    if (canvas.Table.Slot(i).Kind == kMarkerKind) canvas.Table.Slot(i).Page = 5;
}

}  // namespace

// A marker stroked at an odd place under an odd spacing, its band's top on
// a half twip, is saved at exit where it was drawn, and shows there when
// the report is opened again.
TEST_F(CanvasWindow, AMarkerStrokedAtAnOddPlaceIsSavedWhereItWasDrawn) {
  kextest::WriteFile(report, OddSpacingReport());
  rpg_01& w = Open();
  Tool(kMarkerButton);
  Stroke({50, kOddStrokeY}, {180, kOddStrokeY});
  const std::vector<AnnotationEntry> drawn = Used();
  ASSERT_EQ(drawn.size(), 1u);
  boxes.shown.clear();
  EXPECT_TRUE(w.ExitViewer());
  EXPECT_TRUE(boxes.shown.empty());
  window.reset();
  engine.reset();
  Open();
  const std::vector<AnnotationEntry> back = Used();
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(std::tie(back[0].Kind, back[0].Page, back[0].X, back[0].Y, back[0].Width, back[0].BackColour),
            std::tie(drawn[0].Kind, drawn[0].Page, drawn[0].X, drawn[0].Y, drawn[0].Width, drawn[0].BackColour));
}

// A save the report cannot hold says why in words about the pages and
// what the user can do. With AutoSave on, and no copy that could keep the
// only mark (one on a page the report does not have), OK goes on without
// it at exit, at reload and at a close of the window; Cancel goes back.
TEST_F(CanvasWindow, ARefusedSaveSaysWhyInPlainWordsAndGoesOnWithoutTheMarksWhenTold) {
  const std::string unseen = OddSpacingReport();
  kextest::WriteFile(report, unseen);
  rpg_01& w = Open();
  ASSERT_EQ(ctx.options.AutoSave, 1);
  auto mark = [&] {
    Tool(kMarkerButton);
    Stroke({50, kOddStrokeY}, {180, kOddStrokeY});
    ASSERT_TRUE(w.AnnotationsChanged());
    MoveMarkersOffTheReport(Canvas());
    boxes.shown.clear();
  };
  mark();
  boxes.answers = {BoxAnswer::Cancel};
  EXPECT_FALSE(w.ExitViewer());
  ASSERT_EQ(boxes.shown.size(), 1u);
  const std::string told = boxes.shown[0].text;
  EXPECT_NE(told.find("With its marks written in, the marker on page 5 of " + report + " would move to page 1."),
            std::string::npos)
      << told;
  EXPECT_EQ(told.find(" @"), std::string::npos) << told;
  EXPECT_NE(told.find(ctx.language(416)), std::string::npos) << told;
  EXPECT_EQ(boxes.shown[0].buttons, BoxButtons::OkCancel);
  EXPECT_TRUE(w.AnnotationsChanged());

  // Reload: OK reloads the report as it was, without the mark; what the
  // report's own commands tell follows.
  boxes.shown.clear();
  boxes.answers = {BoxAnswer::Ok};
  w.RunViewerCommand("ZULCMDREFRESH");
  ASSERT_GE(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, told);
  EXPECT_EQ(CountKind(kMarkerKind), 0);
  EXPECT_FALSE(w.AnnotationsChanged());
  EXPECT_EQ(kextest::ReadFile(report), unseen);

  // The window's close button: Cancel keeps it, OK closes it.
  mark();
  boxes.answers = {BoxAnswer::Cancel};
  EXPECT_FALSE(w.close());
  EXPECT_TRUE(w.isVisible());
  boxes.shown.clear();
  boxes.answers = {BoxAnswer::Ok};
  EXPECT_TRUE(w.close());
  EXPECT_TRUE(w.ProgramEnding());
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, told);
  EXPECT_EQ(kextest::ReadFile(report), unseen);
}

// A report that forbids saving takes no marks, and the user hears so before
// they go: every way out of the report asks in one box, autosave or not;
// Cancel goes back to the report and its marks, OK goes on without them.
// Nothing is ever written: the report's folder stays as it was.
TEST_F(CanvasWindow, AReportThatForbidsSavingAsksBeforeItsMarksGo) {
  const std::string forbids = "SAVE_ALLOWED=N\r\n" + TwoPageReport();
  const std::string other = dir / "other.kex";
  kextest::WriteFile(other, TwoPageReport());
  ctx.files.settings.EscExits = "Y";
  constexpr int kReloadButton = 27, kExitButton = 37;
  const struct Way {
    const char* name;
    std::function<void(rpg_01&)> leave;
    bool ends;  // the viewer, else the report shown
  } ways[] = {
      {"Ctrl+Q", [](rpg_01& w) { QTest::keyClick(&w, Qt::Key_Q, Qt::ControlModifier); }, true},
      {"the window's close", [](rpg_01& w) { w.close(); }, true},
      {"the Exit menu", [](rpg_01& w) { w.MenuEntry("menu_exit")->trigger(); }, true},
      {"the exit button", [](rpg_01& w) { w.Toolbar1Button(kExitButton).Action->trigger(); }, true},
      {"Escape", [](rpg_01& w) { w.HandlePageKey(Qt::Key_Escape, "\x1b"); }, true},
      {"the report's exit command",
       [](rpg_01& w) { w.RunViewerCommand("KEXCMDEXITVIEWER", CommandOrigin::Automatic); }, true},
      {"a reload", [](rpg_01& w) { w.Toolbar1Button(kReloadButton).Action->trigger(); }, false},
      {"another report typed into the address bar",
       [other](rpg_01& w) {
         w.comboaddress->setEditText(PathToQt(other));
         emit w.comboaddress->lineEdit()->returnPressed();
       },
       false},
  };
  for (const Way& way : ways) {
    for (int autoSave : {1, 0}) {
      SCOPED_TRACE(std::string(way.name) + (autoSave ? ", autosave" : ""));
      window.reset();
      engine.reset();
      kextest::WriteFile(report, forbids);
      kextest::WriteFile(other, TwoPageReport());
      const std::set<std::string> files = kextest::FolderNames(dir.path());
      // As the start-up switch sets it; every load applies it.
      ctx.options.AutoSaveOff = autoSave ? 0 : 1;
      rpg_01& w = Open();
      ASSERT_EQ(ctx.options.AutoSave, autoSave);
      w.show();
      MakeOneOfEach();
      ASSERT_TRUE(w.AnnotationsChanged());
      const std::vector<AnnotationEntry> made = Used();
      for (BoxAnswer answer : {BoxAnswer::Cancel, BoxAnswer::Ok}) {
        boxes.shown.clear();
        boxes.answers = {answer};
        way.leave(w);
        ASSERT_EQ(boxes.shown.size(), 1u) << (boxes.shown.empty() ? "no box" : BoxTexts()[1]);
        EXPECT_EQ(boxes.shown[0].text, ctx.language(449));
        EXPECT_EQ(boxes.shown[0].buttons, BoxButtons::OkCancel);
        EXPECT_EQ(boxes.shown[0].defaultAnswer, BoxAnswer::Cancel);
        EXPECT_EQ(kextest::ReadFile(report), forbids);
        EXPECT_EQ(kextest::FolderNames(dir.path()), files);
        if (answer == BoxAnswer::Cancel) {
          EXPECT_FALSE(w.ProgramEnding());
          EXPECT_TRUE(w.isVisible());
          EXPECT_EQ(w.ReportAddress(), report);
          EXPECT_TRUE(w.AnnotationsChanged());
          EXPECT_EQ(Used().size(), made.size());
        } else {
          EXPECT_EQ(w.ProgramEnding(), way.ends);
          if (!way.ends) {
            EXPECT_FALSE(w.AnnotationsChanged());
            EXPECT_EQ(Used().size(), 0u);
          }
        }
      }
    }
  }
}

// A save refused for the marks, of a report another program has written
// since: the user hears first that the file changed under them, which the
// marks' refusal follows from, and the file is left as that program wrote it.
TEST_F(CanvasWindow, ARefusedSaveOfAReportWrittenSinceSaysFirstThatItChanged) {
  kextest::WriteFile(report, OddSpacingReport());
  rpg_01& w = Open();
  Tool(kMarkerButton);
  Stroke({50, kOddStrokeY}, {180, kOddStrokeY});
  MoveMarkersOffTheReport(Canvas());
  const std::string theirs = OddSpacingReport() + "Written again{\\N}\r\n";
  kextest::WriteFile(report, theirs);
  boxes.shown.clear();
  boxes.answers = {BoxAnswer::Cancel};
  EXPECT_FALSE(w.ExitViewer());
  EXPECT_TRUE(w.AnnotationsChanged());
  EXPECT_EQ(kextest::ReadFile(report), theirs);
  ASSERT_EQ(boxes.shown.size(), 1u);
  const std::string& told = boxes.shown[0].text;
  const size_t changed = told.find(report + " was changed by another program after it was opened here");
  const size_t marks = told.find("the marker on page 5 of " + report + " would move to page 1.");
  ASSERT_NE(changed, std::string::npos) << told;
  ASSERT_NE(marks, std::string::npos) << told;
  EXPECT_LT(changed, marks) << told;
  EXPECT_EQ(boxes.shown[0].buttons, BoxButtons::OkCancel);
}

namespace {

// What the window shows of its report: each page's lines and the marks.
ShownReport ShownIn(DocumentEngine& engine, rpg_01& w) { return WhatIsShown(*engine.Session(), w.Canvas()->Table); }

}  // namespace

// A report opened from the web cannot take its marks. Leaving it with
// AutoSave on asks once, in the same three answers as every refused save:
// Yes keeps them in a copy under a name the user chooses in the save
// dialog (a dialog cancelled goes back), No goes on without them, Cancel
// goes back. The exit, the window's close and a reload alike.
TEST_F(CanvasWindow, AReportOnTheWebOffersACopyUnderANameOfTheUsersOrGoesOnWithout) {
  kextest::TempDir site;
  kextest::WriteFile(site / "web.kex", TwoPageReport());
  ::mkdir((ctx.folders.WorkFolder + "/Cache").c_str(), 0700);
  kextest::LoopbackServer server("http", site.path());
  ASSERT_GT(server.port(), 0);
  const std::string address = server.url("/web.kex");
  const std::string asked = ctx.language(418) + " " + address + "\r\r" + ctx.language(414);
  const std::string chosen = dir / "kept.kex";
  enum Route { Exit, Close, Reload };
  const struct {
    const char* name;
    Route route;
    BoxAnswer answer;
    const char* typed;  // in the save dialog; nullptr: cancelled
    bool goesOn;
  } cases[] = {
      {"Cancel", Exit, BoxAnswer::Cancel, nullptr, false},
      {"Yes, the dialog cancelled", Exit, BoxAnswer::Yes, nullptr, false},
      {"Yes, a name chosen", Exit, BoxAnswer::Yes, "kept", true},
      {"No", Exit, BoxAnswer::No, nullptr, true},
      {"No at the window's close", Close, BoxAnswer::No, nullptr, true},
      {"No at a reload", Reload, BoxAnswer::No, nullptr, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    window.reset();
    engine.reset();
    ::unlink(chosen.c_str());
    rpg_01& w = Open(address);
    ASSERT_EQ(ctx.options.AutoSave, 1);
    Tool(kCheckButton);
    Click({200, 100});
    const ShownReport shown = ShownIn(*engine, w);
    const std::set<std::string> files = kextest::FolderNames(dir.path());
    boxes.shown.clear();
    boxes.answers = {c.answer, BoxAnswer::Ok};
    if (c.answer == BoxAnswer::Yes) {
      const char* typed = c.typed;
      kextest::OnNextModal<QFileDialog>([this, typed](QFileDialog* d) {
        if (!typed) return d->reject();
        d->selectFile(PathToQt(dir / typed));
        static_cast<QDialog*>(d)->accept();
      });
    }
    bool wentOn = false;
    if (c.route == Exit) wentOn = w.ExitViewer();
    else if (c.route == Close) wentOn = w.close();
    else {
      w.RunViewerCommand("ZULCMDREFRESH");
      wentOn = !w.AnnotationsChanged();
    }
    EXPECT_EQ(wentOn, c.goesOn);
    ASSERT_GE(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, asked);
    EXPECT_EQ(boxes.shown[0].buttons, BoxButtons::YesNoCancel);
    EXPECT_EQ(kextest::ReadFile(site / "web.kex"), TwoPageReport());
    if (!c.typed) {
      EXPECT_EQ(boxes.shown.size(), 1u) << BoxTexts().back();
      EXPECT_EQ(kextest::FolderNames(dir.path()), files);
      continue;
    }
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[1].text, ctx.language(441) + " " + chosen);
    ASSERT_EQ(IsPackFile(chosen), kIsPackFile);
    window.reset();
    engine.reset();
    rpg_01& copy = Open(chosen);
    const ShownReport read = ShownIn(*engine, copy);
    EXPECT_EQ(read.Pages, shown.Pages);
    EXPECT_EQ(read.Marks, shown.Marks);
  }
}

namespace {
// Every file under `folder`, by its path.
std::set<std::string> FilesUnder(const std::string& folder) {
  std::set<std::string> files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
    if (!e.is_directory()) files.insert(e.path().string());
  return files;
}

// The pack's archive is being written: its work file stands.
bool PackBeingWritten(const std::string& folder) {
  for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
    if (e.path().filename().string().find(".zip.") != std::string::npos) return true;
  return false;
}

// The pack's archive is whole (its end record written): what is left is its
// copy over the report.
bool PackArchiveWhole(const std::string& folder) {
  for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
    if (e.path().filename().string().find(".zip.") != std::string::npos &&
        kextest::ReadFile(e.path().string()).find("PK\x05\x06") != std::string::npos)
      return true;
  return false;
}
}  // namespace

// The save of the marks shows a box with Cancel while it works. Cancel, at
// any point of the work and however given (the button, Escape, closing the
// box), leaves the report byte for byte, no file of the save's behind and
// every mark in the window, still unsaved, and says so; the work stops
// there, the bar moving no further; the next save saves. Closing the window
// meanwhile waits for the save.
TEST_F(CanvasWindow, CancelInTheSaveBoxLeavesTheReportAndEveryMarkAsTheyWere) {
  std::string text = "PAGELENGTH=6000\r\nPAGEWIDTH=9000\r\nMAXY=4800\r\nSPACING=240\r\n[HEADER]\r\nHead{\\N}\r\n[DATA]\r\n";
  for (int i = 1; i <= 600; ++i) text += "{S=9}Line " + std::to_string(i) + "{\\N}\r\n";
  enum class How { Button, Escape, CloseBox, CloseWindow };
  const struct {
    const char* name;
    int at;  // how far the window's bar is, in thousandths, when the user acts
    How how;
    bool copyingPack = false;  // acts only once the pack's archive is whole
  } cases[] = {{"Cancel at once", 0, How::Button},
               {"Cancel early", 150, How::Button},
               {"Cancel half way", 500, How::Button},
               {"Cancel near the end", 850, How::Button},
               {"Escape", 300, How::Escape},
               {"the box closed", 700, How::CloseBox},
               {"the window closed", 400, How::CloseWindow},
               {"Cancel as the report is rewritten for the pack", 880, How::Button},
               {"Cancel as the pack is written", 950, How::Button},
               {"Cancel as the pack is copied over the report", 0, How::Button, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    window.reset();
    engine.reset();
    kextest::WriteFile(report, text);
    rpg_01& w = Open();
    ASSERT_GE(engine->PageCount(), 20);
    Tool(kCheckButton);
    Click({200, 100});
    w.GoToPageNumber(engine->PageCount());
    Tool(kMarkerButton);
    Stroke({50, 300}, {150, 300});
    const std::vector<AnnotationEntry> made = Used();
    ASSERT_EQ(made.size(), 2u);
    const std::set<std::string> before = FilesUnder(dir.path());
    bool acted = false, packing = false;
    int actedAt = 0, highest = 0;
    const QMetaObject::Connection watching =
        QObject::connect(w.Progressbar1, &QProgressBar::valueChanged, [&](int value) {
          highest = std::max(highest, value);
          auto* box = w.findChild<WorkBox*>("SaveBox");
          if (acted || value < c.at || !box || (c.copyingPack && !PackArchiveWhole(dir.path()))) return;
          acted = true;
          actedAt = value;
          packing = PackBeingWritten(dir.path());
          // As the system hands them in: to the box's window first.
          if (c.how == How::Button)
            QTest::mouseClick(box->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                              box->Stop->mapTo(box, box->Stop->rect().center()));
          if (c.how == How::Escape) QTest::keyClick(box->windowHandle(), Qt::Key_Escape);
          if (c.how == How::CloseBox) box->close();
          if (c.how == How::CloseWindow) w.close();
        });
    boxes.shown.clear();
    const bool ended = w.ExitViewer();
    QObject::disconnect(watching);
    EXPECT_TRUE(acted);
    // The pack's archive takes the last part of the bar.
    EXPECT_EQ(packing, c.at > 900 || c.copyingPack);
    if (c.how == How::CloseWindow) {
      EXPECT_TRUE(ended);
      EXPECT_TRUE(boxes.shown.empty()) << BoxTexts().front();
      EXPECT_EQ(IsPackFile(report), kIsPackFile);
      continue;
    }
    EXPECT_FALSE(ended);
    EXPECT_LE(highest - actedAt, 10) << "the bar went on to " << highest << " from " << actedAt;
    EXPECT_FALSE(w.ProgramEnding());
    EXPECT_EQ(kextest::ReadFile(report), text);
    EXPECT_EQ(FilesUnder(dir.path()), before);
    EXPECT_EQ(Used(), made);
    EXPECT_TRUE(w.AnnotationsChanged());
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, annottext::kSaveCancelled);
    EXPECT_EQ(w.findChild<WorkBox*>("SaveBox"), nullptr);
    // Nothing was given up: the next save keeps both marks.
    SavedAtExitAndOpenedAgain();
    EXPECT_EQ(Used().size(), 2u);
  }
}

// The save's two bars, the box's and the status bar's, are painted only
// when what they show changes, a hundredth at a time, and they follow the
// work to its end: a long report's save takes one paint of each for each
// hundredth, however many lines each hundredth reads.
TEST_F(CanvasWindow, TheSaveBarsArePaintedOnceForEachHundredthTheyShow) {
  std::string text = "PAGELENGTH=6000\r\nPAGEWIDTH=9000\r\nMAXY=4800\r\nSPACING=240\r\n[HEADER]\r\nHead{\\N}\r\n[DATA]\r\n";
  for (int i = 1; i <= 3000; ++i) text += "{S=9}Line " + std::to_string(i) + "{\\N}\r\n";
  kextest::WriteFile(report, text);
  rpg_01& w = Open();
  Tool(kCheckButton);
  Click({200, 100});
  // Each paint, and the value the bar held then.
  struct Paints : QObject {
    std::vector<int> values;
    bool eventFilter(QObject* bar, QEvent* e) override {
      if (e->type() == QEvent::Paint) values.push_back(static_cast<QProgressBar*>(bar)->value());
      return false;
    }
  } box, status;
  w.Progressbar1->installEventFilter(&status);
  QProgressBar* boxBar = nullptr;
  std::set<int> whilePacking;  // hundredths shown as the pack's archive is written
  std::set<int> whileCopying;  // and as the whole archive is copied over the report
  const QMetaObject::Connection watching = QObject::connect(w.Progressbar1, &QProgressBar::valueChanged, [&](int v) {
    if (PackBeingWritten(dir.path())) whilePacking.insert(v / 10);
    if (PackArchiveWhole(dir.path())) whileCopying.insert(v / 10);
    auto* saving = w.findChild<WorkBox*>("SaveBox");
    if (saving && saving->Bar != boxBar) (boxBar = saving->Bar)->installEventFilter(&box);
  });
  ASSERT_TRUE(w.ExitViewer());
  QObject::disconnect(watching);
  EXPECT_EQ(IsPackFile(report), kIsPackFile);
  for (const auto& [name, paints] : {std::pair{"box", &box.values}, std::pair{"status bar", &status.values}}) {
    SCOPED_TRACE(name);
    ASSERT_FALSE(paints->empty());
    // A hundredth is 10 steps of 1000: each shown once (a few paints more
    // as the bar is shown), rising, to the end.
    EXPECT_LE(paints->size(), 104u);
    EXPECT_TRUE(std::is_sorted(paints->begin(), paints->end()));
    EXPECT_GE(paints->back(), 990);
    std::set<int> hundredths;
    for (int v : *paints) hundredths.insert(v / 10);
    EXPECT_GE(hundredths.size(), 90u);
  }
  // The archive's writing moves the bar as it goes, not at its end alone,
  // and so does its copy over the report.
  EXPECT_GE(whilePacking.size(), 4u);
  EXPECT_FALSE(whileCopying.empty());
}

// The header's open block lays nothing out: page 1 ends before a footer
// taller than the page, and each page after begins inside it and shows
// its two notes. Whatever the user changes, of those notes or elsewhere,
// and takes back with Undo, the report saves as it was read; brought back
// with Redo, the change saves as it did when made. A change the save
// keeps reopens as made; one it cannot keep is refused, naming the note.
TEST_F(CanvasWindow, AChangeUndoneOrRedoneSavesBesideTheNotesOfAFooterPagesBeginInside) {
  std::string text = "MAXY=2000\r\nSPACING=400\r\n[HEADER]\r\n{B=Y;\r\n[DATA]\r\n";
  for (int i = 1; i <= 7; ++i) text += "Row " + std::to_string(i) + "{\\N}\r\n";
  text += "[FOOTER]\r\nFoot 1{\\N}\r\nFoot 2{\\N}\r\n{TNote=3000,900,Tahoma,8,0,0}\r\n"
          "{YNote=4000,300,2400,900,Arial,8,0,0}\r\nFoot 3{\\N}\r\nFoot 4{\\N}\r\nFoot 5{\\N}\r\nFoot 6{\\N}\r\n";
  // The notes of page 2, taken in hand.
  auto textNote = [](rpg_01& w) -> QWidget* {
    w.GoToPageNumber(2);
    w.TextNote(1)->setFocus(Qt::MouseFocusReason);
    return w.TextNote(1);
  };
  auto yellowNote = [](rpg_01& w) -> QWidget* {
    w.GoToPageNumber(2);
    w.commentbox(1)->textocommentbox->setFocus(Qt::MouseFocusReason);
    return w.commentbox(1)->textocommentbox;
  };
  const struct {
    const char* name;
    std::function<void(CanvasWindow&, rpg_01&)> change;
  } changes[] = {
      {"a check mark placed on page 1",
       [](CanvasWindow& t, rpg_01&) {
         t.Tool(kCheckButton);
         t.Click({200, 100});
       }},
      {"letters typed into the text note", [&](CanvasWindow&, rpg_01& w) { QTest::keyClicks(textNote(w), "more"); }},
      {"the text note moved",
       [&](CanvasWindow& t, rpg_01& w) {
         textNote(w);
         t.Drag(w.findChild<DotWidget*>("DotMoveTextNote"), {40, 25});
       }},
      {"the yellow note sized",
       [&](CanvasWindow& t, rpg_01& w) {
         yellowNote(w);
         t.Drag(w.findChild<DotWidget*>("Dott"), {30, 20});
       }},
      {"the yellow note's background",
       [&](CanvasWindow&, rpg_01& w) {
         yellowNote(w);
         QTimer::singleShot(0, [] {
           auto* d = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
           d->setCurrentColor(QColor(10, 200, 30));
           d->accept();
         });
         w.MenuEntry("backgroundcolor")->trigger();
       }},
      {"the text note's font",
       [&](CanvasWindow&, rpg_01& w) {
         textNote(w);
         QTimer::singleShot(0, [] {
           auto* d = qobject_cast<QFontDialog*>(QApplication::activeModalWidget());
           QFont larger = d->currentFont();
           larger.setPointSize(14);
           d->setCurrentFont(larger);
           d->accept();
         });
         w.MenuEntry("notesfonts")->trigger();
       }},
      {"the yellow note deleted",
       [&](CanvasWindow&, rpg_01& w) {
         yellowNote(w);
         w.MenuEntry("deletenote")->trigger();
       }},
      {"every mark deleted",
       [](CanvasWindow& t, rpg_01& w) {
         t.boxes.answers = {BoxAnswer::Yes};
         w.Toolbar5Button(kDeleteAllButton).Action->trigger();
       }},
  };
  // What the exit save does: whether it ended the viewer, what it said,
  // and the marks the report shows afterwards.
  struct Saved {
    bool ended = false;
    std::vector<std::string> said;
    std::vector<AnnotationEntry> marks;
    std::vector<AnnotationEntry> changed;  // before the save
  };
  enum class Then { Kept, Undone, Redone };
  auto save = [&](const auto& c, Then then) {
    window.reset();
    engine.reset();
    kextest::WriteFile(report, text);
    rpg_01& w = Open();
    const std::vector<AnnotationEntry> read = Used();
    EXPECT_EQ(read.size(), 16u);
    c.change(*this, w);
    w.p1->setFocus(Qt::MouseFocusReason);  // leaving a note records it
    QApplication::processEvents();
    const std::vector<AnnotationEntry> changed = Used();
    EXPECT_NE(changed, read);
    if (then != Then::Kept) {
      w.Toolbar5Button(kUndoButton).Action->trigger();
      EXPECT_EQ(Used(), read);
    }
    if (then == Then::Redone) {
      w.MenuEntry("redochanges")->trigger();
      EXPECT_EQ(Used(), changed);
    }
    Saved s;
    s.changed = Used();
    boxes.shown.clear();
    boxes.answers = {BoxAnswer::Ok};  // on without the marks, where they cannot be kept
    s.ended = w.ExitViewer();
    s.said = BoxTexts();
    window.reset();
    engine.reset();
    Open();
    s.marks = Used();
    return std::make_pair(read, s);
  };
  for (const auto& c : changes) {
    SCOPED_TRACE(c.name);
    const auto [read, undone] = save(c, Then::Undone);
    EXPECT_TRUE(undone.ended);
    EXPECT_EQ(undone.said, std::vector<std::string>{});
    EXPECT_EQ(undone.marks, read);
    const Saved kept = save(c, Then::Kept).second;
    auto seen = [](std::vector<AnnotationEntry> marks) {
      for (AnnotationEntry& e : marks) e = kextest::AsSeen(e, '}');
      std::sort(marks.begin(), marks.end(), kextest::MarkBefore);
      return marks;
    };
    if (kept.said.empty()) EXPECT_EQ(seen(kept.marks), seen(kept.changed));
    else EXPECT_TRUE(kept.said.front().find(" note") < kept.said.front().find(" on page 2 ")) << kept.said.front();
    const Saved redone = save(c, Then::Redone).second;
    EXPECT_EQ(redone.ended, kept.ended);
    EXPECT_EQ(redone.said, kept.said);
    EXPECT_EQ(redone.marks, kept.marks);
  }
}
