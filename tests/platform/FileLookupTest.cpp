/*
 * Checks path lookup that ignores letter case against real files in temporary folders: turning an
 * asked path into the name on disk, opening a regular file beneath a folder, and opening an input
 * file with its size and error text. Each test builds its own tree and runs a table of cases over
 * it. The last test ties two calls together, as the opener must refuse with the same message that
 * a plain open of the looked-up name gives. One test moves the process to another current folder
 * and has to move it back.
 */
#include "platform/FileLookup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/InputFile.h"
#include "support/TestSupport.h"

using namespace kex;
using kextest::TempDir;
using kextest::WriteFile;

namespace {

// A folder of `count` files "fNNNN", enough to take several reads of its listing.
void FillFolder(const std::string& folder, int count) {
  ::mkdir(folder.c_str(), 0700);
  for (int i = 0; i < count; ++i) {
    char name[16];
    // Four padded digits make a count of 400 end at f0399, so f0400 is a name sure to be missing.
    std::snprintf(name, sizeof name, "f%04d", i);
    WriteFile(folder + "/" + name, "");
  }
}



// Data/Sub/Report.KEX and Data/top.ini, a link to nowhere and a FIFO.
void MakeTree(const TempDir& dir) {
  // ASSERT_EQ leaves by a bare return, so this helper has to return void; a failure here ends the
  // helper, not the test that called it.
  ASSERT_EQ(::mkdir((dir / "Data").c_str(), 0700), 0);
  ASSERT_EQ(::mkdir((dir / "Data/Sub").c_str(), 0700), 0);
  WriteFile(dir / "Data/Sub/Report.KEX", "report");
  WriteFile(dir / "Data/top.ini", "top");
  // The folder's listing shows gone.ini although following it fails, so GONE.INI can be corrected
  // to gone.ini while opening that still reports a missing file.
  ASSERT_EQ(::symlink("nowhere", (dir / "Data/gone.ini").c_str()), 0);
  ASSERT_EQ(::mkfifo((dir / "Data/pipe").c_str(), 0600), 0);
}

}  // namespace

TEST(FileLookup, FindsEveryComponentInAnyLetterCase) {
  TempDir dir;
  ::mkdir((dir / "Reports").c_str(), 0700);
  ::mkdir((dir / "Reports/Week").c_str(), 0700);
  WriteFile(dir / "Reports/Week/Sales.KEX", "x");
  WriteFile(dir / "Reports/notes.txt", "x");
  FillFolder(dir / "Many", 400);
  WriteFile(dir / "Many/Zlast.Kex", "x");
  const std::string root = dir.path() + "/";
  struct Case {
    std::string asked, found;
  } cases[] = {
      {root + "Reports/Week/Sales.KEX", root + "Reports/Week/Sales.KEX"},  // as it is
      {root + "reports/WEEK/sales.kex", root + "Reports/Week/Sales.KEX"},  // every component
      {root + "REPORTS\\Notes.TXT", root + "Reports/notes.txt"},           // backslashes
      {root + "reports//week/SALES.kex", root + "Reports/Week/Sales.KEX"},
      {root + "many/F0399", root + "Many/f0399"},    // past the first read of a long listing
      {root + "MANY/zLAST.kex", root + "Many/Zlast.Kex"},
      {root + "reports/missing/sales.kex", root + "reports/missing/sales.kex"},  // unchanged when missing
      {root + "many/f0400", root + "many/f0400"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asked);
    EXPECT_EQ(FindFileAnyCase(c.asked), c.found);
  }
  // A relative name is looked up from the current folder.
  const int back = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // The current folder belongs to the whole process, so the descriptor taken before this step is
  // what leads back, whatever the old folder's path was.
  ASSERT_EQ(::chdir(dir.path().c_str()), 0);
  EXPECT_EQ(FindFileAnyCase("REPORTS/week/sales.kex"), "Reports/Week/Sales.KEX");
  EXPECT_EQ(::fchdir(back), 0);
  ::close(back);
}

