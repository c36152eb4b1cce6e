#include "platform/FileLookup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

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
    std::snprintf(name, sizeof name, "f%04d", i);
    WriteFile(folder + "/" + name, "");
  }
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
    errno = 0;
    const int fd = OpenRegularFileWithoutLinks(dir.path(), c.relative);
    EXPECT_EQ(fd >= 0, c.opens);
    if (fd >= 0) ::close(fd);
    else EXPECT_EQ(errno, c.error);
  }
}
