/*
 * Checks where the program puts its data and work files, how its page limit is read, and how those
 * folders are made, refused and emptied. The tests steer the folder functions through environment
 * variables set by EnvGuard and small files written into a TempDir, then compare the returned path
 * or the state of the disk. Where folders are made, a Folders value is filled by hand and
 * CreateWorkFolders builds the tree, which CleanUpOnExit can later empty with the help of an
 * InstanceLock. The last test works in a forked child, so the listing of process files it starts
 * is not left in the test process.
 */
#include <gtest/gtest.h>

#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include "common/Folders.h"
#include "common/Instances.h"
#include "platform/ProcessFiles.h"
#include "support/TestSupport.h"

using namespace kex;
using kextest::EnvGuard;
using kextest::TempDir;

TEST(DataFolder, ProgramDataWinsOverXdg) {
  EnvGuard pd("PROGRAMDATA", "/srv/pd");
  EnvGuard xdg("XDG_CONFIG_HOME", "/home/u/.cfg");
  EXPECT_EQ(DataFolder(), "/srv/pd/Kex");
  EnvGuard unset("PROGRAMDATA", std::nullopt);
  EXPECT_EQ(DataFolder(), "/home/u/.cfg/kex");
}

TEST(WorkFolder, Table) {
  TempDir data;
  // TEMP may hold a list: of "/t1;/t2" the first entry counts, which gives /t1/Kex.
  EnvGuard temp("TEMP", "/t1;/t2");
  EXPECT_EQ(WorkFolder(data.path()), "/t1/Kex");
  kextest::WriteFile(data / "adsettings.ini", "WINTMPDIR=/srv/work\n");
  EXPECT_EQ(WorkFolder(data.path()), "/srv/work/Kex");
  // A settings file without WINTMPDIR must act like no file at all, so the answer falls back to
  // TEMP.
  kextest::WriteFile(data / "adsettings.ini", "OTHER=1\n");
  EXPECT_EQ(WorkFolder(data.path()), "/t1/Kex");
  // With TEMP gone the order is XDG_CACHE_HOME, HOME/.cache, XDG_RUNTIME_DIR, then /tmp. A
  // relative or empty value is passed over, so "relative/cache" with HOME=/home/u gives
  // /home/u/.cache/kex.
  EnvGuard noTemp("TEMP", std::nullopt);
  EnvGuard runtime("XDG_RUNTIME_DIR", "/run/user/7");
  // On disk rather than in the runtime folder, which is mostly in memory.
  struct Case {
    std::optional<std::string> cache, home;
    const char* folder;
  } cases[] = {
      {"/c", "/home/u", "/c/kex"},
      {std::nullopt, "/home/u", "/home/u/.cache/kex"},
      {"relative/cache", "/home/u", "/home/u/.cache/kex"},
      {"", "", "/run/user/7/kex"},
      {std::nullopt, std::nullopt, "/run/user/7/kex"},
  };
  for (const Case& c : cases) {
    EnvGuard cache("XDG_CACHE_HOME", c.cache);
    EnvGuard home("HOME", c.home);
    EXPECT_EQ(WorkFolder(data.path()), c.folder);
  }
  // The guards inside the loop have ended, so all three variables are cleared again here to reach
  // the last fallback. Its name carries the user id, which keeps users apart in the shared /tmp.
  EnvGuard noCache("XDG_CACHE_HOME", std::nullopt);
  EnvGuard noHome("HOME", std::nullopt);
  EnvGuard noRuntime("XDG_RUNTIME_DIR", std::nullopt);
  EXPECT_EQ(WorkFolder(data.path()), "/tmp/kex-" + std::to_string(::getuid()));
}

