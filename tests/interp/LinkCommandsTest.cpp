/*
 * Checks the commands for links, viewer commands and barcode sizes. LINK only sets a link waiting,
 * and the next text run drawn turns it into an area. An EXEC applied outside a pass reaches the
 * host at once; one met while a line is drawn waits, as a POSTSHOW does in either case, until
 * RunQueuedViewerCommands hands both kinds over, the EXECs first. The tests feed in whole lines or
 * single commands and compare what the layout, the link areas or the host then hold.
 */
#include "interp/LinkCommands.h"

#include <gtest/gtest.h>

#include "interp/DrawCommand.h"
#include "interp/InterpFixture.h"

using namespace kex;
using kextest::InterpFixture;

namespace {

std::vector<std::string> Targets(const InterpFixture& f) {
  std::vector<std::string> t;
  for (const LinkArea& a : f.ctx.Links.Areas) t.push_back(a.Target);
  return t;
}

}  // namespace

TEST(LinkCommand, TheNextTextRunBecomesALinkToTheWholeTarget) {
  struct Case {
    std::vector<std::string> lines;
    std::vector<std::string> targets;  // of the areas placed, in order
    int16_t pendingAfter;
  };
  // A target is everything after the first "=", further "=" and commas included; a blank in front
  // stays and one at the end goes. One link serves one run: in the first row "Go" takes it, the
  // empty block ends that run, and "rest" gets no area.
  const Case cases[] = {
      {{"{LINK=KEXCMDGOTOPAGE=3}Go{}rest"}, {"KEXCMDGOTOPAGE=3"}, 0},
      {{"{LINK=https://example.com/a?b=c,d}x"}, {"https://example.com/a?b=c,d"}, 0},
      {{"{LINK= spaced }x"}, {" spaced"}, 0},
      {{"{LINK=a}A{LINK=b}B"}, {"a", "b"}, 0},
      // Cancelled before any run takes it.
      {{"{LINK=a;NOLINK}text"}, {}, 0},
      {{"{LINK=a;endlink}text"}, {}, 0},
      // Waits for the next line when its own has no run after it.
      {{"text{LINK=a}", "next"}, {"a"}, 0},
      {{"text{LINK=a}"}, {}, 1},
  };
  for (const Case& c : cases) {
    InterpFixture f;
    // The lines of a case share one fixture, so a link left waiting by the first can be taken by
    // the second.
    for (const std::string& line : c.lines) f.Draw(line);
    EXPECT_EQ(Targets(f), c.targets) << c.lines[0];
    EXPECT_EQ(f.layout().LinkPending, c.pendingAfter) << c.lines[0];
  }
}

TEST(LinkCommand, EachLinkTakesTheNextIndexAndTheTooltipFollowsLinkTips) {
  InterpFixture f;
  f.layout().LinkTips = "N";
  f.Draw("{LINK=a}A{LINK=b}B");
  ASSERT_EQ(f.ctx.Links.Areas.size(), 2u);
  EXPECT_EQ(f.ctx.Links.Areas[0].Index, 1);
  EXPECT_EQ(f.ctx.Links.Areas[1].Index, 2);
  EXPECT_FALSE(f.ctx.Links.Areas[0].Tooltip);
  EXPECT_EQ(f.layout().LinkCounter, 2);
  // LINK is carried out in a hidden non-printing region too.
  f.layout().PrintRegion = 0;
  f.layout().ShowNonPrinting = 0;
  // Changed midway: the tooltip follows LinkTips as it stands for this line, not as it was for the
  // areas placed before.
  f.layout().LinkTips = "Y";
  f.Draw("{LINK=c}C");
  ASSERT_EQ(f.ctx.Links.Areas.size(), 3u);
  EXPECT_EQ(f.ctx.Links.Areas[2].Target, "c");
  EXPECT_TRUE(f.ctx.Links.Areas[2].Tooltip);
}

