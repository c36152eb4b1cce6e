// Command text in, actions on the window out: the prefixes, the words and
// their arguments.
#include <gtest/gtest.h>

#include "CommandFixture.h"
#include "viewer/commands/ViewerCommand.h"

using kex::CommandOrigin;
using Calls = std::vector<std::string>;

namespace {

// One row of a table: a command text and the exact calls it must cause, in order. An empty list
// means that nothing may happen.
struct Case {
  const char* command;
  Calls expected;
};

// Each row gets a new window, so no row depends on the one before it. Boxes are forbidden for the
// whole table, which is why commands that are refused with a message have tests of their own.
void ExpectTable(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    kextest::CommandFixture f;
    f.target.ReportFile = "/r/a.kex";
    EXPECT_EQ(f.Run(c.command), c.expected) << c.command;
    EXPECT_TRUE(f.boxes.shown.empty()) << c.command;
  }
}

// Argument ends at the second "=", while Rest keeps everything after the first. Field counts from
// 1 and reads Argument: "3,x" has two fields, so field 3 is empty although Rest goes on to "y".
// The prefix has to stand at the very start, in upper or lower case, and alone it is already a
// command.
TEST(ViewerCommandParse, PrefixWordArgumentAndRest) {
  auto c = kex::ParseViewerCommand("kexCmdGoToPage=3,x=7,y");
  ASSERT_TRUE(c);
  EXPECT_FALSE(c->ViewerPrefix);
  EXPECT_EQ(c->Word, "GOTOPAGE");
  EXPECT_EQ(c->Argument, "3,x");
  EXPECT_EQ(c->Rest, "3,x=7,y");
  EXPECT_EQ(c->Field(2), "x");
  EXPECT_EQ(c->Field(3), "");
  EXPECT_TRUE(kex::ParseViewerCommand("ZULCMD")->ViewerPrefix);
  EXPECT_FALSE(kex::ParseViewerCommand(" KEXCMDNEXTPAGE"));
  EXPECT_FALSE(kex::ParseViewerCommand("KEXCM"));
  EXPECT_FALSE(kex::ParseViewerCommand("http://x/KEXCMDNEXTPAGE"));
}

// The number must be exactly 0 or 1 and is not rounded, so 0.5 is Neither. A missing argument or
// plain text such as "Y" reads as 0 and therefore means Off. In "1,0" just the first field counts,
// which gives On.
TEST(ViewerCommandParse, OnOffReadsTheFirstFieldAsANumber) {
  struct {
    const char* text;
    kex::OnOff expected;
  } cases[] = {
      {"KEXCMDSTATUSBAR", kex::OnOff::Off},     {"KEXCMDSTATUSBAR=0", kex::OnOff::Off},
      {"KEXCMDSTATUSBAR=Y", kex::OnOff::Off},   {"KEXCMDSTATUSBAR=1", kex::OnOff::On},
      {"KEXCMDSTATUSBAR= 1.0", kex::OnOff::On}, {"KEXCMDSTATUSBAR=1,0", kex::OnOff::On},
      {"KEXCMDSTATUSBAR=&H1", kex::OnOff::On},  {"KEXCMDSTATUSBAR=2", kex::OnOff::Neither},
      {"KEXCMDSTATUSBAR=0.5", kex::OnOff::Neither}, {"KEXCMDSTATUSBAR=-1", kex::OnOff::Neither},
  };
  for (const auto& c : cases) EXPECT_EQ(kex::ReadOnOff(*kex::ParseViewerCommand(c.text)), c.expected) << c.text;
}

// Unknown words are ignored without a box. Which words are known depends on the prefix: KEXCMDZOOM
// works, but ZULCMDZOOM does nothing.
TEST(ViewerCommandWords, PrefixCaseAndUnknownWords) {
  ExpectTable({
      {"kexcmdnextpage", {"GoToNextPage"}},
      {"ZulCmdNextPage", {"GoToNextPage"}},
      {"KEXCMDNEXTPAGE=ignored", {"GoToNextPage"}},
      // Not trimmed: a blank makes the word unknown.
      {"KEXCMDNEXTPAGE =1", {}},
      {"KEXCMD NEXTPAGE", {}},
      // A leading blank is no command; it names nothing to open either.
      {" KEXCMDNEXTPAGE", {}},
      {"KEXCMDNOSUCHWORD=1", {}},
      {"KEXCMD", {}},
      // Words that only reports use.
      {"ZULCMDSENDBYMAIL=a@b.org", {}},
      {"ZULCMDPRINT", {}},
      {"ZULCMDZOOM=100", {}},
      {"ZULCMDSTATUSBAR=0", {}},
      {"ZULCMDGOTOSECTION=North", {}},
  });
}

