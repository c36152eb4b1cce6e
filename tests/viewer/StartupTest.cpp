/*
 * Runs start-up as a program would, in two halves: PrepareStartup fills a ViewerContext or returns
 * the reason it can't, and FinishStartup settles the window state, bar heights and first report
 * once a window stands over that context. The fixture points both environment variables into a
 * temporary folder, so each test starts with no settings of its own. The recorded boxes and busy
 * pointer belong to the fixture and outlive a single start, while a second start within a test
 * takes a fresh context, so nothing the first one set can pass for its result.
 */
#include "viewer/Startup.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QToolBar>

#include "common/LanguageTable.h"
#include "platform/Clock.h"
#include "platform/Desktop.h"
#include "platform/MessageBoxes.h"
#include "viewer/ReportEngine.h"
#include "viewer/ViewerContext.h"
#include "viewer/rpg_01.h"
#include "support/TestSupport.h"
#include "WindowInvariants.h"

using namespace kex;

namespace {
// Start-up with its folders in a fresh place: PROGRAMDATA for the data
// folder, TEMP for the work folder.
struct StartupFixture : ::testing::Test {
  StartupFixture()
      : programData("PROGRAMDATA", dir / "programdata"),
        temp("TEMP", dir / "temp"),
        clock(LocalDateTime{2024, 3, 5, 10, 0, 0, 2}) {
    ::mkdir((dir / "programdata").c_str(), 0700);
    ::mkdir((dir / "temp").c_str(), 0700);
    ::mkdir((dir / "empty").c_str(), 0700);
  }
  // Starts on the fixture's own ctx, so it serves for one start per test; later starts build their
  // services by hand around a fresh context.
  StartupResult Prepare(const std::string& programFolder, std::vector<std::string> args = {}) {
    StartupServices services{programFolder, std::move(args), boxes, clock, busy};
    return PrepareStartup(ctx, services);
  }

  // Declared first because programData and temp are built from its paths, and members are built in
  // the order of declaration. They also go in reverse, so both guards are gone before the folder
  // is.
  kextest::TempDir dir;
  kextest::EnvGuard programData, temp;
  FixedClock clock;
  kextest::WatchedBoxes boxes;
  RecordingBusyPointer busy;
  ViewerContext ctx;
};
}  // namespace

TEST_F(StartupFixture, MissingLanguageFileShowsTheBuiltInBoxAndEnds) {
  EXPECT_EQ(Prepare(dir / "empty"), StartupResult::LanguageMissing);
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, kLanguageErrorText);
  EXPECT_EQ(boxes.shown[0].title, kLanguageErrorTitle);
  EXPECT_EQ(boxes.shown[0].icon, BoxIcon::Critical);
  EXPECT_NE(ExitCodeOf(StartupResult::LanguageMissing), 0);

  // An empty one too, and a corrupt one whose entry number reads "3e9".
  const std::string corrupt = kextest::ReadFile(std::string(KEX_TEST_DATA) + "/language/entry-number-3e9.lng");
  // Both go through the same file name, one after the other, and must end as the missing file did.
  // The boxes add up over the three starts, so the newest is read with back().
  for (const std::string& bytes : {std::string(), corrupt}) {
    kextest::WriteFile(dir / "empty/KEX.LNG", bytes);
    ViewerContext fresh;
    StartupServices services{dir / "empty", {}, boxes, clock, busy};
    EXPECT_EQ(PrepareStartup(fresh, services), StartupResult::LanguageMissing);
    EXPECT_EQ(boxes.shown.back().text, kLanguageErrorText);
  }
  EXPECT_EQ(ExitCodeOf(StartupResult::LanguageMissing), 2);
}

