#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "platform/FileReplacement.h"
#include "platform/ProcessFiles.h"
#include "support/TestSupport.h"

using namespace kex;
using kextest::Exists;
using kextest::TempDir;

namespace {

// A process of its own that takes a lock in `folder`, makes and lists its
// work files, says so on a pipe, and then waits for its end.
class Child {
 public:
  template <class Work>
  Child(const std::string& folder, Work work, void (*beforeStart)() = nullptr) {
    int ready[2], hold[2];
    if (::pipe(ready) != 0 || ::pipe(hold) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      // Nothing of the other children's pipes: each ends when its own is closed.
      for (int fd = 3; fd < 1024; ++fd)
        if (fd != ready[1] && fd != hold[0]) ::close(fd);
      if (beforeStart) beforeStart();
      const bool started = StartProcessFiles(folder);
      work();
      const char c = started ? 'y' : 'n';
      (void)!::write(ready[1], &c, 1);
      char wait;
      (void)!::read(hold[0], &wait, 1);
      EndProcessFiles();
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(hold[0]);
    hold_ = hold[1];
    char c = 0;
    started_ = ::read(ready[0], &c, 1) == 1 && c == 'y';
    ::close(ready[0]);
  }
  ~Child() {
    if (pid_ > 0) End(SIGKILL);
    if (hold_ >= 0) ::close(hold_);
  }
  bool Started() const { return started_; }
  pid_t Pid() const { return pid_; }
  // Ends it by `signal`; its wait status.
  int End(int signal) {
    ::kill(pid_, signal);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return status;
  }
  // Lets it end as a program does, listed files and all.
  void Finish() {
    ::close(hold_);
    hold_ = -1;
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int hold_ = -1;
  bool started_ = false;
};

std::string Lock(const std::string& folder, pid_t pid) { return folder + "/kex-" + std::to_string(pid) + ".lock"; }

}  // namespace

// Killed outright, a process leaves its listed files (a file, a folder with
// what it holds, the temporary file of a write beside the user's file) to
// the next start on the folder; a process still running keeps its own, and
// a name the dead one listed but another made again is not taken.
TEST(ProcessFiles, AnEndedProcessLeavesItsFilesToTheNextStartAndOneRunningKeepsItsOwn) {
  TempDir dir;
  const std::string work = dir / "work", user = dir / "documents";
  ::mkdir(work.c_str(), 0700);
  ::mkdir(user.c_str(), 0755);
  kextest::WriteFile(work + "/unlisted.kex", "not of a process");
  std::string beside;
  Child dead(work, [&] {
    kextest::WriteFile(work + "/101112.$$1", "copy");
    NoteProcessFile(work + "/101112.$$1");
    ::mkdir((work + "/pack-abc").c_str(), 0700);
    NoteProcessFile(work + "/pack-abc");
    ::mkdir((work + "/pack-abc/inner").c_str(), 0700);
    kextest::WriteFile(work + "/pack-abc/inner/entry.kex", "entry");
    const int fd = OpenTempBeside(user + "/report.pdf", beside);
    (void)!::write(fd, "%PDF-", 5);
    ::close(fd);
    // Listed, removed, and made again by another process.
    kextest::WriteFile(work + "/reused.$$$", "mine");
    NoteProcessFile(work + "/reused.$$$");
    ::unlink((work + "/reused.$$$").c_str());
    // Made again at once: the file system gives the freed inode again,
    // within the same tick of the clock that times its making.
    for (int i = 0; i < 8; ++i) {
      const std::string again = work + "/again" + std::to_string(i) + ".$$$";
      kextest::WriteFile(again, "mine");
      NoteProcessFile(again);
      ::unlink(again.c_str());
      kextest::WriteFile(again, "another process's");
    }
  });
  ASSERT_TRUE(dead.Started());
  const pid_t deadPid = dead.Pid();
  kextest::WriteFile(work + "/reused.$$$", "another process's");
  Child live(work, [&] {
    kextest::WriteFile(work + "/live.$$$", "in use");
    NoteProcessFile(work + "/live.$$$");
  });
  ASSERT_TRUE(live.Started());
  dead.End(SIGKILL);
  ASSERT_TRUE(Exists(work + "/101112.$$1"));
  ASSERT_EQ(kextest::FolderNames(user).size(), 1u);
  EXPECT_EQ(kextest::FolderNames(user).begin()->rfind(".report.pdf.", 0), 0u);

  Child next(work, [] {});
  ASSERT_TRUE(next.Started());
  for (const std::string& gone : {std::string("101112.$$1"), std::string("pack-abc"), "kex-" + std::to_string(deadPid) + ".lock"})
    EXPECT_FALSE(Exists(work + "/" + gone)) << gone;
  EXPECT_EQ(kextest::FolderNames(user), std::set<std::string>{});
  EXPECT_EQ(kextest::ReadFile(work + "/reused.$$$"), "another process's");
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(kextest::ReadFile(work + "/again" + std::to_string(i) + ".$$$"), "another process's") << i;
  EXPECT_TRUE(Exists(work + "/unlisted.kex"));
  EXPECT_TRUE(Exists(work + "/live.$$$"));
  EXPECT_TRUE(Exists(Lock(work, live.Pid())));
  EXPECT_TRUE(OtherProcessesRun(work));

  // Ended as a program ends, a process takes its own with it.
  const pid_t livePid = live.Pid();
  live.Finish();
  EXPECT_FALSE(Exists(work + "/live.$$$"));
  EXPECT_FALSE(Exists(Lock(work, livePid)));
}

// An ending signal takes the listed files with the process, which then
// ends by that signal; a host that handles the signal itself keeps its way.
TEST(ProcessFiles, AnEndingSignalTakesTheFilesWithTheProcess) {
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    TempDir dir;
    Child child(dir.path(), [&] {
      kextest::WriteFile(dir / "store.$$$", "records");
      NoteProcessFile(dir / "store.$$$");
    });
    ASSERT_TRUE(child.Started());
    const pid_t pid = child.Pid();
    const int status = child.End(signal);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << signal << ": " << status;
    EXPECT_FALSE(Exists(dir / "store.$$$")) << signal;
    EXPECT_FALSE(Exists(Lock(dir.path(), pid))) << signal;
  }
  TempDir dir;
  Child host(
      dir.path(),
      [&] {
        kextest::WriteFile(dir / "host.$$$", "records");
        NoteProcessFile(dir / "host.$$$");
      },
      [] { ::signal(SIGTERM, [](int) { ::_exit(7); }); });
  ASSERT_TRUE(host.Started());
  const int status = host.End(SIGTERM);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 7) << status;
  EXPECT_TRUE(Exists(dir / "host.$$$"));
}