// Page numbers are rounded with halves going to the even neighbour, so 3.5 gives 4 but 2.5 gives
// 2. Blanks between digits are skipped, "&H" starts a hexadecimal number, and 1e30 is held at the
// largest 32-bit integer instead of overflowing. A page number ends at a second "=", whereas
// section names and addresses keep theirs. Zoom is given in percent and passed on as a factor: 75
// becomes 0.75.
TEST(ViewerCommandWords, PagesSectionsMailZoomAndFind) {
  ExpectTable({
      {"KEXCMDPRINT", {"SetShowNonPrinting 1", "DrawCurrentPage"}},
      {"KEXCMDNOPRINT", {"SetShowNonPrinting 0", "DrawCurrentPage"}},
      {"KEXCMDFIRSTPAGE", {"GoToFirstPage"}},
      {"ZULCMDFIRSTPAGE", {"GoToFirstPage"}},
      {"KEXCMDPREVIOUSPAGE", {"GoToPreviousPage"}},
      {"ZULCMDPREVIOUSPAGE", {"GoToPreviousPage"}},
      {"ZULCMDNEXTPAGE", {"GoToNextPage"}},
      {"KEXCMDLASTPAGE", {"GoToLastPage"}},
      {"ZULCMDLASTPAGE", {"GoToLastPage"}},
      // Without a number the go-to-page window asks.
      {"KEXCMDGOTOPAGE", {"GoToPageNumber 0"}},
      {"ZULCMDGOTOPAGE=", {"GoToPageNumber 0"}},
      {"KEXCMDGOTOPAGE=abc", {"GoToPageNumber 0"}},
      {"KEXCMDGOTOPAGE=3.5", {"GoToPageNumber 4"}},
      {"KEXCMDGOTOPAGE=2.5", {"GoToPageNumber 2"}},
      {"KEXCMDGOTOPAGE= 1 2", {"GoToPageNumber 12"}},
      {"KEXCMDGOTOPAGE=&H10", {"GoToPageNumber 16"}},
      {"KEXCMDGOTOPAGE=7=8", {"GoToPageNumber 7"}},
      {"KEXCMDGOTOPAGE=40000", {"GoToPageNumber 40000"}},
      {"KEXCMDGOTOPAGE=1e30", {"GoToPageNumber 2147483647"}},
      {"KEXCMDGOTOSECTION=  North Region  ", {"GoToSection [North Region]"}},
      {"KEXCMDGOTOSECTION=a=b", {"GoToSection [a=b]"}},
      {"KEXCMDSENDBYMAIL=a@x.org,b@y.org", {"SendReportByMail [a@x.org,b@y.org]"}},
      {"KEXCMDZOOMIN", {"Lupas 1"}},
      {"KEXCMDZOOMOUT", {"Lupas 2"}},
      {"KEXCMDZOOM=75", {"SetZoomFactor 0.75", "Lupas 0"}},
      {"KEXCMDZOOM=100.0", {"SetZoomFactor 1", "Lupas 0"}},
      {"KEXCMDZOOM=300", {"SetZoomFactor 3", "Lupas 0"}},
      {"KEXCMDSCROLLBOTTOM", {"SetVScrollValue 200"}},
      {"KEXCMDSEARCHDIALOG", {"ShowFindDialog"}},
      {"KEXCMDFINDDIALOG", {"ShowFindDialog"}},
      {"ZULCMDLOADREPORT", {"OpenReport []"}},
      {"ZULCMDLOADREPORT=", {"OpenReport []"}},
      // The address keeps its "=" signs: a query is part of it.
      {"KEXCMDLOADREPORT=http://h/r.kex?id=5&x=1", {"OpenReport [http://h/r.kex?id=5&x=1]"}},
  });
}

