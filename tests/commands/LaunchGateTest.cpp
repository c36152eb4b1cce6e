// Texts that are no viewer command: what opens on a click, what asks
// first, and that programs get exactly the words of their command line.
// Fake xdg-open and fake programs, first in PATH, log their argument vectors.
#include <gtest/gtest.h>

#include "CommandFixture.h"
#include "viewer/commands/LaunchGate.h"

using kex::BoxAnswer;
using kex::CommandOrigin;
using kex::LaunchKind;
using Words = std::vector<std::string>;

namespace {

TEST(SplitCommandLine, QuotesGroupNothingElseIsSpecial) {
  struct {
    // Quotes may open in the middle of a word and only keep blanks from splitting it. A doubled
    // quote inside quotes stands for one quote, an empty pair is a word of its own, and a missing
    // end quote takes the rest of the line. Backslashes and shell signs stay as plain characters,
    // so Windows paths survive.
    const char* line;
    Words words;
  } cases[] = {
      {"a b\t c", {"a", "b", "c"}},
      {"\"a b\" c", {"a b", "c"}},
      {"a\"b c\"d", {"ab cd"}},
      {"\"say \"\"hi\"\"\"", {"say \"hi\""}},
      {"\"\" x", {"", "x"}},
      {"C:\\dir\\x.exe /p", {"C:\\dir\\x.exe", "/p"}},
      {"$HOME *.txt ~ ;|&", {"$HOME", "*.txt", "~", ";|&"}},
      {"\"unterminated x", {"unterminated x"}},
      {"  ", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(kex::SplitCommandLine(c.line), c.words) << c.line;
}

struct GateFixture : kextest::CommandFixture {
  // These members are built in order of declaration, and tool and path both use bin, so bin must
  // stay above them.
  std::string bin = dir / "bin";
  std::string openLog = dir / "xdg-open.log";
  std::string toolLog = dir / "tool.log";
  std::string tool = bin + "/tool";
  // The fakes come first and hide a real xdg-open, while the old PATH stays behind them for other
  // programs. The check is needed because getenv returns null for an unset variable, which must
  // not be added to a string.
  kextest::EnvGuard path{"PATH", bin + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "")};

  GateFixture() {
    ::mkdir(bin.c_str(), 0755);
    kextest::WriteLoggingProgram(bin + "/xdg-open", openLog);
    kextest::WriteLoggingProgram(tool, toolLog);
  }
};

TEST(LaunchGate, PlansByWhatTheTextNames) {
  // The files have to exist before planning, because the same text without a file behind it would
  // name nothing.
  GateFixture f;
  kextest::WriteFile(f.dir / "notes.txt", "x");
  kextest::WriteFile(f.dir / "M\xC3\xA4rz notes.txt", "x");
  kextest::WriteFile(f.dir / "go.desktop", "[Desktop Entry]\n");
  kextest::WriteFile(f.dir / "run.sh", "#!/bin/sh\n");
  struct {
    std::string text;
    LaunchKind kind;
    std::string program;
    Words arguments;
  } cases[] = {
      {"https://example.org/a?b=1", LaunchKind::WebAddress, "xdg-open", {"https://example.org/a?b=1"}},
      {"mailto:sales@example.org", LaunchKind::WebAddress, "xdg-open", {"mailto:sales@example.org"}},
      {"www.example.org", LaunchKind::WebAddress, "xdg-open", {"http://www.example.org"}},
      {f.dir / "notes.txt", LaunchKind::Document, "xdg-open", {f.dir / "notes.txt"}},
      {"file://" + f.dir / "NOTES.TXT", LaunchKind::Document, "xdg-open", {f.dir / "notes.txt"}},
      {"file:" + f.dir / "notes.txt", LaunchKind::Document, "xdg-open", {f.dir / "notes.txt"}},
      {"file://localhost" + f.dir / "M%C3%A4rz%20notes.txt", LaunchKind::Document, "xdg-open",
       {f.dir / "M\xC3\xA4rz notes.txt"}},
      {f.dir.path(), LaunchKind::Document, "xdg-open", {f.dir.path()}},
      {f.dir / "go.desktop", LaunchKind::OtherOpener, "xdg-open", {f.dir / "go.desktop"}},
      {f.dir / "run.sh", LaunchKind::OtherOpener, "xdg-open", {f.dir / "run.sh"}},
      {"tel:+4912345", LaunchKind::OtherOpener, "xdg-open", {"tel:+4912345"}},
      {f.tool, LaunchKind::Program, f.tool, {}},
      {"tool \"a b\" c", LaunchKind::Program, f.tool, {"a b", "c"}},
      {"no-such-program-here x", LaunchKind::Nothing, "", {}},
      {"C:\\Reports\\x.pdf", LaunchKind::Nothing, "", {}},
      {"note: see page 3", LaunchKind::Nothing, "", {}},
      {"", LaunchKind::Nothing, "", {}},
  };
  for (const auto& c : cases) {
    kex::LaunchPlan p = kex::PlanLaunch(c.text);
    EXPECT_EQ(p.Kind, c.kind) << c.text;
    EXPECT_EQ(p.Program, c.program) << c.text;
    EXPECT_EQ(p.Arguments, c.arguments) << c.text;
  }
}

TEST(LaunchGate, ClickedWebAddressOpensWithOneArgument) {
  GateFixture f;
  // The blank in the address does not split it: the whole text arrives as one argument.
  f.Run("https://example.org/report?id=5&a=b c");
  EXPECT_EQ(kextest::AwaitLog(f.openLog), "argc=1\n[https://example.org/report?id=5&a=b c]\n");
  EXPECT_TRUE(f.boxes.shown.empty());
}

TEST(LaunchGate, ClickedDocumentOpensByItsFullPath) {
  GateFixture f;
  kextest::WriteFile(f.dir / "notes.txt", "x");
  f.Run(f.dir / "NOTES.txt");
  EXPECT_EQ(kextest::AwaitLog(f.openLog), "argc=1\n[" + f.dir / "notes.txt" + "]\n");
  EXPECT_TRUE(f.boxes.shown.empty());
}

TEST(LaunchGate, AddressNobodyClickedForAsksFirst) {
  GateFixture f;
  f.boxes.answers = {BoxAnswer::No};
  f.Run("http://example.org/", CommandOrigin::Automatic);
  ASSERT_EQ(f.boxes.shown.size(), 1u);
  // The box names the program and then each argument in quotes on a line of its own, so the user
  // sees where one word ends and the next begins.
  EXPECT_EQ(f.boxes.shown[0].text, "<481>\n\nxdg-open\n    \"http://example.org/\"\n\n<482>");
  EXPECT_EQ(f.boxes.shown[0].buttons, kex::BoxButtons::YesNo);
  // Refused once, refused for the rest of the report; a new report asks again.
  f.Run("http://example.org/", CommandOrigin::Automatic);
  EXPECT_EQ(f.boxes.shown.size(), 1u);
  // This forgets the refusal, so the third run asks again. Three runs therefore make two boxes,
  // and the log holds the one start that was allowed.
  f.interp.ResetForNewReport();
  f.boxes.answers = {BoxAnswer::Yes};
  f.Run("http://example.org/", CommandOrigin::Automatic);
  EXPECT_EQ(f.boxes.shown.size(), 2u);
  EXPECT_EQ(kextest::AwaitLog(f.openLog), "argc=1\n[http://example.org/]\n");
}

TEST(LaunchGate, ProgramFromAReportRunsNothingWhenRefused) {
  GateFixture f;
  std::string target = f.dir / "made-by-a-shell";
  // A shell would run touch as a second command here. Split into words, the semicolon, touch and
  // the path are merely arguments of the tool.
  const std::string line = "tool \"two words\" ; touch " + target;
  f.boxes.answers = {BoxAnswer::No};
  f.Run(line, CommandOrigin::Automatic);
  ASSERT_EQ(f.boxes.shown.size(), 1u);
  EXPECT_EQ(f.boxes.shown[0].text, "<481>\n\n" + f.tool + "\n    \"two words\"\n    \";\"\n    \"touch\"\n    \"" +
                                       target + "\"\n\n<482>");
  f.Run(line, CommandOrigin::UserClick);  // the answer holds for clicks too
  EXPECT_EQ(f.boxes.shown.size(), 1u);
  // Something that does start, to be sure the refused program had its chance.
  f.Run("https://example.org/");
  kextest::AwaitLog(f.openLog);
  EXPECT_FALSE(kextest::Exists(f.toolLog));
}

TEST(LaunchGate, TheQuestionDefaultsToNo) {
  // Enter on the box (the scripted boxes answer its default) starts nothing.
  GateFixture f;
  // No answers are scripted, so each box gives its default. A program asks even on a click, while
  // a web address asks only when nobody clicked.
  f.Run("tool x", CommandOrigin::UserClick);
  f.Run("http://example.org/", CommandOrigin::Automatic);
  ASSERT_EQ(f.boxes.shown.size(), 2u);
  for (const auto& box : f.boxes.shown) EXPECT_EQ(box.defaultAnswer, BoxAnswer::No) << box.text;
  f.Run("https://example.org/");
  EXPECT_EQ(kextest::AwaitLog(f.openLog), "argc=1\n[https://example.org/]\n");
  EXPECT_FALSE(kextest::Exists(f.toolLog));
}

TEST(LaunchGate, AllowedProgramGetsItsWordsAndNoShell) {
  GateFixture f;
  std::string target = f.dir / "made-by-a-shell";
  const std::string line = "tool \"two words\" ; touch " + target + " $HOME";
  // The count leaves out the program itself. $HOME arrives as written, since nothing expands it.
  const std::string logged = "argc=5\n[two words]\n[;]\n[touch]\n[" + target + "]\n[$HOME]\n";
  f.boxes.answers = {BoxAnswer::Yes};
  f.Run(line, CommandOrigin::UserClick);
  ASSERT_EQ(f.boxes.shown.size(), 1u);
  EXPECT_EQ(kextest::AwaitLog(f.toolLog), logged);
  // Looked at only after the log shows that the tool has run, since before that the file would be
  // missing in any case.
  EXPECT_FALSE(kextest::Exists(target));
  // Asked once for the report.
  f.Run(line, CommandOrigin::UserClick);
  // Waits for two starts, because the log of the first run is already there and would end a wait
  // for one at once.
  EXPECT_EQ(kextest::AwaitLog(f.toolLog, 2), logged + logged);
  EXPECT_EQ(f.boxes.shown.size(), 1u);
}

TEST(LaunchGate, TextNamingNothingDoesNothing) {
  GateFixture f;
  // The leading blank keeps the second text from being read as the next-page command, so it too
  // goes to the launch gate and names nothing there.
  for (const char* text : {"no-such-program-here --x", " KEXCMDNEXTPAGE", "   "}) {
    f.Run(text, CommandOrigin::Automatic);
    f.Run(text, CommandOrigin::UserClick);
  }
  EXPECT_TRUE(f.boxes.shown.empty());
  EXPECT_TRUE(f.target.Calls.empty());
}

TEST(NewViewer, StartsOurViewerWithTheArgumentsAsWords) {
  GateFixture f;
  std::string log = f.dir / "kex.log";
  // The fixture's program folder is this directory, so the fake stands where the viewer is looked
  // for.
  kextest::WriteLoggingProgram(f.dir / "kex", log);
  // The value is split like any command line: the quotes hold the path together and /L is a second
  // word. On a click our own viewer starts without a question, unlike other programs.
  f.Run("KEXCMDNEWVIEWER=\"/r/my report.kex\" /L", CommandOrigin::UserClick);
  EXPECT_EQ(kextest::AwaitLog(log), "argc=2\n[/r/my report.kex]\n[/L]\n");
  EXPECT_TRUE(f.boxes.shown.empty());
  // From the report by itself: asked first.
  f.boxes.answers = {BoxAnswer::No};
  f.Run("KEXCMDNEWVIEWER=/r/other.kex", CommandOrigin::Automatic);
  ASSERT_EQ(f.boxes.shown.size(), 1u);
  EXPECT_EQ(f.boxes.shown[0].text, "<481>\n\n" + f.dir / "kex" + "\n    \"/r/other.kex\"\n\n<482>");
}

TEST(NewViewer, MissingViewerIsSaid) {
  // The plain fixture puts no viewer into its program folder, so the start cannot succeed. The
  // message names the full path that was tried.
  kextest::CommandFixture f;
  f.Run("KEXCMDNEWVIEWER=/r/a.kex");
  ASSERT_EQ(f.boxes.shown.size(), 1u);
  EXPECT_EQ(f.boxes.shown[0].text, "<483>\n" + f.dir / "kex");
}

}  // namespace
