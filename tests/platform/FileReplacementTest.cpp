#include "platform/FileReplacement.h"

#include <dirent.h>
#include <fcntl.h>
#include <climits>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/fs.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <stddef.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <set>
#include <string>

#include "platform/ProcessFiles.h"
#include "support/ListedFiles.h"
#include "support/TestSupport.h"
#include "support/UsersFile.h"

using namespace kex;
using kextest::ReadFile;
using kextest::TempDir;
using kextest::WriteFile;

namespace {

mode_t CurrentUmask() {
  const mode_t mask = ::umask(022);
  ::umask(mask);
  return mask;
}

// From now on this process opens no unnamed file, as on a file system that
// has none (EOPNOTSUPP); for a child of the test alone, as it lasts. False
// where it cannot be arranged.
bool RefuseUnnamedFiles() {
#if defined(__x86_64__)
  constexpr unsigned kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
  constexpr unsigned kArch = AUDIT_ARCH_AARCH64;
#else
  return false;
#endif
  constexpr unsigned kUnnamed = O_TMPFILE & ~O_DIRECTORY;
  struct sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_openat, 0, 3),
      // The flags' low word, where a little-endian machine keeps it.
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, args[2])),
      BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, kUnnamed, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EOPNOTSUPP),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  struct sock_fprog program {
    static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter
  };
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &program) == 0;
}

}  // namespace

TEST(FileReplacement, KeepsModeOwnerAndLinksOfWhatItReplaces) {
  struct Case {
    const char* name;
    mode_t mode;
    bool otherOwner;  // owned by someone else (only the administrator can arrange it)
  } cases[] = {{"private", 0600, false}, {"shared", 0664, false}, {"odd", 0751, false}, {"theirs", 0640, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.otherOwner && ::geteuid() != 0) continue;
    TempDir dir;
    const std::string file = dir / "r.kex";
    WriteFile(file, "old");
    ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
    if (c.otherOwner) ASSERT_EQ(::chown(file.c_str(), 1234, 5678), 0);
    const struct stat before = kextest::Lstat(file);
    std::string error;
    ASSERT_TRUE(ReplaceFileContents(file, "new content", &error)) << error;
    const struct stat after = kextest::Lstat(file);
    EXPECT_EQ(ReadFile(file), "new content");
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_NE(after.st_ino, before.st_ino);  // a new file took its place whole
    EXPECT_EQ(kextest::FolderNames(dir.path()), std::set<std::string>{"r.kex"});
  }

  // Through links, relative and absolute, chained: each link stays, the last
  // target takes the content; a link to nothing yet makes its target.
  TempDir dir;
  ::mkdir((dir / "real").c_str(), 0755);
  WriteFile(dir / "real/r.kex", "old");
  ::chmod((dir / "real/r.kex").c_str(), 0640);
  ASSERT_EQ(::symlink("real/r.kex", (dir / "near").c_str()), 0);
  ASSERT_EQ(::symlink((dir / "near").c_str(), (dir / "far").c_str()), 0);
  ASSERT_EQ(::symlink("real/later.kex", (dir / "dangling").c_str()), 0);
  ASSERT_TRUE(ReplaceFileContents(dir / "far", "through two links"));
  ASSERT_TRUE(ReplaceFileContents(dir / "dangling", "made"));
  EXPECT_TRUE(S_ISLNK(kextest::Lstat(dir / "near").st_mode));
  EXPECT_TRUE(S_ISLNK(kextest::Lstat(dir / "far").st_mode));
  EXPECT_TRUE(S_ISLNK(kextest::Lstat(dir / "dangling").st_mode));
  EXPECT_EQ(ReadFile(dir / "real/r.kex"), "through two links");
  EXPECT_EQ(kextest::Lstat(dir / "real/r.kex").st_mode & 07777, 0640u);
  EXPECT_EQ(ReadFile(dir / "real/later.kex"), "made");
  EXPECT_EQ(kextest::Lstat(dir / "real/later.kex").st_mode & 07777, 0666u & ~CurrentUmask());
  EXPECT_EQ(kextest::FolderNames(dir / "real"), (std::set<std::string>{"later.kex", "r.kex"}));
}

