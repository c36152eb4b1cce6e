#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/Paths.h"
#include "common/TextFile.h"
#include "platform/Desktop.h"
#include "platform/FileLookup.h"
#include "platform/Processes.h"
#include "support/HostileInput.h"
#include "support/TestSupport.h"

using namespace kex;
using kextest::TempDir;

TEST(FolderPart, Table) {
  EXPECT_EQ(FolderPart("C:\\Reports\\a.kex"), "C:\\Reports\\");
  EXPECT_EQ(FolderPart("http://host.example/dir/a.kex"), "http://host.example/dir/");
  EXPECT_EQ(FolderPart("/home/u/reports/a.kex"), "/home/u/reports/");
  EXPECT_EQ(FolderPart("a.kex"), "");
  EXPECT_EQ(FolderPart("C:/x\\y"), "C:/");
  EXPECT_EQ(FolderPart("/home/u/"), "/home/u/");
}

// A name typed or handed over is the web's with a scheme, or when its
// first word could be no file's; a name written in a report only with a
// scheme. Folders and files with dots are files.
TEST(ClassifyAddress, Table) {
  TempDir dir;
  kextest::WriteFile(dir / "my.daily.report.kex", "x");
  struct Case {
    std::string in;
    int kind;         // typed (the viewer's and the control's rule)
    std::string out;  // the typed address afterwards
    int inReport;     // written in a report
  } cases[] = {
      {"  HTTP://host/a.kex  ", 2, "HTTP://host/a.kex", 2},
      {"https://host/a.kex", 2, "https://host/a.kex", 2},
      {"ftp://host/a.kex", 2, "ftp://host/a.kex", 2},
      {"http://host/a\\b.kex", 1, "http://host/a\\b.kex", 1},
      {"www.example.com", 2, "http://www.example.com", 1},
      {"WWW.Example.com/r.kex", 2, "http://WWW.Example.com/r.kex", 1},
      {"www.example.com/r.kex /E", 2, "http://www.example.com/r.kex /E", 1},
      {"localhost/r.kex", 2, "http://localhost/r.kex", 1},
      {"LocalHost:8080/r.kex", 2, "http://LocalHost:8080/r.kex", 1},
      {"localhost", 2, "http://localhost", 1},
      {"127.0.0.1/r.kex", 2, "http://127.0.0.1/r.kex", 1},
      {"127.0.0.1:8080/r.kex", 2, "http://127.0.0.1:8080/r.kex", 1},
      {"[::1]:8080/r.kex", 2, "http://[::1]:8080/r.kex", 1},
      {"reports.example.com:8443/r.kex", 2, "http://reports.example.com:8443/r.kex", 1},
      {"example.com:8080", 2, "http://example.com:8080", 1},
      // A first word a file's could be: a file here, however many dots.
      {"example.com/reports/a.kex", 1, "example.com/reports/a.kex", 1},
      {"a-b.example.org/x/r.kex", 1, "a-b.example.org/x/r.kex", 1},
      {"conf.d/x.kex", 1, "conf.d/x.kex", 1},
      {"sales.q1.kex", 1, "sales.q1.kex", 1},
      {"backup.old/r.kex", 1, "backup.old/r.kex", 1},
      {"my.daily.report.kex", 1, "my.daily.report.kex", 1},
      {"example.com", 1, "example.com", 1},
      {"a.kex", 1, "a.kex", 1},
      {"a.kex /E", 1, "a.kex /E", 1},
      {"", 1, "", 1},
      {"/home/u/my.daily.report.kex", 1, "/home/u/my.daily.report.kex", 1},
      {"./r/a.kex", 1, "./r/a.kex", 1},
      {"../r/a.kex", 1, "../r/a.kex", 1},
      {"~/r.kex", 1, "~/r.kex", 1},
      {"file:///tmp/a.kex", 1, "file:///tmp/a.kex", 1},
      {"file:/tmp/a.kex", 1, "file:/tmp/a.kex", 1},
      {"file://otherhost/a.kex", 1, "file://otherhost/a.kex", 1},
      {"C:\\Reports\\a.kex", 1, "C:\\Reports\\a.kex", 1},
      {dir / "my.daily.report.kex", 1, dir / "my.daily.report.kex", 1},
      {"inc/nothere.kex", 1, "inc/nothere.kex", 1},
      {"v1.2/r.kex", 1, "v1.2/r.kex", 1},
      {"256.1.1.1/r.kex", 1, "256.1.1.1/r.kex", 1},
      {"www.under_score.com/r.kex", 1, "www.under_score.com/r.kex", 1},
      {"example.com:99999/r.kex", 1, "example.com:99999/r.kex", 1},
      {"example.com:/r.kex", 1, "example.com:/r.kex", 1},
      {"www.my folder.com/r.kex", 1, "www.my folder.com/r.kex", 1},
      {"a.b..c", 1, "a.b..c", 1},
  };
  for (auto c : cases) {
    std::string a = c.in;
    EXPECT_EQ(ClassifyAddress(a), c.kind) << c.in;
    EXPECT_EQ(a, c.out) << c.in;
    std::string written = c.in;
    EXPECT_EQ(ClassifyNameInReport(written), c.inReport) << c.in;
    EXPECT_EQ(written, kex::TrimBlanks(c.in)) << c.in;
  }
}