TEST(ExecCommand, RunsOnlyWhileArmedOnceOrAlwaysInTheViewer) {
  struct Case {
    const char* name;
    std::vector<std::string> commands;
    std::vector<std::string> run;
    int16_t armed = 1;
  };
  // The form is EXEC=target,mode,place, and a missing or empty mode counts as ONCE. A target that
  // runs is remembered in either mode, but only ONCE heeds that, so "t,ALWAYS" followed by
  // "t,ONCE" runs t one time. A mode or place that is not known runs nothing: in
  // "KEXCMDRESIZEWINDOW=800,600" the 600 after the comma is read as the mode.
  const Case cases[] = {
      {"unarmed", {"EXEC=KEXCMDNEXTPAGE", "EXEC=KEXCMDNEXTPAGE,ALWAYS"}, {}, 0},
      {"once by default", {"EXEC=KEXCMDNEXTPAGE", "EXEC=KEXCMDNEXTPAGE"}, {"KEXCMDNEXTPAGE"}},
      {"EXECUTE is EXEC", {"execute=KEXCMDNEXTPAGE", "EXEC=KEXCMDNEXTPAGE"}, {"KEXCMDNEXTPAGE"}},
      {"always", {"EXEC=t,ALWAYS", "EXEC=t,ALWAYS"}, {"t", "t"}},
      {"always is remembered", {"EXEC=t,ALWAYS", "EXEC=t,ONCE"}, {"t"}},
      {"mode and place upper-cased", {"EXEC=t,once,viewer", "EXEC=u,always,both", "EXEC=v,,Both"},
       {"t", "u", "v"}},
      {"case-sensitive targets", {"EXEC=t", "EXEC=T"}, {"t", "T"}},
      {"no blank allowed before the mode", {"EXEC=t, ALWAYS", "EXEC=t,ONCE "}, {}},
      {"the target ends at the comma", {"EXEC=KEXCMDRESIZEWINDOW=800,600"}, {}},
      // Meant for the printer: not run, not remembered.
      {"print only", {"EXEC=t,ONCE,PRINT", "EXEC=t"}, {"t"}},
      {"unknown place", {"EXEC=t,ALWAYS,SCREEN"}, {}},
      {"empty target", {"EXEC=", "EXEC=,ALWAYS"}, {}},
  };
  for (const Case& c : cases) {
    InterpFixture f;
    f.ctx.ExecArmed = c.armed;
    for (const std::string& command : c.commands) ApplyDrawCommand(f.ctx, command);
    EXPECT_EQ(f.host.viewerCommands, c.run) << c.name;
    // A command that is refused is dropped without a message box.
    EXPECT_TRUE(f.boxes.shown.empty()) << c.name;
  }
}

TEST(ExecCommand, OnceHoldsForTheWholeRunAcrossPagesAndLoads) {
  InterpFixture f;
  f.ctx.ExecArmed = 1;
  ApplyDrawCommand(f.ctx, "EXEC=KEXCMDNEXTPAGE");
  // Neither reset empties the list of targets already run, so the second EXEC below adds nothing.
  ResetPageLayout(f.ctx);
  ResetLayoutForLoad(f.ctx);
  ApplyDrawCommand(f.ctx, "EXEC=KEXCMDNEXTPAGE");
  EXPECT_EQ(f.host.viewerCommands, std::vector<std::string>{"KEXCMDNEXTPAGE"});
}

TEST(ExecCommand, AFullListStillRunsNewTargetsButRemembersNoMore) {
  InterpFixture f;
  f.ctx.ExecArmed = 1;
  // With 250 slots this applies t1 to t251. Each is new and runs, which makes 251 commands, but
  // t251 finds no slot left to be remembered in.
  for (int i = 1; i <= TextSlotList::kSlots + 1; ++i) ApplyDrawCommand(f.ctx, "EXEC=t" + std::to_string(i));
  EXPECT_EQ(f.host.viewerCommands.size(), 251u);
  ApplyDrawCommand(f.ctx, "EXEC=t250");  // remembered
  ApplyDrawCommand(f.ctx, "EXEC=t251");  // not: runs again
  EXPECT_EQ(f.host.viewerCommands.size(), 252u);
  EXPECT_EQ(f.host.viewerCommands.back(), "t251");
}

TEST(ExecCommand, MetWhileAPassRunsItWaitsUntilThePageIsDone) {
  InterpFixture f;
  f.ctx.ExecArmed = 1;
  f.Draw("a{EXEC=KEXCMDNEXTPAGE,ALWAYS;POSTSHOW=after}b{EXEC=KEXCMDZOOM=150}");
  f.Draw("{EXEC=KEXCMDZOOM=150}");  // already met once on this page
  EXPECT_TRUE(f.host.viewerCommands.empty());
  // A target counts as met when it is queued, not when it runs, so the zoom stands here once.
  // "after" is not in this list, as POSTSHOW commands are kept apart; it runs last although it was
  // met before the zoom.
  EXPECT_EQ(f.ctx.PendingExecs, (std::vector<std::string>{"KEXCMDNEXTPAGE", "KEXCMDZOOM=150"}));
  // The disarmed state at the end does not hold back what was met armed.
  f.ctx.ExecArmed = 0;
  RunQueuedViewerCommands(f.ctx);
  EXPECT_EQ(f.host.viewerCommands, (std::vector<std::string>{"KEXCMDNEXTPAGE", "KEXCMDZOOM=150", "after"}));
  // Each command must find the pass over, because a command may itself show and draw another page.
  EXPECT_EQ(f.host.passActiveAtCommand, (std::vector<bool>{false, false, false}));
  EXPECT_TRUE(f.ctx.PendingExecs.empty());
}

