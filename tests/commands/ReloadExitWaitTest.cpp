// Reloading and opening with the save decision for changed marks, the
// exit words through the one exit routine, and WAIT.
#include <gtest/gtest.h>

#include "CommandFixture.h"

using kex::BoxAnswer;
using Calls = std::vector<std::string>;

namespace {

struct ReloadFixture : kextest::CommandFixture {
  ReloadFixture() {
    target.ReportFile = "/r/a.kex";
    target.Address = "/r/a.kex";
  }
};

// Run returns the calls of that one command, not those of earlier ones. The marks are settled
// before the report is reloaded, and the ZULCMD form also drops the frozen panes. With a hidden
// window the KEXCMD form leaves the marks alone and just exits.
TEST(Reload, BothPrefixes) {
  ReloadFixture f;
  EXPECT_EQ(f.Run("KEXCMDREFRESH"), (Calls{"ClearAnnotations", "ReloadReport"}));
  EXPECT_EQ(f.Run("ZULCMDREFRESH"), (Calls{"ClearAnnotations", "ClearFrozenPanes", "ReloadReport"}));
  f.target.Visible = false;
  EXPECT_EQ(f.Run("KEXCMDREFRESH"), Calls{"ExitViewer"});
}

// Here the marks go first, as in a reload, but the frozen panes are not touched because the
// program exits.
TEST(Reload, HiddenWindowWithTheViewerPrefixSettlesMarksFirst) {
  ReloadFixture f;
  f.target.Visible = false;
  EXPECT_EQ(f.Run("ZULCMDREFRESH"), (Calls{"ClearAnnotations", "ExitViewer"}));
}

// Each row gives the settings, the user's answers and the calls that must follow. With autosave on
// and saving allowed, the write comes without a question. With autosave off, Yes writes first, No
// drops the changes and Cancel stops everything. ClearAnnotations follows a write only if that
// write succeeded.
TEST(Reload, ChangedMarksAreSavedOrAskedAbout) {
  const std::string write = "WriteAnnotatedReport [/r/a.kex] [/r/] 1";
  struct Case {
    int autoSave;
    std::string saveAllowed;
    bool writeSucceeds;
    std::vector<BoxAnswer> answers;  // one per box expected
    Calls expected;
  } cases[] = {
      {1, "Y", true, {}, {write, "ClearAnnotations", "ReloadReport"}},
      // A failed write keeps the report and its marks.
      {1, "Y", false, {}, {write}},
      {0, "Y", true, {BoxAnswer::Yes}, {write, "ClearAnnotations", "ReloadReport"}},
      {0, "Y", true, {BoxAnswer::No}, {"ClearAnnotations", "ReloadReport"}},
      {0, "Y", true, {BoxAnswer::Cancel}, {}},
      {0, "Y", false, {BoxAnswer::Yes}, {write}},
      // A report that may not be saved writes nothing; its changes go only
      // when the user lets them, autosave or not.
      {1, "N", true, {BoxAnswer::Ok}, {"ClearAnnotations", "ReloadReport"}},
      {0, "N", true, {BoxAnswer::Cancel}, {}},
  };
  for (const Case& c : cases) {
    ReloadFixture f;
    f.options.AutoSave = c.autoSave;
    f.target.Save = c.saveAllowed;
    f.target.Changed = true;
    f.target.WriteSucceeds = c.writeSucceeds;
    f.boxes.answers.assign(c.answers.begin(), c.answers.end());
    EXPECT_EQ(f.Run("KEXCMDREFRESH"), c.expected) << c.autoSave << c.saveAllowed << c.writeSucceeds;
    ASSERT_EQ(f.boxes.shown.size(), c.answers.size());
    if (!c.answers.empty()) {
      // Where saving is forbidden there is nothing to say Yes to, so the box offers just OK or
      // Cancel and has its own text.
      const bool forbidden = c.saveAllowed != "Y";
      EXPECT_EQ(f.boxes.shown[0].text, forbidden ? "<449>" : "<386>");
      EXPECT_EQ(f.boxes.shown[0].title, "<0>");
      EXPECT_EQ(f.boxes.shown[0].buttons, forbidden ? kex::BoxButtons::OkCancel : kex::BoxButtons::YesNoCancel);
    }
  }
}

// The answers are used up in order: Cancel stops the first command, No lets the second one open.
// Unlike a reload, no ClearAnnotations call comes before OpenReport.
TEST(Reload, OpenAskedForOnCancelOpensNothing) {
  ReloadFixture f;
  f.target.Changed = true;
  f.options.AutoSave = 0;
  f.boxes.answers = {BoxAnswer::Cancel, BoxAnswer::No};
  EXPECT_EQ(f.Run("KEXCMDLOADREPORT=/r/b.kex"), Calls{});
  EXPECT_EQ(f.Run("KEXCMDLOADREPORT=/r/b.kex"), Calls{"OpenReport [/r/b.kex]"});
}

// Without an argument, KEXCMDEXECUTEANDEXIT has nothing to execute and simply exits.
TEST(Exit, EveryExitWordGoesThroughTheExitRoutine) {
  for (const char* word : {"KEXCMDEXITVIEWER", "ZULCMDEXITVIEWER", "KEXCMDEXECUTEANDEXIT"}) {
    kextest::CommandFixture f;
    EXPECT_EQ(f.Run(word), Calls{"ExitViewer"}) << word;
    // Once the program ends, nothing else runs.
    EXPECT_EQ(f.Run("KEXCMDNEXTPAGE"), Calls{}) << word;
  }
}

// The exit routine may be refused. The interpreter goes by its result, not by the fact that it was
// called, so later commands still run.
TEST(Exit, StayingOpenLeavesTheViewerWorking) {
  kextest::CommandFixture f;
  f.target.ExitAccepted = false;
  EXPECT_EQ(f.Run("KEXCMDEXITVIEWER"), Calls{"ExitViewer"});
  EXPECT_EQ(f.Run("KEXCMDNEXTPAGE"), Calls{"GoToNextPage"});
}

TEST(Exit, PromptAsksWithTheWindowCaption) {
  kextest::CommandFixture f;
  f.target.Caption = "Sales 2026";
  // No has to come first: it leaves the viewer running, so the second prompt can still be shown
  // and accepted.
  f.boxes.answers = {BoxAnswer::No, BoxAnswer::Yes};
  EXPECT_EQ(f.Run("KEXCMDPROMPTEXITVIEWER"), Calls{});
  EXPECT_EQ(f.Run("KEXCMDPROMPTEXITVIEWER"), Calls{"ExitViewer"});
  ASSERT_EQ(f.boxes.shown.size(), 2u);
  EXPECT_EQ(f.boxes.shown[0].text, "<315>");
  EXPECT_EQ(f.boxes.shown[0].title, "Sales 2026");
  EXPECT_EQ(f.boxes.shown[0].buttons, kex::BoxButtons::YesNo);
  EXPECT_EQ(f.Run("ZULCMDPROMPTEXITVIEWER"), Calls{});
}

// The argument is itself a command with its own "=". Cut at that second sign it would be a bare
// KEXCMDZOOM, which is refused with a box; the check that no box was shown rules that out.
TEST(Exit, ExecuteAndExitRunsItsWholeArgumentFirst) {
  kextest::CommandFixture f;
  EXPECT_EQ(f.Run("KEXCMDEXECUTEANDEXIT=KEXCMDZOOM=50"),
            (Calls{"SetZoomFactor 0.5", "Lupas 0", "ExitViewer"}));
  EXPECT_TRUE(f.boxes.shown.empty());
}

// The page is repainted once, then events are pumped until enough seconds have changed. At least
// one pass is made, even for 0, a negative number or no number. A fraction takes one more whole
// change: 1.5 needs 2 passes and 0.2 needs 1.
TEST(Wait, CountsChangesOfTheClockSecond) {
  struct Case {
    const char* command;
    int passes;
  } cases[] = {
      {"KEXCMDWAIT=0", 1},  {"KEXCMDWAIT", 1},       {"KEXCMDWAIT=-3", 1},
      {"KEXCMDWAIT=2", 2},  {"KEXCMDWAIT=1.5", 2},   {"KEXCMDWAIT=0.2", 1},
      {"KEXCMDWAIT=3", 3},
  };
  for (const Case& c : cases) {
    kextest::CommandFixture f;  // the clock moves one second at every reading
    EXPECT_EQ(f.Run(c.command), Calls{"RepaintPage"}) << c.command;
    EXPECT_EQ(f.pump.passes, c.passes) << c.command;
  }
}

// With the clock standing still the five seconds never pass, so the exit command run in the third
// pass is the one thing that can end the loop.
TEST(Wait, EndsWhenTheProgramEndsMeanwhile) {
  kextest::CommandFixture f;
  f.clock.step = 0;  // a clock that never moves
  f.pump.onPass = [&] {
    if (f.pump.passes == 3) f.interp.RunViewerCommand("KEXCMDEXITVIEWER", kex::CommandOrigin::UserClick);
  };
  f.Run("KEXCMDWAIT=5");
  EXPECT_EQ(f.pump.passes, 3);
}

// The command is run once in each of the two passes, after the repaint that opens the wait.
TEST(Wait, EventsDuringAWaitRunCommands) {
  kextest::CommandFixture f;
  f.pump.onPass = [&] { f.interp.RunViewerCommand("KEXCMDNEXTPAGE", kex::CommandOrigin::UserClick); };
  EXPECT_EQ(f.Run("KEXCMDWAIT=2"), (Calls{"RepaintPage", "GoToNextPage", "GoToNextPage"}));
}

// Each wait repaints, and each repaint starts another wait, so without a limit this would recurse
// until the stack is used up. The repaints are counted to show that the limit itself is what
// stopped it.
TEST(Nesting, CommandsThatCallThemselvesStop) {
  kextest::CommandFixture f;
  int repaints = 0;
  f.target.OnRepaint = [&] {
    ++repaints;
    f.interp.RunViewerCommand("KEXCMDWAIT", kex::CommandOrigin::Automatic);
  };
  f.Run("KEXCMDWAIT");
  EXPECT_EQ(repaints, kex::kMaxCommandNesting);
  // A deep chain of commands inside commands ends as well.
  std::string chain;
  for (int i = 0; i < 200; ++i) chain += "KEXCMDEXECUTEANDEXIT=";
  // Refusing the exit keeps the program running, so each level still reaches its own ExitViewer on
  // the way back. That makes the number of calls equal to the number of levels that ran.
  f.target.ExitAccepted = false;
  f.Run(chain + "KEXCMDNEXTPAGE");
  EXPECT_EQ(f.target.Calls.size(), static_cast<size_t>(kex::kMaxCommandNesting));
}

}  // namespace