// A second ending signal that another thread of the process takes while
// the first is still removing the files (`timeout` signals the process and
// then its group) waits for that to end: every file goes all the same.
// And a file being made and listed in one thread when the signal comes is
// taken with the others.
TEST(ProcessFiles, ASecondEndingSignalWaitsForTheFilesToGo) {
  constexpr int kFiles = 4000;  // enough to be caught removing them
  TempDir dir;
  const std::string work = dir / "work";
  ::mkdir(work.c_str(), 0700);
  Child child(work, [&] {
    for (int i = 0; i < kFiles; ++i) {
      const int fd = CreateProcessFile(work + "/" + std::to_string(i) + ".$$$", O_WRONLY);
      if (fd >= 0) ::close(fd);
    }
    // Another thread that takes signals, and one that makes files on.
    std::thread([] { for (;;) ::pause(); }).detach();
    std::thread([work] {
      for (int i = 0;; ++i) {
        const int fd = CreateProcessFile(work + "/more-" + std::to_string(i) + ".$$$", O_WRONLY);
        if (fd >= 0) ::close(fd);
      }
    }).detach();
  });
  ASSERT_TRUE(child.Started());
  const pid_t pid = child.Pid();
  ::kill(pid, SIGTERM);
  // The first file listed goes first: the removal is under way.
  while (Exists(work + "/0.$$$")) {
  }
  const int status = child.End(SIGTERM);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  EXPECT_EQ(kextest::FolderNames(work), std::set<std::string>{});
}

// A lock file of this process's number left by an earlier process is that
// process's: what it lists goes before the lock is taken again. Another
// folder taken meanwhile gives the lock up, and leaves the files.
TEST(ProcessFiles, ALockLeftUnderTheSameNumberIsClearedFirst) {
  TempDir dir, other;
  const std::string lock = Lock(dir.path(), ::getpid());
  ASSERT_TRUE(StartProcessFiles(dir.path()));
  kextest::WriteFile(dir / "left.$$$", "earlier");
  NoteProcessFile(dir / "left.$$$");
  const std::string listed = kextest::ReadFile(lock);
  ASSERT_NE(listed, "");
  ASSERT_TRUE(StartProcessFiles(other.path()));
  EXPECT_FALSE(Exists(lock));
  EXPECT_TRUE(Exists(dir / "left.$$$"));

  kextest::WriteFile(lock, listed);
  ASSERT_TRUE(StartProcessFiles(dir.path()));
  EXPECT_FALSE(Exists(dir / "left.$$$"));
  EXPECT_EQ(ProcessLockFile(), lock);
  EXPECT_EQ(kextest::ReadFile(lock), "");
  kextest::WriteFile(dir / "mine.$$$", "this run's");
  NoteProcessFile(dir / "mine.$$$");
  EndProcessFiles();
  EXPECT_FALSE(Exists(dir / "mine.$$$"));
  EXPECT_FALSE(Exists(lock));
}

