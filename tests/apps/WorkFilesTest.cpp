// The work files of programs that end: one killed outright leaves them to
// the next program of ours that starts on the folder, which never takes
// those of a program still running; an ending signal takes them at once.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <thread>

#include "support/ProgramRun.h"

namespace {

using Env = std::map<std::string, std::optional<std::string>>;
using Files = std::set<std::string>;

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
      if (!it->is_directory()) files.insert(it->path().string());
    return files;
  }
  // Waits (at most a few minutes, in case it never comes) until a file not
  // in `before` that `mark` picks has bytes in it: a program well on its way.
  bool WaitForWork(const Files& before, const std::function<bool(const std::string&)>& mark) const {
    for (int i = 0; i < 6000; ++i) {
      for (const std::string& f : Now()) {
        struct stat st;
        if (!before.contains(f) && mark(f) && ::stat(f.c_str(), &st) == 0 && st.st_size > 0) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    return false;
  }
};

Files Since(const Files& before, const Files& now) {
  Files added;
  for (const std::string& f : now)
    if (!before.contains(f)) added.insert(f);
  return added;
}

bool PartialPdf(const std::string& path) { return path.find("/.print.pdf.") != std::string::npos; }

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

  // Killed while it writes its PDF: its copy of the report, the PDF so far
  // and its lock file stay behind.
  const pid_t killed = f.Start("kex2pdf", {big, f.dir / "killed.pdf"});
  ASSERT_TRUE(f.WaitForWork(empty, PartialPdf));
  ::kill(killed, SIGKILL);
  Wait(killed);
  const Files left = Since(empty, f.Now());
  ASSERT_GE(left.size(), 3u);

  // Another job, stopped where it stands, runs all the same.
  const pid_t stopped = f.Start("kex2pdf", {big, f.dir / "stopped.pdf"});
  ASSERT_TRUE(f.WaitForWork(f.Now(), PartialPdf));
  ::kill(stopped, SIGSTOP);
  const Files running = Since(empty, Since(left, f.Now()));
  ASSERT_GE(running.size(), 3u);

  // Each program that starts clears what ended ones left, and only that.
  for (const std::string program : {"kex2pdf", "kexprint"}) {
    SCOPED_TRACE(program);
    const std::string pdf = f.dir / (program + ".pdf");
    const kextest::ProgramRun run =
        program == "kex2pdf" ? f.Run(program, {small, pdf})
                             : f.Run(program, {"#EXPERTMODE|" + small + "|||1|0|1|1||100||1|0|" + pdf});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    for (const std::string& file : left) EXPECT_FALSE(kextest::Exists(file)) << file;
    for (const std::string& file : running) EXPECT_TRUE(kextest::Exists(file)) << file;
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
  const std::string copy = ".$$1";
  struct Case {
    std::string program;
    std::vector<std::string> args;
    std::function<bool(const std::string&)> mark;
  } cases[] = {
      {"kex2pdf", {big, f.dir / "a.pdf"}, PartialPdf},
      {"kexprint", {"#EXPERTMODE|" + big + "|||1|0|1|1||100||1|0|" + f.dir / "b.pdf"}, PartialPdf},
      {"kexhost", {big, f.dir / "c.pdf"}, PartialPdf},
      // The viewer showing the report: its copy is whole.
      {"kex",
       {big},
       [&](const std::string& path) {
         struct stat st;
         return path.size() > copy.size() && path.compare(path.size() - copy.size(), copy.size(), copy) == 0 &&
                ::stat(path.c_str(), &st) == 0 && st.st_size == static_cast<off_t>(kextest::ReadFile(big).size());
       }},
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