TEST(MaxPages, Table) {
  TempDir data;
  EXPECT_EQ(MaxPages(data.path()), 20000);
  // Each case overwrites the same file. A fraction is cut to a whole number (2.5 gives 2), words,
  // negative numbers and an empty line give the default of 20000, and 99999999999, too large for
  // int32_t, stops at kMaxPagesCeiling instead of wrapping.
  struct Case {
    const char* content;
    int32_t value;
  } cases[] = {{"MAXPAGES=500\n", 500}, {"MAXPAGES=2.5\n", 2}, {"MAXPAGES=lots\n", 20000},
               {"MAXPAGES=-4\n", 20000}, {"MAXPAGES=99999999999\n", kMaxPagesCeiling},
               {"\n", 20000}};
  for (const auto& c : cases) {
    kextest::WriteFile(data / "maxpages.dat", c.content);
    EXPECT_EQ(MaxPages(data.path()), c.value) << c.content;
  }
}

TEST(CreateWorkFolders, MakesPrivateFoldersAndAcceptsOtherCase) {
  TempDir root;
  Folders f;
  f.WorkFolder = root / "deep/Kex";
  f.DataFolder = root / "data/kex";
  ::mkdir((root / "deep").c_str(), 0755);
  ::mkdir((root / "deep/Kex").c_str(), 0755);
  ::mkdir((root / "deep/Kex/temp").c_str(), 0700);
  std::string error;
  ASSERT_TRUE(CreateWorkFolders(f, FolderOwner::Viewer, &error)) << error;
  struct stat st;
  ASSERT_EQ(::stat(f.WorkFolder.c_str(), &st), 0);
  // The folder was made beforehand with mode 0755, so 0700 here means that CreateWorkFolders also
  // tightens a folder it finds, not just one it makes.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_FALSE(kextest::Exists(f.WorkFolder + "/Temp"));  // "temp" counts
  for (const char* sub : {"E-Queue", "E-Queue-in", "Cache"})
    EXPECT_TRUE(kextest::Exists(f.WorkFolder + "/" + sub)) << sub;
  EXPECT_TRUE(kextest::Exists(f.DataFolder));
  // The spelling found on disk must come back: where letter case matters, "Temp" would name a
  // folder that does not exist.
  EXPECT_EQ(WorkSubfolder(f, "Temp"), f.WorkFolder + "/temp");

  // For the Control owner the data folder is left unmade, while the work folder is still created.
  Folders c;
  c.WorkFolder = root / "ctl";
  c.DataFolder = root / "ctl-data";
  ASSERT_TRUE(CreateWorkFolders(c, FolderOwner::Control, &error));
  EXPECT_FALSE(kextest::Exists(c.DataFolder));

  // A cache folder made for it is private too.
  c.WorkFolder = root / "home/.cache/kex";
  ASSERT_TRUE(CreateWorkFolders(c, FolderOwner::Control, &error)) << error;
  for (const char* folder : {"home/.cache", "home/.cache/kex"}) {
    ASSERT_EQ(::stat((root / folder).c_str(), &st), 0) << folder;
    EXPECT_EQ(st.st_mode & 0777, 0700u) << folder;
  }
}

TEST(CreateWorkFolders, RefusesASymlinkOrAForeignFolder) {
  TempDir root;
  ::mkdir((root / "real").c_str(), 0700);
  // The link leads to a folder of the same user with mode 0700, so the link itself is the only
  // ground for refusing it.
  ASSERT_EQ(::symlink((root / "real").c_str(), (root / "link").c_str()), 0);
  Folders f;
  f.WorkFolder = root / "link";
  f.DataFolder = root / "data";
  std::string error;
  EXPECT_FALSE(CreateWorkFolders(f, FolderOwner::Viewer, &error));
  EXPECT_NE(error.find("symbolic link"), std::string::npos);
  // Giving a folder to another user takes root's rights, so this half runs only as root.
  if (::geteuid() == 0) {
    ::mkdir((root / "foreign").c_str(), 0700);
    ASSERT_EQ(::chown((root / "foreign").c_str(), 65534, 65534), 0);
    f.WorkFolder = root / "foreign";
    EXPECT_FALSE(CreateWorkFolders(f, FolderOwner::Viewer, &error));
    EXPECT_NE(error.find("another user"), std::string::npos);
  }
}