TEST_F(StartupFixture, RefusedWorkFolderShowsWhyAndEnds) {
  ::mkdir((dir / "elsewhere").c_str(), 0700);
  // The link sits exactly where the work folder would be made and leads to a real folder, so the
  // start is refused for the link itself and not for a target that is missing.
  ASSERT_EQ(::symlink((dir / "elsewhere").c_str(), (dir / "temp/Kex").c_str()), 0);
  EXPECT_EQ(Prepare(KEX_PROGRAM_DIR), StartupResult::WorkFolderRefused);
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_NE(boxes.shown[0].text.find("symbolic link"), std::string::npos);
  EXPECT_NE(ExitCodeOf(StartupResult::WorkFolderRefused), 0);
  // Different codes let whoever started the program tell the two failures apart.
  EXPECT_NE(ExitCodeOf(StartupResult::WorkFolderRefused), ExitCodeOf(StartupResult::LanguageMissing));
}

TEST_F(StartupFixture, ReadyStartSetsTheDefaults) {
  ASSERT_EQ(Prepare(KEX_PROGRAM_DIR), StartupResult::Ready);
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_EQ(ctx.folders.DataFolder, dir / "programdata/Kex");
  EXPECT_EQ(ctx.folders.WorkFolder, dir / "temp/Kex");
  EXPECT_EQ(ctx.language.ActiveLanguage, "E");
  EXPECT_FALSE(ctx.language(171).empty());
  EXPECT_FALSE(ctx.LastFolder.empty());  // no command line: the current folder
  EXPECT_EQ(ctx.annotations.CheckCursorFile, std::string(KEX_PROGRAM_DIR) + "/tilde03.ico");
  EXPECT_EQ(ctx.annotations.CurrentTool, "MANO");
  // The sum is 65535: the two low bytes are full and the third is zero.
  EXPECT_EQ(ctx.annotations.MarkerColour, 255 + 256 * 255);
  EXPECT_EQ(ctx.RefreshDownloads, 1);
  EXPECT_EQ(ctx.options.AutoSave, 1);

  BlankReportEngine engine;
  // The window has to be made between the halves: it is built over the prepared context, and
  // FinishStartup then takes both.
  rpg_01 window(ctx, engine, boxes, busy);
  FinishStartup(ctx, window, busy);
  EXPECT_EQ(ctx.options.MainWindowState, kWindowMaximised);
  EXPECT_EQ(ctx.CurrentReportFile, kNoReportFile);
  EXPECT_EQ(ctx.bars.MainToolbarHeight, 360);
  EXPECT_EQ(ctx.bars.StatusBarHeight, 390);
  // These two heights come from the real widgets, times 15, so a toolbar 24 high would be kept as
  // 360. The two above are expected as fixed numbers.
  EXPECT_EQ(ctx.bars.AddressBarHeight, window.Toolbar2->height() * 15);
  EXPECT_EQ(ctx.bars.AnnotationBarHeight, window.Toolbar5->height() * 15);
  EXPECT_FALSE(busy.busy);
}

TEST_F(StartupFixture, SwitchesDecideTheWindowState) {
  // Each start gets one argument. /B ends maximised just as a start without arguments does, so
  // giving a switch doesn't by itself take that state away.
  const std::pair<std::vector<std::string>, int> cases[] = {
      {{"/K"}, kWindowMinimised},
      {{"/LK"}, kWindowNormal},  // L is tested after the switches are parsed
      {{"/:0,0,9000,7000"}, kWindowNormal},
      {{"/B"}, kWindowMaximised},
  };
  for (const auto& [args, state] : cases) {
    SCOPED_TRACE(args[0]);
    ViewerContext fresh;
    StartupServices services{KEX_PROGRAM_DIR, args, boxes, clock, busy};
    ASSERT_EQ(PrepareStartup(fresh, services), StartupResult::Ready);
    EXPECT_TRUE(fresh.LastFolder.empty());  // a command line was given
    BlankReportEngine engine;
    rpg_01 window(fresh, engine, boxes, busy);
    FinishStartup(fresh, window, busy);
    EXPECT_EQ(fresh.options.MainWindowState, state);
  }
}