TEST(FileLookup, OpensARegularFileInAnyLetterCaseBeneathItsFolder) {
  TempDir dir;
  FillFolder(dir / "Many", 400);
  ::mkdir((dir / "Many/Sub").c_str(), 0700);
  WriteFile(dir / "Many/Sub/Report.kex", "text");
  ::symlink("Sub/Report.kex", (dir / "Many/linked.kex").c_str());
  // The link's target is a regular file beneath the same folder, yet ELOOP is expected: the link
  // itself is refused, wherever it leads.
  struct Case {
    const char* relative;
    bool opens;
    int error;
  } cases[] = {
      {"MANY/sub/REPORT.KEX", true, 0},
      {"many/F0399", true, 0},
      {"many/LINKED.kex", false, ELOOP},
      {"many/sub", false, EPERM},
      {"many/nothing", false, ENOENT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.relative);
    // Cleared so that an errno left by an earlier case cannot pass for this one's. A case that
    // should open has error 0, so if it is refused the comparison below prints the actual errno.
    errno = 0;
    const int fd = OpenRegularFileWithoutLinks(dir.path(), c.relative);
    EXPECT_EQ(fd >= 0, c.opens);
    if (fd >= 0) ::close(fd);
    else EXPECT_EQ(errno, c.error);
  }
}

TEST(FindFileAnyCase, FindsEachNameInAnyCaseAndLeavesAMissOrAnExactNameAsWritten) {
  TempDir dir;
  MakeTree(dir);
  const std::string d = dir.path();
  struct Case {
    std::string asked, found;
  } cases[] = {
      {d + "/Data/Sub/Report.KEX", d + "/Data/Sub/Report.KEX"},
      {d + "/Data/Sub/report.kex", d + "/Data/Sub/Report.KEX"},
      {d + "/data/SUB/report.kex", d + "/Data/Sub/Report.KEX"},
      {d + "/data//sub/REPORT.kex", d + "/Data/Sub/Report.KEX"},
      {d + "\\Data\\sub\\report.kex", d + "/Data/Sub/Report.KEX"},
      {d + "/Data/TOP.INI", d + "/Data/top.ini"},
      {d + "/Data//TOP.INI", d + "/Data/top.ini"},
      {d + "/Data/missing.ini", d + "/Data/missing.ini"},
      {d + "/data/missing.ini", d + "/data/missing.ini"},
      {d + "/Data/gone.ini", d + "/Data/gone.ini"},
      {d + "/Data/GONE.INI", d + "/Data/gone.ini"},
      {d + "/Data/", d + "/Data/"},
      {d + "/data/", d + "/Data/"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asked);
    EXPECT_EQ(FindFileAnyCase(c.asked), c.found);
  }
}

TEST(OpenInputFileAnyCase, OpensWhatFindFileAnyCaseNamesAndRefusesAsOpenInputFileDoes) {
  TempDir dir;
  MakeTree(dir);
  const std::string d = dir.path();
  // Messages carry the looked-up name, not the asked one: /data/sub is refused as /Data/Sub. The
  // pipe has no writer, so an open that waited for one would hang the test here.
  struct Case {
    std::string asked;
    std::string content;  // empty: refused with `error`
    std::string error;
  } cases[] = {
      {d + "/Data/Sub/Report.KEX", "report", ""},
      {d + "/data/sub/REPORT.kex", "report", ""},
      {d + "\\Data\\Sub\\Report.KEX", "report", ""},
      {d + "/Data/missing.ini", "", d + "/Data/missing.ini: No such file or directory"},
      {d + "/Data/top.ini/x", "", d + "/Data/top.ini/x: Not a directory"},
      {d + "/Data/gone.ini", "", d + "/Data/gone.ini: No such file or directory"},
      {d + "/data/sub", "", d + "/Data/Sub: is a folder, not a file"},
      {d + "/Data/PIPE", "", d + "/Data/pipe: is not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asked);
    // No file has this size, so a call that succeeds without setting it fails the comparison
    // below.
    int64_t size = -1;
    std::string error;
    const int fd = OpenInputFileAnyCase(c.asked, &size, &error);
    std::string expectedError;
    // Only the message of this plain open is wanted, so it passes no place for the size and a
    // descriptor it yields is closed at once.
    const int plain = OpenInputFile(FindFileAnyCase(c.asked), nullptr, &expectedError);
    if (plain >= 0) ::close(plain);
    if (c.content.empty()) {
      EXPECT_LT(fd, 0);
      EXPECT_EQ(error, c.error);
      EXPECT_EQ(error, expectedError);
      continue;
    }
    // Stops the test on a refusal, as the steps below need a valid descriptor.
    ASSERT_GE(fd, 0) << error;
    EXPECT_EQ(size, static_cast<int64_t>(c.content.size()));
    // Read as any file is: a read waits for its bytes.
    EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
    char buf[64];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    ::close(fd);
    // A failed read returns -1, which as a size_t would be a huge length; it counts as no bytes
    // instead, and the comparison then fails cleanly.
    EXPECT_EQ(std::string(buf, n > 0 ? static_cast<size_t>(n) : 0), c.content);
  }
}
