// The work files of programs that end: one killed outright leaves them to
// the next program of ours that starts on the folder, which never takes
// those of a program still running; an ending signal takes them at once.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>

#include "support/ProgramRun.h"
#include "support/RemoteJobTable.h"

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

// A job of ours the test started; one still there at the end of the test,
// stopped or not, is killed with its process group.
struct Job {
  pid_t pid = -1;
  explicit Job(pid_t p) : pid(p) {}
  Job(const Job&) = delete;
  Job& operator=(const Job&) = delete;
  ~Job() {
    if (pid <= 0) return;
    ::kill(-pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
  // Ends the job with `signal`, sent to its process group when negative (a
  // stopped job goes on to take it): how it ended.
  int End(int signal) {
    if (signal < 0) ::kill(-pid, -signal);
    else ::kill(pid, signal);
    ::kill(pid, SIGCONT);
    int status = 0;
    ::waitpid(pid, &status, 0);
    pid = -1;
    return status;
  }
};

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
    return kextest::RunProgram(program, args, Environment(), dir.path(), kextest::kHangSeconds);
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
  // Starts `program` and holds it stopped on its way, once a file it made
  // that `mark` picks has bytes in it (kextest::HoldWhen). A job that ended
  // before is started again, what it wrote beside the report removed; -1
  // when none could be held.
  pid_t StartHeld(const std::string& program, const std::vector<std::string>& args,
                  const std::function<bool(const std::string&)>& mark) {
    // A job whose point lasts a moment is missed often on a loaded machine.
    for (int attempt = 0; attempt < 25; ++attempt) {
      std::set<std::filesystem::path> beside;
      for (const auto& e : std::filesystem::directory_iterator(dir.path())) beside.insert(e.path());
      const Files before = Now();
      const pid_t pid = Start(program, args);
      if (pid < 0) return -1;
      const auto onItsWay = [&] {
        for (const WorkFile& f : Now())
          if (struct stat st; !before.contains(f) && mark(f.first) && ::stat(f.first.c_str(), &st) == 0 && st.st_size > 0)
            return true;
        return false;
      };
      switch (kextest::HoldWhen(pid, onItsWay)) {
        case kextest::Hold::Held: return pid;
        case kextest::Hold::NeverCame: {
          Job hung(pid);
          return -1;
        }
        case kextest::Hold::Ended: break;
      }
      for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        if (!beside.contains(e.path()) && e.is_regular_file()) std::filesystem::remove(e.path());
    }
    return -1;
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
  {
    Job killed(f.StartHeld("kex2pdf", {big, f.dir / "killed.pdf"}, WholeCopyOf(big)));
    ASSERT_GT(killed.pid, 0);
    killed.End(SIGKILL);
  }
  const Files left = Since(empty, f.Now());
  ASSERT_GE(left.size(), 2u);
  ASSERT_EQ(lockFile(left), 1);

  // Another job, stopped where it stands, runs all the same.
  Job stopped(f.StartHeld("kex2pdf", {big, f.dir / "stopped.pdf"}, WholeCopyOf(big)));
  ASSERT_GT(stopped.pid, 0);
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

  stopped.End(SIGKILL);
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
    Job job(f.StartHeld(c.program, c.args, c.mark));
    ASSERT_GT(job.pid, 0);
    EXPECT_NE(f.Now(), before);
    const int status = job.End(SIGTERM);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    EXPECT_EQ(f.Now(), before);
  }
}

// The picture of a chart the window draws is one of its work files: it goes
// with the window on SIGTERM, and with the next program that starts when
// the window was killed outright.
TEST(WorkFiles, AWindowsChartPictureGoesWithItsOtherWorkFiles) {
  WorkFixture f;
  const std::string small = f.Report("small.kex", 3);
  const std::string chart = f.dir / "chart.kex";
  kextest::WriteFile(chart, "[HEADER]\r\n[DATA]\r\n{GRAPH_SERIE_1_VALUES=1,2,3;BUILDGRAPH=500,500}\r\nText{\\N}\r\n");
  ASSERT_EQ(f.Run("kex2pdf", {small, f.dir / "first.pdf"}).exitCode, 0);
  const Files before = f.Now();
  for (const int signal : {SIGTERM, SIGKILL}) {
    SCOPED_TRACE(signal);
    Job job(f.StartHeld("kex", {chart}, [](const std::string& path) { return path.ends_with(".bmp"); }));
    ASSERT_GT(job.pid, 0);
    job.End(signal);
    if (signal == SIGKILL) ASSERT_EQ(f.Run("kex2pdf", {small, f.dir / "next.pdf"}).exitCode, 0);
    EXPECT_EQ(f.Now(), before);
  }
}

// `timeout` ends a job with SIGTERM to the program and at once again to its
// process group, which another thread of the program may take while the
// first is still removing the files: wherever the signals find the job, from
// its start to its pages, its work copy, its folders and its lock go with it.
TEST(WorkFiles, AJobEndedAsTimeoutEndsItLeavesNothingAtAnyPoint) {
  WorkFixture f;
  const std::string big = f.Report("big.kex", 20000);
  ASSERT_EQ(f.Run("kex2pdf", {f.Report("small.kex", 3), f.dir / "first.pdf"}).exitCode, 0);
  // Every file and folder in the work folder but the folders it keeps.
  const auto entries = [&] {
    std::set<std::string> names;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(f.work, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
      if (it.depth() > 0 || !it->is_directory()) names.insert(it->path().string());
    return names;
  };
  const std::set<std::string> before = entries();
  const auto made = [&](const std::string& part) {
    return [&, part](const std::string&) {
      const std::set<std::string> now = entries();
      return std::any_of(now.begin(), now.end(), [&](const std::string& name) { return name.find(part) != std::string::npos; });
    };
  };
  const struct {
    const char* point;
    std::function<bool(const std::string&)> mark;  // null: at once
  } points[] = {
      {"at its start", nullptr},
      {"once it holds its lock", made(".lock")},
      {"once it made its call folder", made("/Temp/call")},
      {"while it draws its pages", WholeCopyOf(big)},
  };
  for (int round = 0; round < 4; ++round) {
    for (const auto& p : points) {
      SCOPED_TRACE(std::string(p.point) + ", round " + std::to_string(round));
      const std::vector<std::string> args{big, f.dir / "timed.pdf"};
      Job job(p.mark ? f.StartHeld("kex2pdf", args, p.mark) : f.Start("kex2pdf", args));
      ASSERT_GT(job.pid, 0);
      // A held job goes on between the two, as one running would.
      ::kill(job.pid, SIGTERM);
      ::kill(job.pid, SIGCONT);
      const int status = job.End(-SIGTERM);
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
      EXPECT_EQ(entries(), before);
      EXPECT_FALSE(kextest::Exists(f.dir / "timed.pdf"));
    }
  }
}

// A job moves its pack and job file from the work folder into the queue:
// from then on their names there are free, and another program's next job
// may take them. What a job removes at its end is its own alone.
TEST(WorkFiles, AQueuedJobRemovesNoFileAnotherProgramMadeUnderItsFormerNames) {
  WorkFixture f;
  ::mkdir((f.dir / "data/Kex").c_str(), 0700);
  kextest::WriteFile(f.dir / "data/Kex/E-PRINTER.INI", kextest::RemoteJobPrinters());
  const std::string report = f.dir / "pages8.kex";
  kextest::WriteFile(report, kextest::RemoteJobReport());
  const std::string print = "#EXPERTMODE|" + report + "|Branch||1|0|1|1||100||1";
  const std::string temp = f.work + "/Temp/";
  const struct {
    std::string program;
    std::vector<std::string> args;
  } cases[] = {{"kexprint", {print}}, {"kexhost", {"--print", print}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    // Held once its job stands in the queue.
    std::string stamp;
    Job job(f.StartHeld(c.program, c.args, [&](const std::string& path) {
      if (path.find("/E-Queue/") == std::string::npos || !path.ends_with(".Printjob")) return false;
      stamp = path.substr(path.rfind('/') + 1, path.size() - path.rfind('/') - 1 - 9);
      return true;
    }));
    ASSERT_GT(job.pid, 0) << kextest::ReadFile(f.dir / (c.program + ".err"));
    const std::vector<std::string> others{temp + stamp + ".Printjob", temp + stamp + ".data.kex"};
    for (const std::string& other : others) {
      ASSERT_FALSE(kextest::Exists(other)) << other;
      kextest::WriteFile(other, "another job's");
    }
    const int status = job.End(SIGCONT);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    for (const std::string& other : others) {
      EXPECT_EQ(kextest::ReadFile(other), "another job's") << other;
      ::unlink(other.c_str());
    }
  }
}
