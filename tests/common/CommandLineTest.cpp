/*
 * Checks how the program arguments become a report address and a switch word, and what the program
 * makes of the two at its start. ReadCommandLine sorts the arguments, and IsSwitchWord tells
 * switches from paths that also begin with "/". FirstReportFile falls back on a setting when the
 * address is empty, and ApplyStartupSwitches does the same when there is no switch word. Temporary
 * folders are used where the result depends on which files exist.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/CommandLine.h"
#include "common/StartupOptions.h"
#include "support/TestSupport.h"

using namespace kex;
using kextest::TempDir;
using kextest::WriteFile;

// A "?" stands for a blank unless a file with that very name exists, so "My?Reports" finds the
// folder while "what?.kex" is kept. After the "viewkexreport:" prefix, percent codes are decoded:
// "%41" becomes "A", but "%zz", "%00" and the cut-off "%4" stay as they are. A decoded blank ends
// a web address, so "%20/ez" becomes the switch "/EZ".
TEST(CommandLine, AddressAndSwitchWord) {
  TempDir dir;
  ::mkdir((dir / "My Reports").c_str(), 0755);
  const std::string report = dir / "My Reports/june.kex";
  WriteFile(report, "x");
  const std::string oddName = dir / "what?.kex";  // exists with its "?"
  WriteFile(oddName, "x");

  struct Case {
    std::vector<std::string> args;
    std::string address;
    std::string switches;
  } cases[] = {
      {{report}, report, ""},
      {{report, "/el"}, report, "/EL"},
      {{"/el", report}, report, "/EL"},
      {{dir / "My Reports/june", "/EL"}, report, "/EL"},  // ".kex" added
      {{"/home/nobody/missing", "/P"}, "/home/nobody/missing.kex", "/P"},
      {{"./june"}, "./june.kex", ""},                 // the dot of "./" is no extension
      {{"june"}, "june.kex", ""},
      {{"/E"}, "", "/E"},
      {{"/E", "/L"}, "", "/L"},                       // only the last switch word counts
      {{"/:0,0,9000,7000"}, "", "/:0,0,9000,7000"},
      {{"C:\\My?Reports\\a.kex"}, "C:\\My Reports\\a.kex", ""},
      {{dir / "My?Reports/june.kex"}, report, ""},
      {{oddName}, oddName, ""},
      {{"?"}, "", ""},
      {{"http://host.example/r.kex?id=5"}, "http://host.example/r.kex?id=5", ""},
      {{"www.host.example/r.kex"}, "http://www.host.example/r.kex", ""},
      {{"http://host.example/a b.kex"}, "http://host.example/a", ""},  // a web address ends at a blank
      {{"\"C:\\My Reports\\a.kex\""}, "\"C:\\My Reports\\a.kex\"", ""},  // quotes are kept
      {{"viewkexreport:http://host.example/r.kex"}, "http://host.example/r.kex", ""},
      {{"VIEWKEXREPORT:http://host.example/r.kex%20/ez"}, "http://host.example/r.kex", "/EZ"},
      {{"viewkexreport:" + dir.path() + "/My%20Reports/june"}, report, ""},
      {{"viewkexreport:/EL"}, "", "/EL"},
      {{"viewkexreport:"}, "", ""},
      {{"viewkexreport:%41%zz%00%4"}, "A%zz%00%4.kex", ""},
  };
  for (const auto& c : cases) {
    CommandLine line = ReadCommandLine(c.args);
    std::string shown = c.args.empty() ? "" : c.args[0];
    // Even "?" and a bare "viewkexreport:", which give no address, count as a command line that is
    // not empty, so no folder is remembered for them.
    EXPECT_FALSE(line.Empty) << shown;
    EXPECT_EQ(line.ReportAddress, c.address) << shown;
    EXPECT_EQ(line.SwitchWord, c.switches) << shown;
    EXPECT_EQ(line.LastFolder, "") << shown;
  }
}

// Arguments that are empty or blank count as none at all.
TEST(CommandLine, EmptyCommandLineRemembersTheCurrentFolder) {
  char cwd[4096];
  ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
  for (const auto& args : {std::vector<std::string>{}, std::vector<std::string>{"", "  "}}) {
    CommandLine line = ReadCommandLine(args);
    EXPECT_TRUE(line.Empty);
    EXPECT_EQ(line.ReportAddress, "");
    EXPECT_EQ(line.SwitchWord, "");
    EXPECT_EQ(line.LastFolder, cwd);
  }
}

// A leading "/" is not enough to make a switch: "/el" is one, "/tmp" is not. A path mistaken for a
// switch would be lost as the report address.
TEST(CommandLine, SwitchWordsNeverHideAPath) {
  TempDir dir;
  for (const char* word : {"/E", "/el", "//EL", "/&&!~", "/:1.5,2,3,4", "/JK:-10,0,9000,7000"})
    EXPECT_TRUE(IsSwitchWord(word)) << word;
  for (const std::string& word : std::vector<std::string>{"/", "/tmp", "/home/x", "/report.kex", "/E L", "E", "/E\\x", dir.path()})
    EXPECT_FALSE(IsSwitchWord(word)) << word;
}

// A bare name in the setting is looked for in the data folder. A name holding a slash or a
// backslash is used unchanged.
TEST(CommandLine, FirstReportFile) {
  struct Case {
    const char* address;
    const char* openAtStart;
    const char* expected;
  } cases[] = {
      {"/r/a.kex", "start.kex", "/r/a.kex"},
      {"", "start.kex", "/data/start.kex"},
      {"", "start", "/data/start"},  // no ".kex" added to the setting
      {"", "/r/start.kex", "/r/start.kex"},
      {"", "r\\start.kex", "r\\start.kex"},
      {"", "", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FirstReportFile(c.address, c.openAtStart, "/data"), c.expected) << c.openAtStart;
}

// A switch word on the command line hides the setting completely. Letters count in upper case
// only, so "ek" leaves both design mode and window state alone. In "/LK" the L is applied after
// the K, so the window ends up normal, not minimised.
TEST(CommandLine, StartupSwitches) {
  struct Case {
    const char* word;
    const char* defaultArguments;
    const char* argumentsAfter;
    int designMode;
    int state;
  } cases[] = {
      {"/EL", "Z", "Z", 1, kWindowNormal},          // the word wins; the setting is untouched
      {"", "E", "/E", 1, kWindowMaximised},          // "/" put in front and kept
      {"", "ek", "/ek", 0, kWindowMaximised},        // the setting is not upper-cased
      {"", "/EK", "/EK", 1, kWindowMinimised},
      {"/LK", "", "", 0, kWindowNormal},             // L is looked at after the parse
      {"", "", "", 0, kWindowMaximised},
  };
  for (const auto& c : cases) {
    StartupOptions options;
    BarHeights bars;
    // A copy that can be changed, because the function writes the added "/" back into it.
    std::string arguments = c.defaultArguments;
    ApplyStartupSwitches(c.word, arguments, options, bars, nullptr);
    EXPECT_EQ(arguments, c.argumentsAfter) << c.word << "|" << c.defaultArguments;
    EXPECT_EQ(options.DesignMode, c.designMode) << c.word << "|" << c.defaultArguments;
    EXPECT_EQ(options.MainWindowState, c.state) << c.word << "|" << c.defaultArguments;
  }
}
