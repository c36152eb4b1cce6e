// The work files of programs that end: one killed outright leaves them to
// the next program of ours that starts on the folder, which never takes
// those of a program still running; an ending signal takes them at once.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <thread>

#include "support/ProgramRun.h"

namespace {

using Env = std::map<std::string, std::optional<std::string>>;
// A file by its name and inode: a work file named again in the same second
// by the next program is another file.
using WorkFile = std::pair<std::string, ino_t>;
using Files = std::set<WorkFile>;

bool Stands(const WorkFile& file) {
  struct stat st;
  return ::stat(file.first.c_str(), &st) == 0 && st.st_ino == file.second;
}

struct WorkFixture {
  kextest::TempDir dir;
  std::string work = dir / "temp/Kex";
  WorkFixture() {
    for (const char* sub : {"data", "temp", "config"}) ::mkdir((dir / sub).c_str(), 0700);
  }
  Env Environment() const {
    return {{"PROGRAMDATA", dir / "data"},    {"TEMP", dir / "temp"},
            {"HOME", dir.path()},             {"XDG_CONFIG_HOME", dir / "config"},
            {"QT_QPA_PLATFORM", "offscreen"}, {"KEX_SNAPSHOT", std::nullopt},
            {"ASAN_OPTIONS", "detect_leaks=0"}};
  }
  // A report of `lines` body lines, long enough to catch its print on the way.
  std::string Report(const std::string& name, int lines) {
    std::string text = "REPORT_TITLE=Work\r\n[HEADER]\r\n{S=10}{100}Head{\\N}\r\n[DATA]\r\n";
    for (int i = 1; i <= lines; ++i)
      text += "{S=9}{100}Line " + std::to_string(i) + "{3000}" + std::to_string(i * 7 % 1000) + "{\\N}" +
              (i % 60 ? "" : "{\\NP}") + "\r\n";
    kextest::WriteFile(dir / name, text);
    return dir / name;
  }
  pid_t Start(const std::string& program, const std::vector<std::string>& args) {
    return kextest::SpawnProgram(program, args, Environment(), dir.path(), dir / (program + ".out"),
                                 dir / (program + ".err"));
  }
  kextest::ProgramRun Run(const std::string& program, const std::vector<std::string>& args) {
    return kextest::RunProgram(program, args, Environment(), dir.path(), 120);
  }
  // The files under the work folder, the folders it keeps aside.
  Files Now() const {
    Files files;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(work, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
      if (struct stat st; !it->is_directory() && ::stat(it->path().c_str(), &st) == 0)
        files.insert({it->path().string(), st.st_ino});
    return files;
  }
  // Waits (at most a few minutes, in case it never comes) until a file not
  // in `before` that `mark` picks has bytes in it: a program well on its way.
  bool WaitForWork(const Files& before, const std::function<bool(const std::string&)>& mark) const {
    for (int i = 0; i < 6000; ++i) {
      for (const WorkFile& f : Now()) {
        struct stat st;
        if (!before.contains(f) && mark(f.first) && ::stat(f.first.c_str(), &st) == 0 && st.st_size > 0) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    return false;
  }
};

Files Since(const Files& before, const Files& now) {
  Files added;
  for (const WorkFile& f : now)
    if (!before.contains(f)) added.insert(f);
  return added;
}

// The report's work copy, whole: the job reads its pages from there from now on.
std::function<bool(const std::string&)> WholeCopyOf(const std::string& report) {
  const off_t size = static_cast<off_t>(kextest::ReadFile(report).size());
  return [size](const std::string& path) {
    const std::string copy = ".$$1";
    struct stat st;
    return path.ends_with(copy) && ::stat(path.c_str(), &st) == 0 && st.st_size == size;
  };
}

int Wait(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return status;
}

}  // namespace

TEST(WorkFiles, AJobKilledLeavesItsFilesToTheNextProgramButOneRunningKeepsItsOwn) {
  WorkFixture f;
  const std::string big = f.Report("big.kex", 20000), small = f.Report("small.kex", 3);
  ASSERT_EQ(f.Run("kex2pdf", {small, f.dir / "first.pdf"}).exitCode, 0);
  const Files empty = f.Now();

  // Killed on its way: its copy of the report and its lock file stay behind.
  const auto lockFile = [](const Files& files) {
    return std::count_if(files.begin(), files.end(), [](const WorkFile& file) { return file.first.ends_with(".lock"); });
  };
  const pid_t killed = f.Start("kex2pdf", {big, f.dir / "killed.pdf"});
  ASSERT_TRUE(f.WaitForWork(empty, WholeCopyOf(big)));
  ::kill(killed, SIGKILL);
  Wait(killed);
  const Files left = Since(empty, f.Now());
  ASSERT_GE(left.size(), 2u);
  ASSERT_EQ(lockFile(left), 1);

  // Another job, stopped where it stands, runs all the same.
  const pid_t stopped = f.Start("kex2pdf", {big, f.dir / "stopped.pdf"});
  ASSERT_TRUE(f.WaitForWork(f.Now(), WholeCopyOf(big)));
  ::kill(stopped, SIGSTOP);
  const Files running = Since(empty, Since(left, f.Now()));
  ASSERT_GE(running.size(), 2u);
  ASSERT_EQ(lockFile(running), 1);

  // Each program that starts clears what ended ones left, and only that.
  for (const std::string program : {"kex2pdf", "kexprint"}) {
    SCOPED_TRACE(program);
    const std::string pdf = f.dir / (program + ".pdf");
    const kextest::ProgramRun run =
        program == "kex2pdf" ? f.Run(program, {small, pdf})
                             : f.Run(program, {"#EXPERTMODE|" + small + "|||1|0|1|1||100||1|0|" + pdf});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    for (const WorkFile& file : left) EXPECT_FALSE(Stands(file)) << file.first;
    for (const WorkFile& file : running) EXPECT_TRUE(Stands(file)) << file.first;
  }
  EXPECT_FALSE(kextest::Exists(f.dir / "killed.pdf"));

  ::kill(stopped, SIGKILL);
  Wait(stopped);
  ASSERT_EQ(f.Run("kex2pdf", {small, f.dir / "last.pdf"}).exitCode, 0);
  EXPECT_EQ(f.Now(), empty);
}

// SIGTERM ends the viewer, the print programs and a host of the library,
// and their work files go with them.
TEST(WorkFiles, AProgramEndedBySigtermTakesItsFilesWithIt) {
  WorkFixture f;
  const std::string big = f.Report("big.kex", 20000);
  struct Case {
    std::string program;
    std::vector<std::string> args;
    std::function<bool(const std::string&)> mark;
  } cases[] = {
      {"kex2pdf", {big, f.dir / "a.pdf"}, WholeCopyOf(big)},
      {"kexprint", {"#EXPERTMODE|" + big + "|||1|0|1|1||100||1|0|" + f.dir / "b.pdf"}, WholeCopyOf(big)},
      {"kexhost", {big, f.dir / "c.pdf"}, WholeCopyOf(big)},
      {"kex", {big}, WholeCopyOf(big)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    const Files before = f.Now();
    const pid_t pid = f.Start(c.program, c.args);
    ASSERT_TRUE(f.WaitForWork(before, c.mark));
    EXPECT_NE(f.Now(), before);
    ::kill(pid, SIGTERM);
    const int status = Wait(pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    EXPECT_EQ(f.Now(), before);
  }
}