// What is said of a missing name tells how to fetch it where the name
// reads as a web address; a name that could not be one, or another cause,
// is said as it is.
TEST(SaidMissing, HintsAtTheSchemeOnlyForNamesShapedAsAddresses) {
  const std::string missing = std::string("r.kex: ") + std::strerror(ENOENT);
  struct Case {
    const char* name;
    bool hinted;
  } cases[] = {{"conf.d/x.kex", true},   {"sales.q1.kex", true},   {"backup.old/r.kex", true},
               {"nothere.kex", false},   {"inc/x.kex", false},     {"./conf.d/x.kex", false},
               {"/abs/conf.d/x.kex", false}, {"http://conf.d/x.kex", false}, {"v1.2/r.kex", false}};
  for (const Case& c : cases) {
    const std::string said = SaidMissing(missing, c.name);
    EXPECT_EQ(said, c.hinted ? missing + "; to fetch it from the web, write http://" + c.name : missing) << c.name;
  }
  EXPECT_EQ(SaidMissing("r.kex: Permission denied", "conf.d/x.kex"), "r.kex: Permission denied");
}

// A host's name that is a folder, a file or a link here is that folder,
// file or link: a name under it is local, there or not, as is a link that
// cannot be followed.
TEST(ClassifyAddress, WhatIsHereIsLocalWhateverItsShape) {
  TempDir dir;
  kextest::FolderGuard in(dir.path());
  ::mkdir((dir / "www.example.com").c_str(), 0700);
  ASSERT_EQ(::symlink("loop.example.org", (dir / "loop.example.org").c_str()), 0);
  ASSERT_EQ(::symlink("nowhere", (dir / "gone.example.org").c_str()), 0);
  ASSERT_EQ(::symlink("self.example.net", (dir / "self.example.net").c_str()), 0);
  for (const char* name : {"www.example.com/nothere.kex", "WWW.Example.com/r.kex", "loop.example.org/r.kex",
                           "gone.example.org/r.kex", "self.example.net"}) {
    std::string a = name;
    EXPECT_EQ(ClassifyAddress(a), 1) << name;
    EXPECT_EQ(a, name);
  }
  std::string other = "www.example.org/r.kex";
  EXPECT_EQ(ClassifyAddress(other), 2);
}

// An include beside the report that cannot be read is named there, with
// its cause, wherever the program was started; one missing in both places
// is named as written.
TEST(ReportLocalFile, NamesTheFileBesideTheReportThatCannotBeRead) {
  TempDir dir, elsewhere;
  kextest::FolderGuard in(elsewhere.path());
  ::mkdir((dir / "www.example.com").c_str(), 0700);
  ASSERT_EQ(::symlink("loop.kex", (dir / "loop.kex").c_str()), 0);
  kextest::WriteFile(dir / "www.example.com/part.kex", "x");
  const std::string folder = dir.path() + "/";
  EXPECT_EQ(ReportLocalFile("loop.kex", folder), dir / "loop.kex");
  EXPECT_EQ(ReportLocalFile("www.example.com/part.kex", folder), dir / "www.example.com/part.kex");
  EXPECT_EQ(ReportLocalFile("www.example.com/gone.kex", folder), dir / "www.example.com/gone.kex");
  EXPECT_EQ(ReportLocalFile("inc/gone.kex", folder), "inc/gone.kex");
  EXPECT_EQ(ReportLocalFile("www.example.org/gone.kex", folder), "www.example.org/gone.kex");
  EXPECT_EQ(ReportLocalFile("http://www.example.org/gone.kex", folder), std::nullopt);
}