// Blanks are trimmed around the whole argument before it is split, not around each field. So the
// flag in "  Total,1  " is "1" and counts, while the first flag in "Total, 1,1" is " 1" and does
// not. A quote that is never closed takes the rest as the search text.
TEST(ViewerCommandWords, FindTextAndFlags) {
  ExpectTable({
      {"KEXCMDFIND=\"Total\",1,1", {"Find [Total] case 1 start 1"}},
      {"KEXCMDFIND=Total", {"Find [Total] case 0 start 0"}},
      {"KEXCMDSEARCH=Total,0,1", {"Find [Total] case 0 start 1"}},
      {"KEXCMDFIND=  Total,1  ", {"Find [Total] case 1 start 0"}},
      // Flags are exactly "1", not trimmed.
      {"KEXCMDFIND=Total, 1,1", {"Find [Total] case 0 start 1"}},
      // A quoted text may hold commas; the flags follow its closing quote.
      {"KEXCMDFIND=\"a,b\",1,0", {"Find [a,b] case 1 start 0"}},
      {"KEXCMDFIND=\"a,b\",0,1", {"Find [a,b] case 0 start 1"}},
      // And "=" signs.
      {"KEXCMDFIND=x=y", {"Find [x=y] case 0 start 0"}},
      {"KEXCMDFIND=\"open", {"Find [open] case 0 start 0"}},
      {"KEXCMDFIND", {"Find [] case 0 start 0"}},
  });
}

// The window state is set to 0 first, even when no usable number follows. A field that is missing,
// zero or not a number skips its own setter and leaves the other one working, and so does a
// negative size. Zero therefore cannot be used as a position: "0,0" moves nothing. Fractions are
// rounded, as 6000.4 to 6000.
TEST(ViewerCommandWords, WindowStateSizeAndPlace) {
  ExpectTable({
      {"KEXCMDMINIMIZE", {"SetWindowState 1"}},
      {"KEXCMDMAXIMIZE", {"SetWindowState 2"}},
      {"KEXCMDRESIZEWINDOW=8000,6000", {"SetWindowState 0", "SetWindowWidth 8000", "SetWindowHeight 6000"}},
      {"KEXCMDRESIZEWINDOW=8000", {"SetWindowState 0", "SetWindowWidth 8000"}},
      {"KEXCMDRESIZEWINDOW=0,6000.4", {"SetWindowState 0", "SetWindowHeight 6000"}},
      {"KEXCMDRESIZEWINDOW=-5,x", {"SetWindowState 0"}},
      // Top first, then left.
      {"KEXCMDMOVEWINDOW=100,200", {"SetWindowState 0", "SetWindowTop 100", "SetWindowLeft 200"}},
      {"KEXCMDMOVEWINDOW=0,0", {"SetWindowState 0"}},
      {"KEXCMDMOVEWINDOW=,300", {"SetWindowState 0", "SetWindowLeft 300"}},
      {"ZULCMDMOVEWINDOW=100,200", {}},
  });
}