// A process that takes another work folder keeps what it listed in the
// first: those files go with it as its own do, at its end or, killed, at
// the next start on the folder it moved to.
TEST(ProcessFiles, FilesListedBeforeTheLockMovesGoWithTheProcess) {
  for (const bool killed : {true, false}) {
    SCOPED_TRACE(killed ? "killed" : "ended");
    TempDir first, second;
    Child moved(first.path(), [&] {
      kextest::WriteFile(first / "copy.$$1", "copy");
      NoteProcessFile(first / "copy.$$1");
      if (!StartProcessFiles(second.path())) ::_exit(3);
      kextest::WriteFile(second / "store.$$$", "records");
      NoteProcessFile(second / "store.$$$");
    });
    ASSERT_TRUE(moved.Started());
    const pid_t pid = moved.Pid();
    EXPECT_FALSE(Exists(Lock(first.path(), pid)));
    EXPECT_TRUE(Exists(Lock(second.path(), pid)));
    if (killed) {
      moved.End(SIGKILL);
      ASSERT_TRUE(Exists(first / "copy.$$1"));
      Child next(second.path(), [] {});
      ASSERT_TRUE(next.Started());
    } else {
      moved.Finish();
    }
    EXPECT_FALSE(Exists(first / "copy.$$1"));
    EXPECT_FALSE(Exists(second / "store.$$$"));
    EXPECT_FALSE(Exists(Lock(second.path(), pid)));
  }
}

// Killed outright at any moment of its work, a process leaves nothing of
// its own that the next start on the folder keeps: each file and folder it
// makes is listed before it takes its name, whichever way it is made (a
// work file named from the time, whose name others hold too; a picture
// written whole beside its name; a folder; a name taken again), and nothing
// another process made is taken. The moments are drawn; the outcome is the
// same at every one.
TEST(ProcessFiles, AProcessKilledAtAnyMomentLeavesNothingOfItsOwnBehind) {
  TempDir dir;
  const std::string work = dir / "work";
  ::mkdir(work.c_str(), 0700);
  kextest::WriteFile(work + "/unlisted.kex", "not of a process");
  kextest::WriteFile(work + "/7.$$1", "another process's");
  const std::set<std::string> before = kextest::FolderNames(work);
  std::mt19937 rng(20240305);
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const pid_t pid = ::fork();
    if (pid == 0) {
      if (!StartProcessFiles(work)) ::_exit(1);
      for (int i = 0;; ++i) {
        std::string path;
        const int fd = CreateWorkFile(work + "/7", ".$$1", path);
        if (fd >= 0) {
          (void)!::write(fd, "copy", 4);
          ::close(fd);
        }
        FileReplacement picture(work + "/chart" + std::to_string(i % 3) + ".bmp");
        picture.GoesWithProcess();
        picture.Write(std::string(4096, 'B'));
        picture.Commit();
        MakeProcessFolder(work + "/pack-" + std::to_string(i));
        const int store = CreateProcessFile(work + "/store" + std::to_string(i) + ".$$$", O_RDWR);
        if (store >= 0) ::close(store);
        if (i % 4 == 3) ::unlink(path.c_str());
      }
    }
    ASSERT_GT(pid, 0);
    // From the first moments of its start to well into its work.
    std::this_thread::sleep_for(std::chrono::microseconds(rng() % (1000 + 500 * round)));
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    Child next(work, [] {});
    ASSERT_TRUE(next.Started());
    next.Finish();
    EXPECT_EQ(kextest::FolderNames(work), before);
  }
  EXPECT_EQ(kextest::ReadFile(work + "/7.$$1"), "another process's");
}

// A file put over another takes a name of its own for a moment, in the
// stand-in folder or beside the file. A process that goes on for long keeps
// no entry for those names, one per replacement, while the file itself
// stays listed and goes with the process at its end.
TEST(ProcessFiles, TheMomentaryNamesOfReplacementsAreNotKeptListed) {
  TempDir dir;
  const std::string work = dir / "work", standIn = work + "/Temp", copy = work + "/copy.$$$";
  ::mkdir(work.c_str(), 0700);
  ::mkdir(standIn.c_str(), 0700);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (!StartProcessFiles(work)) ::_exit(10);
    for (const bool viaStandIn : {true, false}) {
      SetReplacementStandInFolder(viaStandIn ? standIn : "");
      for (int round = 0; round < 3; ++round) {
        FileReplacement file(copy);
        file.GoesWithProcess();
        if (!file.IsOpen() || !file.Write("round " + std::to_string(round)) || !file.Commit()) ::_exit(11);
      }
    }
    int momentary = 0, kept = 0;
    std::istringstream list(kextest::ReadFile(ProcessLockFile()));
    for (std::string line; std::getline(list, line);) {
      const size_t path = line.find(" /");
      if (path == std::string::npos || line.substr(path + 1) == copy) continue;
      ++momentary;
      kept += ProcessFileListed(line.substr(path + 1));
    }
    const bool copyListed = ProcessFileListed(copy);
    EndProcessFiles();
    // Two replacements over the file in each place took a momentary name.
    ::_exit(momentary < 4 ? 12 : kept > 0 ? 13 : !copyListed ? 14 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "12: no momentary names, 13: some still listed, 14: the copy is not listed";
  EXPECT_EQ(kextest::FolderNames(work), std::set<std::string>{"Temp"});
}