TEST(LocalPathOfAddress, FileAddressesAndHomeFolders) {
  kextest::EnvGuard home("HOME", "/home/tester");
  const std::string root = kex::LocalPathOfAddress("~root");  // from the user database
  ASSERT_FALSE(root.empty());
  ASSERT_NE(root, "~root");
  struct Case {
    const char* address;
    std::string path;
  } cases[] = {
      {"file:///tmp/my%20report.kex", "/tmp/my report.kex"},
      {"FILE://localhost/tmp/a.kex", "/tmp/a.kex"},
      {"  file:///tmp/a.kex ", "/tmp/a.kex"},
      {"file://otherhost/tmp/a.kex", "file://otherhost/tmp/a.kex"},  // no path of this machine
      {"file:/tmp/my%20report.kex", "/tmp/my report.kex"},            // one slash, as some programs write it
      {"file:///tmp/M%C3%A4rz.kex", "/tmp/M\xC3\xA4rz.kex"},
      {"file://localhost", "file://localhost"},
      {"~/r.kex", "/home/tester/r.kex"},
      {"~", "/home/tester"},
      {"~root/r.kex", root + "/r.kex"},
      {"~no-such-user-here/r.kex", "~no-such-user-here/r.kex"},
      {"reports\\a.kex", "reports/a.kex"},
      {"/tmp/100%25.kex", "/tmp/100%25.kex"},  // only a file:// address is decoded
  };
  for (const auto& c : cases) EXPECT_EQ(kex::LocalPathOfAddress(c.address), c.path) << c.address;
  char host[256] = {};
  ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
  EXPECT_EQ(kex::LocalPathOfAddress("file://" + std::string(host) + "/tmp/a.kex"), "/tmp/a.kex");
}

// Made absolute once, against the current folder; a file of another
// computer is refused with the reason.
TEST(AbsolutePathOfAddress, RelativePathsAndFileAddresses) {
  TempDir dir;
  kextest::EnvGuard home("HOME", "/home/tester");
  kextest::FolderGuard in(dir.path());
  struct Case {
    std::string address, path, refused;
  } cases[] = {
      {"r.kex", dir / "r.kex", ""},
      {"./sub/r.kex", dir / "sub/r.kex", ""},
      {"././r.kex", dir / "r.kex", ""},
      {"../r.kex", dir / "../r.kex", ""},
      {"sub\\r.kex", dir / "sub/r.kex", ""},
      {"/abs/r.kex", "/abs/r.kex", ""},
      {"~/r.kex", "/home/tester/r.kex", ""},
      {"file:/abs/r.kex", "/abs/r.kex", ""},
      {"file://LocalHost/abs/M%C3%A4rz.kex", "/abs/M\xC3\xA4rz.kex", ""},
      {"", "", ""},
      {" file://server/share/r.kex ", "file://server/share/r.kex",
       "file://server/share/r.kex: names a file on the computer \"server\"; only file:// addresses of this computer "
       "open (file:///folder/report.kex)"},
  };
  for (const Case& c : cases) {
    std::string refused = "left over";
    EXPECT_EQ(kex::AbsolutePathOfAddress(c.address, &refused), c.path) << c.address;
    EXPECT_EQ(refused, c.refused) << c.address;
    EXPECT_EQ(kex::ForeignFileHost(c.address).empty(), c.refused.empty()) << c.address;
  }
}

// A name with a blank before its first "/" names no host, whichever word
// of it the viewer's or the control's reading looks at.
TEST(ClassifyAddress, ABlankBeforeTheFirstSlashNamesNoHost) {
  for (const char* name : {"a.kex x/y", "a.b.kex x/y", "a.b.c d.kex", "www.example.com /E"}) {
    std::string given = name;
    EXPECT_EQ(ClassifyAddress(given), 1) << name;
  }
  std::string https = "https://h/a.kex";
  EXPECT_EQ(ClassifyAddress(https), 2);
  EXPECT_EQ(https, "https://h/a.kex");
}