TEST(FileReplacement, RefusesWhatTheUserMayNotReplace) {
  TempDir dir;
  WriteFile(dir / "locked.kex", "keep me");
  ::chmod((dir / "locked.kex").c_str(), 0444);
  ::mkdir((dir / "folder").c_str(), 0755);
  ::mkfifo((dir / "pipe").c_str(), 0644);
  ::symlink("a", (dir / "b").c_str());
  ::symlink("b", (dir / "a").c_str());
  struct Case {
    std::string path, says;
  } cases[] = {{dir / "locked.kex", "read-only"},
               {dir / "folder", "not a file"},
               {dir / "pipe", "not a file"},
               {dir / "a", "symbolic links"},
               {dir / "missing/r.kex", "missing/r.kex: cannot be written (No such file"},
               {"", "no file name"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::string error;
    EXPECT_FALSE(ReplaceFileContents(c.path, "new", &error));
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
    EXPECT_EQ(ReplaceRefusal(c.path), error);
  }
  EXPECT_EQ(ReadFile(dir / "locked.kex"), "keep me");
  EXPECT_EQ(kextest::Lstat(dir / "locked.kex").st_mode & 07777, 0444u);
  EXPECT_EQ(kextest::FolderNames(dir.path()), (std::set<std::string>{"a", "b", "folder", "locked.kex", "pipe"}));

  // Locked against changes, whatever its mode: refused before a byte is
  // written, also for the administrator.
  for (const int attribute : {FS_IMMUTABLE_FL, FS_APPEND_FL}) {
    const std::string file = dir / "attribute.kex";
    WriteFile(file, "keep me");
    if (!kextest::SetFileAttribute(file, attribute, true)) GTEST_SKIP() << "file attributes cannot be set here";
    std::string error;
    EXPECT_FALSE(ReplaceFileContents(file, "new", &error));
    EXPECT_EQ(error, file + ": the file is locked against changes; it was left as it is");
    EXPECT_EQ(ReplaceRefusal(file), error);
    kextest::SetFileAttribute(file, attribute, false);
    EXPECT_EQ(ReadFile(file), "keep me");
    ::unlink(file.c_str());
  }
}

TEST(FileReplacement, AFailedOrKilledWriteLeavesTheOldFileAndNothingElse) {
  TempDir dir;
  const std::string file = dir / "r.kex";
  WriteFile(file, "the old report");
  ::chmod(file.c_str(), 0640);
  const std::string big(1 << 20, 'x');

  // A write the file system refuses half-way (the file size limit of the process).
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    struct rlimit limit {100000, 100000};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    FileReplacement out(file);
    const bool wrote = out.IsOpen() && out.Write(big);
    const bool committed = out.Commit();
    ::_exit(!wrote && !committed && out.Error().find(file) == 0 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(ReadFile(file), "the old report");
  EXPECT_EQ(kextest::FolderNames(dir.path()), std::set<std::string>{"r.kex"});

  // Killed in the middle of writing, again and again.
  for (int round = 0; round < 5; ++round) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      FileReplacement out(file);
      if (!out.IsOpen() || !out.Unnamed()) ::_exit(2);
      out.Write(big);
      out.Write(big);
      const char c = 'w';
      if (::write(ready[1], &c, 1) != 1) ::_exit(3);
      for (;;) ::pause();
    }
    ::close(ready[1]);
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1) << "the child could not write";
    ::close(ready[0]);
    ::kill(child, SIGKILL);
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(ReadFile(file), "the old report");
    EXPECT_EQ(kextest::FolderNames(dir.path()), std::set<std::string>{"r.kex"});
  }
  EXPECT_EQ(kextest::Lstat(file).st_mode & 07777, 0640u);
}

// Another writer's finished file, copied a block at a time; a source that
// is no file is refused at once, naming it, and the target stays.
TEST(FileReplacement, TakesTheContentOfAFileAndRefusesWhatIsNoFile) {
  TempDir dir;
  const std::string target = dir / "r.pdf";
  WriteFile(target, "old");
  std::string big(200000, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 % 251);
  WriteFile(dir / "made", big);
  std::string error;
  ASSERT_TRUE(ReplaceFileWithContentOf(target, dir / "made", &error)) << error;
  EXPECT_TRUE(ReadFile(target) == big);

  ::mkfifo((dir / "pipe").c_str(), 0600);
  ::mkdir((dir / "folder").c_str(), 0700);
  for (const std::string& source : {dir / "pipe", dir / "folder", dir / "missing"}) {
    SCOPED_TRACE(source);
    WriteFile(target, "old");
    EXPECT_FALSE(ReplaceFileWithContentOf(target, source, &error));
    EXPECT_EQ(error.rfind(source + ": cannot be read", 0), 0u) << error;
    EXPECT_EQ(ReadFile(target), "old");
  }
  EXPECT_EQ(kextest::FolderNames(dir.path()), (std::set<std::string>{"folder", "made", "pipe", "r.pdf"}));
}