// Groups follow the On, Off and Neither reading: no argument hides, while 2 or 0.5 changes
// nothing. Hiding the direction buttons also hides their menu entries and moves the zoom box from
// 2625 to 800. The calls are compared in order, so buttons come first, then menu entries, then the
// zoom box.
TEST(ViewerCommandWords, ButtonGroups) {
  auto buttons = [](std::initializer_list<int> positions, bool on) {
    Calls c;
    for (int p : positions) c.push_back("SetToolbar1ButtonVisible " + std::to_string(p) + (on ? " 1" : " 0"));
    return c;
  };
  auto plus = [](Calls a, const Calls& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const Calls pageMenu0{"SetMenuEntryVisible go_firstpage 0", "SetMenuEntryVisible go_lastpage 0",
                        "SetMenuEntryVisible go_topage 0",    "SetMenuEntryVisible go_nextpage 0",
                        "SetMenuEntryVisible go_previouspage 0", "SetMenuEntryVisible ratuta 0"};
  Calls pageMenu1;
  // The entry is taken by value because replace changes it in place; pageMenu0 must keep its zeros
  // for the rows that hide. Swapping the last character turns each " 0" into " 1".
  for (std::string s : pageMenu0) pageMenu1.push_back(s.replace(s.size() - 1, 1, "1"));
  ExpectTable({
      // The reload button word always hides.
      {"KEXCMDREFRESHBUTTON=1", plus(buttons({27, 36}, false), {"SetMenuEntryVisible reloadreport 0"})},
      {"ZULCMDREFRESHBUTTON=0", plus(buttons({27, 36}, false), {"SetMenuEntryVisible reloadreport 0"})},
      {"KEXCMDDIRBUTTONS=0", plus(plus(buttons({1, 2, 3, 4, 5, 6}, false), pageMenu0), {"SetZoomBoxLeft 800"})},
      {"ZULCMDDIRBUTTONS=1", plus(plus(buttons({1, 2, 3, 4, 5, 6}, true), pageMenu1), {"SetZoomBoxLeft 2625"})},
      {"KEXCMDDIRBUTTONS=2", {}},
      {"KEXCMDSIZEBUTTONS=0", plus(buttons({7, 8, 9}, false), {"SetZoomBoxVisible 0"})},
      {"ZULCMDSIZEBUTTONS=0", {}},
      {"KEXCMDFINDBUTTONS=1", buttons({10, 11, 12}, true)},
      {"KEXCMDPRINTBUTTON", buttons({17}, false)},
      {"KEXCMDPRINTSETUPBUTTON=0",
       plus(buttons({18}, false), {"SetMenuEntryVisible printme 0", "SetMenuEntryVisible ratuuu 0"})},
      {"KEXCMDMAILBUTTON=0", buttons({19, 20}, false)},
      {"KEXCMDOPENBUTTON=0", buttons({21}, false)},
      {"KEXCMDSAVEBUTTON=1", buttons({22}, true)},
      {"KEXCMDEXPORTBUTTON=0", buttons({23}, false)},
      {"KEXCMDEXPORTBUTTON=0.5", {}},
  });
}

// One window is kept through all the steps, because each builds on the last. After the first step
// the option is 0, so the 3 and the ZULCMD form show that they change nothing, and the final 1
// shows that the option can still be switched on.
TEST(ViewerCommandWords, MoveWithHand) {
  kextest::CommandFixture f;
  f.Run("KEXCMDMOVEWITHHAND=0");
  EXPECT_EQ(f.options.HandPanEnabled, 0);
  f.Run("KEXCMDMOVEWITHHAND=3");
  EXPECT_EQ(f.options.HandPanEnabled, 0);
  f.Run("ZULCMDMOVEWITHHAND=1");
  EXPECT_EQ(f.options.HandPanEnabled, 0);
  f.Run("KEXCMDMOVEWITHHAND=1");
  EXPECT_EQ(f.options.HandPanEnabled, 1);
}

// The factor has to match one of the fixed steps exactly: 99.99 is not rounded to 100, and a
// missing or unreadable number is refused as well. The zoom stays at 1 and no call reaches the
// window.
TEST(ViewerCommandWords, ZoomOutsideTheStepsIsRefused) {
  for (const char* text : {"KEXCMDZOOM=110", "KEXCMDZOOM", "KEXCMDZOOM=abc", "KEXCMDZOOM=99.99"}) {
    kextest::CommandFixture f;
    EXPECT_EQ(f.Run(text), Calls{}) << text;
    ASSERT_EQ(f.boxes.shown.size(), 1u) << text;
    EXPECT_EQ(f.boxes.shown[0].text, "<486>");
    EXPECT_EQ(f.boxes.shown[0].icon, kex::BoxIcon::Critical);
    EXPECT_EQ(f.target.Zoom, 1);
  }
}

// The other tests see a message as its number in angle brackets, so they would pass with a text
// missing. Here the real language file is loaded, and each number listed must have a text.
TEST(ViewerCommandWords, LanguageFileHoldsTheTexts) {
  kex::LanguageTable table;
  ASSERT_TRUE(kex::LoadLanguageFile(KEX_PROGRAM_DIR, table));
  for (int n : {150, 315, 386, 481, 482, 483, 484, 485, 486}) EXPECT_FALSE(table(n).empty()) << n;
}

}  // namespace