TEST(ClassifyPath, Table) {
  EXPECT_EQ(ClassifyPath("C:\\r\\a.kex"), 2);
  EXPECT_EQ(ClassifyPath("\\\\server\\share\\a.kex"), 2);
  EXPECT_EQ(ClassifyPath("/home/u/a.kex"), 2);
  EXPECT_EQ(ClassifyPath("reports\\a.kex"), 1);
  EXPECT_EQ(ClassifyPath(".\\a.kex"), 1);
  EXPECT_EQ(ClassifyPath("C:/a.kex"), 1);
  EXPECT_EQ(ClassifyPath("https://h/a"), 2);
}

TEST(FileExistsAndTryCreateFile, Table) {
  TempDir dir;
  EXPECT_EQ(FileExists(dir.path()), 0);
  EXPECT_EQ(FileExists(dir / "none"), 0);
  kextest::WriteFile(dir / "Data.TXT", "content");
  EXPECT_EQ(FileExists(dir / "data.txt"), 1);
  EXPECT_EQ(TryCreateFile(dir / "Data.TXT"), 0);
  EXPECT_EQ(kextest::ReadFile(dir / "Data.TXT"), "");
  EXPECT_EQ(TryCreateFile(dir / "no/such/folder/x"), 1);
  // A FIFO without a writer is answered at once.
  kextest::Watchdog watchdog(20);
  ASSERT_TRUE(kextest::MakeFifo(dir / "pipe"));
  EXPECT_EQ(FileExists(dir / "pipe"), 1);
}

TEST(ExistingFileAnyCase, NamesWhatFindFileAnyCaseFindsWhereFileExistsHolds) {
  TempDir dir;
  ASSERT_EQ(::mkdir((dir / "Sub").c_str(), 0700), 0);
  kextest::WriteFile(dir / "Sub/Data.TXT", "content");
  ASSERT_EQ(::symlink((dir / "gone").c_str(), (dir / "dangling").c_str()), 0);
  kextest::Watchdog watchdog(20);
  ASSERT_TRUE(kextest::MakeFifo(dir / "pipe"));
  const struct {
    std::string asked;
    bool there;
  } cases[] = {
      {dir / "Sub/Data.TXT", true},   {dir / "sub/data.txt", true}, {dir.path() + "\\SUB\\data.txt", true},
      {dir / "pipe", true},           {dir / "Sub", false},         {dir / "sub/none.txt", false},
      {dir / "no/such/data.txt", false}, {dir / "dangling", false}, {"", false},
  };
  for (const auto& c : cases) {
    const std::string found = ExistingFileAnyCase(c.asked);
    EXPECT_EQ(FileExists(c.asked), c.there ? 1 : 0) << c.asked;
    EXPECT_EQ(found, c.there ? FindFileAnyCase(c.asked) : std::string()) << c.asked;
  }
}

TEST(SetBusyPointer, OnlyZeroAndOneChangeThePointer) {
  RecordingBusyPointer p;
  SetBusyPointer(1, p);
  EXPECT_TRUE(p.busy);
  SetBusyPointer(2, p);
  EXPECT_TRUE(p.busy);
  EXPECT_EQ(p.calls, 1);
  SetBusyPointer(0, p);
  EXPECT_FALSE(p.busy);
}

namespace {
struct CountingPump : EventPump {
  void ProcessPendingEvents() override { ++calls; }
  int calls = 0;
};
}  // namespace

TEST(WaitForProcess, PumpsEventsUntilTheProcessEnds) {
  CountingPump pump;
  int32_t pid = StartProgram("sleep", {"0.35"});
  ASSERT_GT(pid, 0);
  WaitForProcess(pid, pump);
  EXPECT_GE(pump.calls, 2);
  EXPECT_EQ(LastExitStatus(pid), 0);
  CountingPump none;
  WaitForProcess(pid, none);  // already ended and reaped
  WaitForProcess(0, none);
  EXPECT_EQ(none.calls, 0);
}

TEST(StartProgram, MissingProgramFailsWithAMessage) {
  std::string error;
  EXPECT_EQ(StartProgram("/no/such/program", {}, &error), -1);
  EXPECT_NE(error.find("/no/such/program"), std::string::npos);
}