TEST_F(StartupFixture, FirstReportFromTheCommandLineElseTheOpenSetting) {
  // The file a.kex is never written: what is checked is that the name given on the command line
  // becomes the current report.
  ASSERT_EQ(Prepare(KEX_PROGRAM_DIR, {dir / "a.kex"}), StartupResult::Ready);
  BlankReportEngine engine;
  rpg_01 window(ctx, engine, boxes, busy);
  FinishStartup(ctx, window, busy);
  EXPECT_EQ(ctx.CurrentReportFile, dir / "a.kex");

  // Written after the first start, so only the second one can read it. That start has no
  // arguments, which lets OPEN decide, and the bare name start.kex is taken from the data folder.
  kextest::WriteFile(dir / "programdata/Kex/KEX.INI", "OPEN=start.kex\r\n");
  ViewerContext fresh;
  StartupServices services{KEX_PROGRAM_DIR, {}, boxes, clock, busy};
  ASSERT_EQ(PrepareStartup(fresh, services), StartupResult::Ready);
  rpg_01 second(fresh, engine, boxes, busy);
  FinishStartup(fresh, second, busy);
  EXPECT_EQ(fresh.CurrentReportFile, dir / "programdata/Kex/start.kex");
}

// A language file cut short starts with the texts it holds, the others
// empty, and the window says so, naming the file and where it ends; the
// whole file says nothing of it.
TEST_F(StartupFixture, ALanguageFileCutShortIsSaid) {
  const std::string whole = kextest::ReadFile(std::string(KEX_PROGRAM_DIR) + "/KEX.LNG");
  ::mkdir((dir / "cut").c_str(), 0700);
  size_t lines = 0, at = 0;
  for (size_t i = 0; i < whole.size() / 2; ++i) lines += whole[i] == '\n' ? 1 : 0, at = whole[i] == '\n' ? i + 1 : at;
  kextest::WriteFile(dir / "cut/KEX.LNG", whole.substr(0, at));
  // Unlike an empty file, which ends the start, a file with some of its lines still gives a ready
  // one.
  ASSERT_EQ(Prepare(dir / "cut"), StartupResult::Ready);
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, dir / "cut/KEX.LNG: the language file ends after its line " + std::to_string(lines) +
                                     ", before its last: the texts it did not reach are empty. Installing the program "
                                     "again mends it.");
  EXPECT_EQ(boxes.shown[0].icon, BoxIcon::Exclamation);
  ViewerContext fresh;
  StartupServices services{KEX_PROGRAM_DIR, {}, boxes, clock, busy};
  ASSERT_EQ(PrepareStartup(fresh, services), StartupResult::Ready);
  // The one box is still that of the cut file; the start with the whole file added none.
  EXPECT_EQ(boxes.shown.size(), 1u);
}

// A language the language file holds nothing of starts with the English
// texts, and the window says so once, naming the language asked for.
TEST_F(StartupFixture, AnUnknownLanguageStartsInEnglishAndSaysSo) {
  ::mkdir((dir / "programdata/Kex").c_str(), 0700);
  // The folder is made by hand above because no start has run yet, and the setting must be there
  // before the first one.
  kextest::WriteFile(dir / "programdata/Kex/activelang", "ACTIVELANG=Q\r\n");
  ASSERT_EQ(Prepare(KEX_PROGRAM_DIR), StartupResult::Ready);
  EXPECT_EQ(ctx.language(151), "Page");
  EXPECT_EQ(ctx.language(152), "of");
  ASSERT_EQ(boxes.shown.size(), 1u);
  // The expected text is built from the loaded table, entry 429 with the name put in, so a change
  // of its wording in the language file doesn't break this line.
  EXPECT_EQ(boxes.shown[0].text, EntryWithName(ctx.language(429), "Q"));
  EXPECT_NE(boxes.shown[0].text.find("English"), std::string::npos);
  EXPECT_EQ(boxes.shown[0].icon, BoxIcon::Exclamation);
}