// What a piece of work reads is known by device and inode: every way of
// naming it is refused, with a message naming the target, and it stays.
TEST(FileReplacement, NeverTakesThePlaceOfAFileTheWorkReads) {
  TempDir dir;
  const std::string source = dir / "r.kex";
  WriteFile(source, "[HEADER]\r\n[DATA]\r\nthe report\r\n");
  ::mkdir((dir / "sub").c_str(), 0700);
  ::mkdir((dir / "elsewhere").c_str(), 0700);
  ASSERT_EQ(::symlink("r.kex", (dir / "near.kex").c_str()), 0);
  ASSERT_EQ(::symlink((dir / "near.kex").c_str(), (dir / "far.pdf").c_str()), 0);
  ASSERT_EQ(::link(source.c_str(), (dir / "hard.pdf").c_str()), 0);
  WriteFile(dir / "elsewhere/r.kex", "another report of that name");
  char cwd[PATH_MAX];
  ASSERT_TRUE(::getcwd(cwd, sizeof cwd));
  ASSERT_EQ(::chdir((dir / "sub").c_str()), 0);
  // Named relative to a folder left later, and in another letter case.
  const SourceFiles sources{"../R.KEX"};
  ASSERT_EQ(::chdir(dir.path().c_str()), 0);
  const size_t before = kextest::FileHash(source);
  struct Case {
    std::string target;
    bool same;
  } cases[] = {{source, true},           {"./r.kex", true},          {"r.kex", true},
               {dir / "/r.kex", true},   {dir / "sub/../r.kex", true}, {dir / "near.kex", true},
               {dir / "far.pdf", true},  {dir / "hard.pdf", true},    {dir / "elsewhere/r.kex", false},
               {dir / "r.pdf", false},   {dir / "R.kex", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    std::string error;
    EXPECT_EQ(ReplaceFileContents(c.target, "%PDF-1.4", &error, &sources), !c.same) << error;
    if (c.same) {
      EXPECT_EQ(error.rfind(c.target + ": ", 0), 0u) << error;
      EXPECT_NE(error.find("it was left as it is"), std::string::npos) << error;
      EXPECT_EQ(ReplaceRefusal(c.target, &sources), error);
      EXPECT_EQ(sources.Refusal(c.target), error);
    }
    EXPECT_EQ(kextest::FileHash(source), before);
  }
  EXPECT_TRUE(S_ISLNK(kextest::Lstat(dir / "far.pdf").st_mode));
  EXPECT_EQ(::chdir(cwd), 0);
  // Without the sources, the same write is a write like any other.
  EXPECT_TRUE(ReplaceFileContents(dir / "hard.pdf", "%PDF-1.4"));
  EXPECT_EQ(kextest::FileHash(source), before);  // the name now holds a file of its own
}

// A file replaced only while it is the one read: another program's file
// written over it, renamed over it or put in its place by a link keeps its
// place, even with as many bytes and the same time; one put back with the
// bytes read is replaced; the file put in place is known, so the next
// write over it goes.
TEST(FileReplacement, ReplacesOnlyTheFileThatWasRead) {
  TempDir dir;
  const std::string file = dir / "r.kex";
  const std::string mine = "[HEADER]\r\n[DATA]\r\nthe report as read\r\n";
  const struct {
    const char* name;
    std::function<void()> change;  // what another program does meanwhile
    std::string cause;             // "": the write goes
  } cases[] = {
      {"nothing", [] {}, ""},
      {"its time alone", [&] { ::utimensat(AT_FDCWD, file.c_str(), nullptr, 0); }, ""},
      {"written over", [&] { WriteFile(file, mine + "one more line\r\n"); }, "its size changed from"},
      {"written over with as many bytes, its time kept",
       [&] {
         const struct stat was = kextest::Lstat(file);
         std::string other = mine;
         other[20] = 'T';
         WriteFile(file, other);
         const struct timespec times[2] = {was.st_atim, was.st_mtim};
         ::utimensat(AT_FDCWD, file.c_str(), times, 0);
       },
       "its content changed"},
      {"renamed over it with other bytes",
       [&] {
         WriteFile(file + ".new", mine + "x");
         ::rename((file + ".new").c_str(), file.c_str());
       },
       "another file has taken its place"},
      // The file read is still linked elsewhere: the one put back is
      // another file, with the bytes read.
      {"put back byte for byte by a rename",
       [&] {
         ::unlink((dir / "held").c_str());
         ::link(file.c_str(), (dir / "held").c_str());
         WriteFile(file + ".new", mine);
         ::rename((file + ".new").c_str(), file.c_str());
       },
       ""},
      {"removed", [&] { ::unlink(file.c_str()); }, "it is gone"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ::unlink(file.c_str());
    WriteFile(file, mine);
    std::string why;
    const std::optional<FileIdentity> read = IdentityOfFile(file, &why);
    ASSERT_TRUE(read) << why;
    c.change();
    const std::string before = ReadFile(file);
    FileReplacement out(file);
    out.ExpectTarget(*read);
    ASSERT_TRUE(out.Write("%PDF-1.4 new"));
    EXPECT_EQ(out.Commit(), c.cause.empty());
    if (!c.cause.empty()) {
      EXPECT_NE(out.Error().find(c.cause), std::string::npos) << out.Error();
      EXPECT_NE(out.Error().find("it was left as it is"), std::string::npos) << out.Error();
      EXPECT_EQ(ReadFile(file), before);
      EXPECT_FALSE(out.Placed());
      continue;
    }
    EXPECT_EQ(ReadFile(file), "%PDF-1.4 new");
    ASSERT_TRUE(out.Placed());
    EXPECT_EQ(IdentityOfFile(file), out.Placed());
    FileReplacement again(file);
    again.ExpectTarget(*out.Placed());
    EXPECT_TRUE(again.Write("%PDF-1.4 again") && again.Commit()) << again.Error();
  }
  EXPECT_FALSE(IdentityOfFile(dir / "none"));
  EXPECT_FALSE(IdentityOfFile(dir.path()));
}

// A file's hash is the same whichever pieces it is read in.
TEST(ContentHash, DoesNotDependOnThePiecesItIsGiven) {
  std::mt19937 random(11);
  for (int round = 0; round < 200; ++round) {
    // Across the blocks of words it takes at once, and the bytes left over.
    std::string bytes(random() % 700, '\0');
    for (char& b : bytes) b = static_cast<char>(random());
    ContentHash whole;
    whole.Add(bytes);
    ContentHash pieces;
    pieces.Add(std::string_view());  // nothing, as a read at the end gives
    for (size_t at = 0; at < bytes.size();) {
      const size_t n = std::min<size_t>(random() % (round % 2 ? 11 : 300), bytes.size() - at);
      pieces.Add(std::string_view(bytes).substr(at, n));
      at += n;
    }
    ASSERT_EQ(pieces.Value(), whole.Value()) << bytes.size();
    if (!bytes.empty()) {
      std::string changed = bytes;
      changed[random() % changed.size()] ^= static_cast<char>(1 + random() % 255);
      ContentHash other;
      other.Add(changed);
      EXPECT_NE(other.Value(), whole.Value());
    }
  }
  ContentHash empty, zero;
  zero.Add(std::string(1, '\0'));
  EXPECT_NE(empty.Value(), zero.Value());
}

// What a replacement has written is told at any point, its own buffer's
// bytes too, and is what the file holds once placed: lines and whole files,
// over many of the blocks it writes out at once.
TEST(FileReplacement, TellsTheHashOfWhatItWroteAtAnyPoint) {
  TempDir dir;
  std::mt19937 random(5);
  std::string part(70000, '\0');
  for (char& b : part) b = static_cast<char>(random());
  WriteFile(dir / "part", part);
  FileReplacement out(dir / "r.kex");
  std::string bytes;
  for (int step = 0; step < 3000; ++step) {
    if (step % 1000 == 500) {
      ASSERT_TRUE(out.WriteContentOf(dir / "part"));
      bytes += part;
    } else {
      const std::string line(random() % 120, static_cast<char>('a' + step % 26));
      ASSERT_TRUE(out.WriteLine(line));
      bytes += line + "\r\n";
    }
    if (random() % 50 == 0 || step % 1000 == 500) {
      ContentHash so;
      so.Add(bytes);
      ASSERT_EQ(out.Written().Value(), so.Value()) << step;
    }
  }
  ASSERT_TRUE(out.Commit()) << out.Error();
  EXPECT_EQ(ReadFile(dir / "r.kex"), bytes);
  ContentHash all;
  all.Add(bytes);
  EXPECT_EQ(out.Written().Value(), all.Value());
  ASSERT_TRUE(out.Placed());
  EXPECT_EQ(out.Placed()->Content, all.Value());
}

// A process that goes on for long keeps no name listed for each
// replacement: not the hidden name that stands in where the file system
// has no unnamed files, nor the momentary one an existing file's new
// content takes, whether the content takes the file's place, is dropped,
// or finds a folder there in the end.
TEST(FileReplacement, KeepsNoNameListedForTheFilesItMakesOnTheWay) {
  enum class End { Committed, Discarded, FolderInItsPlace };
  const struct {
    const char* name;
    bool unnamedFiles;
    End end;
  } cases[] = {
      {"committed", true, End::Committed},
      {"a folder in its place", true, End::FolderInItsPlace},
      {"committed without unnamed files", false, End::Committed},
      {"discarded without unnamed files", false, End::Discarded},
      {"a folder in its place without unnamed files", false, End::FolderInItsPlace},
  };
  constexpr int kCannotRefuse = 2;
  bool everyCaseRan = true;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir, work;
    const std::string file = dir / "r.kex";
    WriteFile(file, "the old report");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (!c.unnamedFiles && !RefuseUnnamedFiles()) ::_exit(kCannotRefuse);
      if (!StartProcessFiles(work.path())) ::_exit(10);
      FileReplacement out(file);
      if (!out.IsOpen() || out.Unnamed() != c.unnamedFiles || !out.Write("new")) ::_exit(11);
      if (c.end == End::Committed && !out.Commit()) ::_exit(12);
      if (c.end == End::Discarded) out.Discard();
      if (c.end == End::FolderInItsPlace) {
        if (!out.Prepare() || ::unlink(file.c_str()) != 0 || ::mkdir(file.c_str(), 0700) != 0) ::_exit(13);
        if (out.Place()) ::_exit(14);
      }
      const bool kept = !kextest::ListedButGone().empty();
      EndProcessFiles();
      ::_exit(kept ? 20 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == kCannotRefuse) {
      everyCaseRan = false;
      continue;
    }
    EXPECT_EQ(WEXITSTATUS(status), 0) << "20: a name is still listed";
    EXPECT_EQ(kextest::FolderNames(dir.path()), std::set<std::string>{"r.kex"});
    if (c.end == End::Committed) EXPECT_EQ(ReadFile(file), "new");
  }
  if (!everyCaseRan) GTEST_SKIP() << "unnamed files cannot be refused here: the cases without them did not run";
}

TEST(ScratchFile, IsPrivateToItsFolderAndGoesWithIt) {
  TempDir dir;
  ASSERT_TRUE(StartProcessFiles(dir.path()));
  std::string path;
  {
    const ScratchFile scratch(dir.path(), "export.xlsx");
    ASSERT_TRUE(scratch.Made()) << scratch.Error();
    path = scratch.Path();
    EXPECT_EQ(path.rfind(dir / ".export.xlsx.", 0), 0u) << path;
    EXPECT_EQ(kextest::Lstat(path).st_mode & 07777, 0600u);
    EXPECT_NE(ScratchFile(dir.path(), "export.xlsx").Path(), path);
  }
  EXPECT_FALSE(kextest::Exists(path));
  // Gone with its listing: an export after another keeps no name for each.
  EXPECT_FALSE(ProcessFileListed(path));
  EXPECT_FALSE(ScratchFile("", "export.xlsx").Made());
  EXPECT_NE(ScratchFile(dir / "missing", "x").Error().find(dir / "missing"), std::string::npos);
  EndProcessFiles();
}