TEST(PostShowCommand, QueuedWholeInOrderRunOnceAndEmptied) {
  InterpFixture f;
  // Unlike EXEC, POSTSHOW keeps the comma and what follows it as part of the command, and a
  // repeated command is queued again.
  f.Draw("{POSTSHOW=KEXCMDRESIZEWINDOW=800,600}x{POSTSHOW=b;POSTSHOW=KEXCMDRESIZEWINDOW=800,600}");
  EXPECT_TRUE(f.host.viewerCommands.empty());
  RunQueuedViewerCommands(f.ctx);
  EXPECT_EQ(f.host.viewerCommands,
            (std::vector<std::string>{"KEXCMDRESIZEWINDOW=800,600", "b", "KEXCMDRESIZEWINDOW=800,600"}));
  RunQueuedViewerCommands(f.ctx);
  EXPECT_EQ(f.host.viewerCommands.size(), 3u);
}

TEST(PostShowCommand, The251stOfOneDisplayIsDropped) {
  InterpFixture f;
  for (int i = 1; i <= 251; ++i) ApplyDrawCommand(f.ctx, "POSTSHOW=c" + std::to_string(i));
  RunQueuedViewerCommands(f.ctx);
  // The first 250 are kept and the late one is lost. The check stops the test on a wrong size,
  // since front() and back() need a list that is not empty.
  ASSERT_EQ(f.host.viewerCommands.size(), 250u);
  EXPECT_EQ(f.host.viewerCommands.front(), "c1");
  EXPECT_EQ(f.host.viewerCommands.back(), "c250");
  EXPECT_TRUE(f.boxes.shown.empty());
}

TEST(PostShowCommand, ACommandShowingAPageRunsEverythingQueuedExactlyOnce) {
  InterpFixture f;
  // "turn" shows the next page, whose line queues its own command; the
  // display of that page runs what is queued, its own and what was left.
  f.host.onCommand = [&](const std::string& c) {
    // Without this return "page2" would queue and run itself again without end.
    if (c != "turn") return;
    f.Draw("{POSTSHOW=page2}");
    RunQueuedViewerCommands(f.ctx);
  };
  f.Draw("{POSTSHOW=turn;POSTSHOW=second}");
  RunQueuedViewerCommands(f.ctx);
  // "second" was still queued when "turn" drew the new page. That page's own command runs before
  // it, and the outer run does not repeat what the inner one has done.
  EXPECT_EQ(f.host.viewerCommands, (std::vector<std::string>{"turn", "page2", "second"}));
}

TEST(BarcodeSizeCommands, OnlyNumbersAboveZeroAreTaken) {
  struct Case {
    const char* command;
    double width, height;
  };
  // Widths start from 7 and heights from 0, so a 7 in the width column means BARWIDTH was refused
  // or not given. The number is read from the front of the value and the rest ignored: " 250twips"
  // gives 250 and "3=4" gives 3. 1e999 is too large for a double and changes nothing.
  const Case cases[] = {
      {"BARWIDTH=15", 15, 0},     {"BARWIDTH=2.5", 2.5, 0},  {"BARWIDTH=3=4", 3, 0},
      {"BARWIDTH=0", 7, 0},       {"BARWIDTH=-2", 7, 0},     {"BARWIDTH=abc", 7, 0},
      {"BARWIDTH=1e999", 7, 0},   {"BARHEIGHT=400", 7, 400}, {"barheight= 250twips", 7, 250},
      {"BARHEIGHT=0", 7, 0},
  };
  for (const Case& c : cases) {
    InterpFixture f;
    f.layout().Barcode.BarWidth = 7;
    ApplyDrawCommand(f.ctx, c.command);
    EXPECT_EQ(f.layout().Barcode.BarWidth, c.width) << c.command;
    EXPECT_EQ(f.layout().Barcode.BarHeight, c.height) << c.command;
    EXPECT_TRUE(f.boxes.shown.empty()) << c.command;
  }
}