TEST(CleanUpOnExit, LeavesFilesWhileAnotherViewerRuns) {
  TempDir root;
  Folders f;
  f.WorkFolder = root.path();
  f.DataFolder = root / "data";
  ASSERT_TRUE(CreateWorkFolders(f, FolderOwner::Control, nullptr));
  kextest::WriteFile(root / "store.tmp", "x");
  kextest::WriteFile(root / "Temp/unpacked.kex", "x");
  kextest::WriteFile(root / "Cache/kept.kex", "x");
  ::mkdir((root / "Temp/pack-abc123").c_str(), 0700);
  kextest::WriteFile(root / "Temp/pack-abc123/entry.kex", "x");

  InstanceLock mine;
  ASSERT_TRUE(mine.Acquire(f.WorkFolder));
  // Another viewer: a lock file held by another open file description.
  int other = ::open((root / "kex-99999.lock").c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(other, 0);
  // flock ties a lock to the open file description, so one process can play both viewers here. A
  // lock held per process, such as fcntl's F_SETLK, would not conflict with itself.
  ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
  EXPECT_TRUE(mine.OthersRunning());
  CleanUpOnExit(f, mine);
  EXPECT_TRUE(kextest::Exists(root / "store.tmp"));
  EXPECT_TRUE(kextest::Exists(root / "Temp/unpacked.kex"));

  ::close(other);  // that viewer ended; its stale lock file protects nothing
  // kex-99999.lock is still on disk at this point, so the answer has to come from trying the lock,
  // not from the file being there.
  EXPECT_FALSE(mine.OthersRunning());
  CleanUpOnExit(f, mine);
  EXPECT_FALSE(kextest::Exists(root / "store.tmp"));
  EXPECT_FALSE(kextest::Exists(root / "Temp/unpacked.kex"));
  EXPECT_FALSE(kextest::Exists(root / "kex-99999.lock"));
  // Cache keeps its contents over an exit, whereas Temp is emptied but stays as a folder.
  EXPECT_TRUE(kextest::Exists(root / "Cache/kept.kex"));
  EXPECT_TRUE(kextest::Exists(root / "Temp"));
  EXPECT_FALSE(kextest::Exists(root / "Temp/pack-abc123"));  // what unpacking made goes too
}

// A viewer left open makes a folder for each packed report it opens and
// removes it when the next one loads: what it removed, the folder and all
// it held, is no longer held as listed, while a neighbour whose name begins
// alike stays listed and goes at the end as before.
TEST(RemoveTree, KeepsNoListingOfWhatItRemoved) {
  TempDir dir;
  // "pack-10" starts with the text "pack-1", so comparing by bare prefix would drop both; a match
  // has to end at the name or at a "/".
  const std::string work = dir / "work", pack = work + "/pack-1", alike = work + "/pack-10";
  ::mkdir(work.c_str(), 0700);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  // The child reports through its exit code, since a failed expectation in it would not reach the
  // parent's results. It leaves by _exit so that it neither returns into the remaining tests nor
  // runs the parent's exit handlers. Code 10 means the set-up failed.
  if (pid == 0) {
    if (!StartProcessFiles(work) || !MakeProcessFolder(pack) || !MakeProcessFolder(alike)) ::_exit(10);
    for (const std::string& folder : {pack, alike}) {
      kextest::WriteFile(folder + "/r.kex", "report");
      NoteProcessFile(folder + "/r.kex");
    }
    RemoveTree(pack);
    const bool forgotten = !ProcessFileListed(pack) && !ProcessFileListed(pack + "/r.kex");
    const bool kept = ProcessFileListed(alike) && ProcessFileListed(alike + "/r.kex");
    EndProcessFiles();
    ::_exit(!forgotten ? 11 : !kept ? 12 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "11: the removed folder is still listed, 12: its neighbour is not";
  // The child removed only pack-1 itself, so an empty folder shows that EndProcessFiles took away
  // pack-10 with its report.
  EXPECT_TRUE(kextest::FolderNames(work).empty());
}
