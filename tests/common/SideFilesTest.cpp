/*
 * Runs the readers of the viewer's small side files against real files in temporary folders and
 * compares what they put into the caller's objects. The readers fill an object passed in by
 * reference, so several tests preset a value and look whether a missing or unusable file leaves it
 * alone. The update check keeps its state on disk, in a date stamp in the data folder, so the
 * order of calls and the clock passed in decide each outcome. The last test drives the whole
 * start-up sequence, where a connection file that cannot be opened makes the reading fail.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "common/LanguageTable.h"
#include "common/Shift.h"
#include "common/SideFiles.h"
#include "common/Folders.h"
#include "common/StartupFiles.h"
#include "platform/Clock.h"
#include "platform/MessageBoxes.h"
#include "platform/Processes.h"
#include "support/TestSupport.h"

using namespace kex;
using kextest::Exists;
using kextest::ReadFile;
using kextest::TempDir;
using kextest::WriteFile;

namespace {
// The exact text expected for untouched defaults. It is compared byte for byte, so the order of
// the keys, the CR LF ends and the plain forms such as 8.25 all count.
const char* kDefaultComments =
    "#SETTINGS FOR COMMENTS. THIS FILE IS REGENERATED EACH TIME THE VIEWER TERMINATES.\r\n"
    "#\r\n"
    "YELLOWN_BACKGROUNDCOLOR=8454143\r\n"
    "YELLOWN_FONTCOLOR=0\r\n"
    "YELLOWN_FONTNAME=MS Sans Serif\r\n"
    "YELLOWN_FONTBOLD=N\r\n"
    "YELLOWN_FONTSIZE=8.25\r\n";

// Sets only the date, which is all the stamp holds: Day(2024, 1, 31) is stored as 20240131.
LocalDateTime Day(int year, int month, int day) {
  LocalDateTime t;
  t.year = year;
  t.month = month;
  t.day = day;
  return t;
}
}  // namespace

TEST(YellowNoteDefaults, MissingFileGivesTheDefaults) {
  TempDir dir;
  YellowNoteDefaults notes;
  ReadYellowNoteDefaults(dir.path(), notes);
  EXPECT_EQ(notes.BackgroundColourNumber(), 8454143);
  EXPECT_EQ(notes.FontColourNumber(), 0);
  EXPECT_EQ(notes.FontName, "MS Sans Serif");
  EXPECT_DOUBLE_EQ(notes.FontSizeNumber(), 8.25);
  EXPECT_FALSE(notes.Bold);
  EXPECT_EQ(YellowNoteDefaultsText(notes), kDefaultComments);
}

TEST(YellowNoteDefaults, ValuesAsRead) {
  TempDir dir;
  // Size is compared as text, not as a number, because the text is what gets written back: "9,5"
  // has to become "9.5", while "9.50" keeps its trailing zero. Only a capital Y turns bold on; an
  // empty size or an absent bold key gives the default.
  struct Case {
    const char* lines;
    const char* size;
    bool bold;
  } cases[] = {
      {"YELLOWN_FONTSIZE=9,5\nYELLOWN_FONTBOLD=Y\n", "9.5", true},  // a decimal comma makes a number
      {"YELLOWN_FONTSIZE=9.50\nYELLOWN_FONTBOLD=y\n", "9.50", false},  // otherwise the text stays
      {"YELLOWN_FONTSIZE=\nYELLOWN_FONTBOLD=N\n", "8.25", false},
      {"YELLOWN_FONTSIZE=10\n", "10", false},
  };
  for (const auto& c : cases) {
    WriteFile(dir / "COMMENTS.INI", c.lines);
    // A fresh object for each case, so that a value from the case before cannot pass for a
    // default.
    YellowNoteDefaults notes;
    ReadYellowNoteDefaults(dir.path(), notes);
    EXPECT_EQ(notes.FontSize, c.size) << c.lines;
    EXPECT_EQ(notes.Bold, c.bold) << c.lines;
    EXPECT_EQ(notes.BackgroundColour, "8454143") << c.lines;
  }
}

// The colour is written as &H80FFFF, which is 128 * 65536 + 65535 = 8454143.
// BackgroundColourNumber() must give that number while the stored text stays hexadecimal, or the
// rewritten file would differ from the one read.
TEST(YellowNoteDefaults, RoundTripKeepsUnchangedValuesAsTheyWere) {
  TempDir dir;
  const std::string written =
      "#SETTINGS FOR COMMENTS. THIS FILE IS REGENERATED EACH TIME THE VIEWER TERMINATES.\r\n"
      "#\r\n"
      "YELLOWN_BACKGROUNDCOLOR=&H80FFFF\r\n"
      "YELLOWN_FONTCOLOR=255\r\n"
      "YELLOWN_FONTNAME=Liberation Sans\r\n"
      "YELLOWN_FONTBOLD=Y\r\n"
      "YELLOWN_FONTSIZE=9.50\r\n";
  // Lower-case name and LF lines: the file that is there is the one rewritten.
  std::string lf = written;
  // Drops the CRs one by one until find() gives npos, leaving the same lines with bare LF ends.
  for (size_t p; (p = lf.find('\r')) != std::string::npos;) lf.erase(p, 1);
  WriteFile(dir / "comments.ini", lf);

  YellowNoteDefaults notes;
  ReadYellowNoteDefaults(dir.path(), notes);
  EXPECT_EQ(notes.BackgroundColourNumber(), 8454143);
  EXPECT_EQ(notes.FontColourNumber(), 255);
  ASSERT_TRUE(WriteYellowNoteDefaults(dir.path(), notes));
  // The file held LF lines but comes back with CR LF, so the line ends are normalised while the
  // values are kept as text.
  EXPECT_EQ(ReadFile(dir / "comments.ini"), written);
  // On a file system that tells case apart, writing to the upper-case name would leave two files
  // with different contents.
  EXPECT_FALSE(Exists(dir / "COMMENTS.INI"));

  notes.FontSize = "12";
  notes.Bold = false;
  ASSERT_TRUE(WriteYellowNoteDefaults(dir.path(), notes));
  YellowNoteDefaults again;
  ReadYellowNoteDefaults(dir.path(), again);
  EXPECT_EQ(again.FontSize, "12");
  EXPECT_FALSE(again.Bold);
  EXPECT_EQ(again.FontName, "Liberation Sans");
}

TEST(YellowNoteDefaults, AFailedWriteIsReported) {
  TempDir dir;
  std::string error;
  // The parent folders do not exist, so the file cannot be created there.
  EXPECT_FALSE(WriteYellowNoteDefaults(dir / "no/such/folder", YellowNoteDefaults{}, &error));
  EXPECT_FALSE(error.empty());
}

TEST(LogoCommand, SecondLineOfDistTxt) {
  TempDir dir;
  // The command is replaced only when there is a second line. A line end after the first line does
  // not make an empty second one, so "only one line\n" keeps "before". A lone CR ends a line as
  // well.
  struct Case {
    const char* content;  // nullptr: no file
    const char* expected;
  } cases[] = {
      {"first\r\nKEXCMDABOUT\r\nthird\r\n", "KEXCMDABOUT"},
      {"first\rhttp://example.com/x", "http://example.com/x"},
      {"only one line\n", "before"},
      {"", "before"},
      {nullptr, "before"},
  };
  for (const auto& c : cases) {
    // Removes the file of the case before; otherwise the nullptr case would read the empty file
    // left by its predecessor and not test a missing one.
    std::remove((dir / "dist.txt").c_str());
    if (c.content) WriteFile(dir / "dist.txt", c.content);
    std::string command = "before";
    ReadLogoCommand(dir.path(), command);
    EXPECT_EQ(command, c.expected) << (c.content ? c.content : "none");
  }
}

// Keeps the program folder, where the updater is looked for, apart from the data folder, which
// takes the date stamp and the traces of the script. Both live as long as the test, so successive
// Run() calls see the stamp left by the earlier ones.
class UpdateCheckTest : public ::testing::Test {
 protected:
  // The script appends its arguments as one line per start, so the contents of "ran" show both how
  // often it was started and with what.
  void InstallUpdater() {
    WriteFile(updater(), "#!/bin/sh\necho \"$@\" >> '" + (data / "ran") + "'\n");
    ::chmod(updater().c_str(), 0755);
  }
  std::string updater() const { return program / "kexupd"; }
  UpdateCheckResult Run(const char* searchUpdates, FixedClock& clock) {
    UpdateCheckResult r = RunDailyUpdateCheck(searchUpdates, program.path(), data.path(), clock);
    // The updater runs as a separate process. Without this wait a test could read "ran" before the
    // script has written it.
    if (r.pid > 0) {
      EXPECT_EQ(WaitForProcessEnd(r.pid, 20000), WaitOutcome::Ended);
    }
    return r;
  }
  TempDir program, data;
};

TEST_F(UpdateCheckTest, OnceADay) {
  InstallUpdater();
  FixedClock clock(Day(2024, 1, 31));
  // With the check switched off the updater is not started, although it is installed and no stamp
  // exists yet.
  EXPECT_EQ(Run("n", clock).outcome, UpdateCheck::Off);
  EXPECT_FALSE(Exists(data / "ran"));

  EXPECT_EQ(Run("y", clock).outcome, UpdateCheck::Started);
  EXPECT_EQ(ReadFile(data / "ran"), "silent\n");
  EXPECT_EQ(ReadFile(data / "updatecheck.dat"), "LASTCHECK=20240131\r\n");

  // The stamp written by the previous call carries the same date, so this call starts nothing.
  EXPECT_EQ(Run("Y", clock).outcome, UpdateCheck::AlreadyToday);
  // The 1st after the 31st is another day.
  clock.now = Day(2024, 2, 1);
  EXPECT_EQ(Run("Y", clock).outcome, UpdateCheck::Started);
  EXPECT_EQ(ReadFile(data / "ran"), "silent\nsilent\n");
  EXPECT_EQ(ReadFile(data / "updatecheck.dat"), "LASTCHECK=20240201\r\n");
}

TEST_F(UpdateCheckTest, OnlyAnExecutableUpdaterInTheProgramFolderIsStarted) {
  FixedClock clock(Day(2024, 3, 1));
  EXPECT_EQ(Run("Y", clock).outcome, UpdateCheck::NoUpdater);
  // The day is stamped even though there was nothing to start.
  EXPECT_EQ(ReadFile(data / "updatecheck.dat"), "LASTCHECK=20240301\r\n");

  // A file of the right name but without execute permission (mode 0644) must count as no updater.
  WriteFile(updater(), "#!/bin/sh\ntouch '" + (data / "ran") + "'\n");
  ::chmod(updater().c_str(), 0644);
  // Moves on a day, so that the stamp written above cannot be what prevents the start.
  clock.now = Day(2024, 3, 2);
  EXPECT_EQ(Run("Y", clock).outcome, UpdateCheck::NoUpdater);
  EXPECT_FALSE(Exists(data / "ran"));
}

namespace {
// A connection line: the key, its length as its first digit, then the text.
std::string ConnectionLine(const std::string& key, const std::string& plain) {
  return key + ScrambleText(plain, key);
}
}  // namespace

// Outer blanks are trimmed, then the first two characters are dropped, and .cnx is added only when
// the name has no extension. A setting of just two characters leaves an empty name, not a bare
// ".cnx".
TEST(ConnectionFile, NameFromTheSetting) {
  EXPECT_EQ(ConnectionFileName("  xy/srv/site  "), "/srv/site.cnx");
  EXPECT_EQ(ConnectionFileName("xy/srv/site.dat"), "/srv/site.dat");
  EXPECT_EQ(ConnectionFileName("xy"), "");
}

TEST(ConnectionFile, ReadAndDeciphered) {
  TempDir dir;
  const std::string setting = "xx" + (dir / "site");
  // The key "4129" begins with 4, its own length, which tells where the key stops and the
  // scrambled text begins. Only the first line holds the fields; "rest" must not show up in them.
  WriteFile(dir / "site.cnx", ConnectionLine("4129", "alpha|beta|gamma|delta|epsilon|zeta") + "\r\nrest\r\n");

  ConnectionState start;
  EXPECT_EQ(ReadConnectionFile("5", setting, kStartupConnectionFields, start), ConnectionRead::Loaded);
  EXPECT_EQ(start.ConnectionLoaded, 1);
  EXPECT_EQ(start.ConnectionFields[0], "alpha");
  EXPECT_EQ(start.ConnectionFields[3], "delta");
  // The same file holds six fields, but the start-up count stops after the fourth, so this one
  // stays empty. The reload count below reaches further and gives "epsilon".
  EXPECT_EQ(start.ConnectionFields[4], "");

  ConnectionState reload;
  EXPECT_EQ(ReadConnectionFile("1", setting, kReloadConnectionFields, reload), ConnectionRead::Loaded);
  EXPECT_EQ(reload.ConnectionFields[4], "epsilon");
}

TEST(ConnectionFile, SkippedUnusableOrMissing) {
  TempDir dir;
  WriteFile(dir / "empty.cnx", "");
  // The leading 2 makes "29" the key, so the byte 0xff is the first character to be deciphered.
  WriteFile(dir / "bad.cnx", "2" + std::string("9\xff|x"));  // deciphers past code 255
  // No site.cnx exists here, so NotConfigured in the first three cases also shows that the file
  // was not tried: that would give CannotOpen. An empty setting means not configured, whereas "xx"
  // is a setting whose file name comes out empty and fails to open.
  struct Case {
    const char* every;
    std::string setting;
    ConnectionRead expected;
  } cases[] = {
      {"0", "xx" + (dir / "site"), ConnectionRead::NotConfigured},
      {"-3", "xx" + (dir / "site"), ConnectionRead::NotConfigured},
      {"often", "xx" + (dir / "site"), ConnectionRead::NotConfigured},
      {"5", "", ConnectionRead::NotConfigured},
      {"5", "xx" + (dir / "missing"), ConnectionRead::CannotOpen},
      {"5", "xx", ConnectionRead::CannotOpen},
      {"5", "xx" + (dir / "empty"), ConnectionRead::Unusable},
      {"5", "xx" + (dir / "bad"), ConnectionRead::Unusable},
  };
  for (const auto& c : cases) {
    ConnectionState state;
    state.ConnectionFields[0] = "before";
    EXPECT_EQ(ReadConnectionFile(c.every, c.setting, kStartupConnectionFields, state), c.expected)
        << c.every << " " << c.setting;
    // A failed read must leave the fields and the loaded mark as they were, with no partly
    // deciphered text in them.
    EXPECT_EQ(state.ConnectionFields[0], "before");
    EXPECT_EQ(state.ConnectionLoaded, 0);
  }
}

TEST(ConnectionFile, FailureMessage) {
  LanguageTable language;
  language.entries[92] = "Connection file";
  language.entries[117] = "Cannot open:";
  language.entries[118] = "Check CNX_FILE.";
  ScriptedMessageBoxes boxes;
  ShowConnectionFailure("xx/srv/site", language, boxes);
  ASSERT_EQ(boxes.shown.size(), 1u);
  // The message shows the setting as configured, with its two leading characters and without the
  // added extension, and not the file name derived from it.
  EXPECT_EQ(boxes.shown[0].text, "Cannot open: xx/srv/site\rCheck CNX_FILE.");
  EXPECT_EQ(boxes.shown[0].title, "Connection file");
  EXPECT_EQ(boxes.shown[0].icon, BoxIcon::Critical);
}

TEST(StartupFiles, ReadInOrderAndAMissingConnectionFileEndsTheStart) {
  TempDir program, data;
  Folders folders;
  folders.ProgramFolder = program.path();
  folders.DataFolder = data.path();
  WriteFile(data / "KEX.INI", "SEARCHUPDATES=N\nCHECK_EVERY=1\nCNX_FILE=xx" + (data / "site") +
                                  "\nOPEN=start.kex\n");
  WriteFile(data / "dist.txt", "logo\nKEXCMDLOGO\n");
  WriteFile(data / "COMMENTS.INI", "YELLOWN_FONTBOLD=Y\n");
  WriteFile(data / "ADSETTINGS.INI", "BOXZMZ=Y\n");
  LanguageTable language;
  FixedClock clock(Day(2024, 5, 5));

  ScriptedMessageBoxes boxes;
  StartupFiles failed;
  // CHECK_EVERY=1 turns the connection file on, but site.cnx is not there yet, so the start fails
  // with one message box.
  EXPECT_FALSE(ReadStartupFiles(folders, {"/E"}, clock, language, boxes, failed));
  EXPECT_EQ(boxes.shown.size(), 1u);

  WriteFile(data / "site.cnx", ConnectionLine("25", "a|b"));
  StartupFiles files;
  ASSERT_TRUE(ReadStartupFiles(folders, {"/E"}, clock, language, boxes, files));
  // The boxes object is shared by both calls, so a count still at one means the successful start
  // showed nothing.
  EXPECT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(files.commandLine.SwitchWord, "/E");
  EXPECT_EQ(files.LogoCommand, "KEXCMDLOGO");
  EXPECT_TRUE(files.notes.Bold);
  EXPECT_EQ(files.settings.OpenAtStart, "start.kex");
  EXPECT_EQ(files.update.outcome, UpdateCheck::Off);
  EXPECT_EQ(files.connection.ConnectionFields[1], "b");
  EXPECT_EQ(files.settings.BOXZMZ, "Y");
  // SEARCHUPDATES=N ends the check before a stamp is written.
  EXPECT_FALSE(Exists(data / "updatecheck.dat"));
}
