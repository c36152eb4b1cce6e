// The viewer, the print program and the PDF converter started as a user
// starts them: the usual options, an exit word in the first report, and
// error texts that name the file and the cause.
#include <dirent.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "support/ProgramRun.h"

namespace {

using kextest::ProgramRun;
using Env = std::map<std::string, std::optional<std::string>>;

constexpr int kTimeLimitSeconds = 30;

struct ProgramFixture {
  kextest::TempDir dir;
  ProgramFixture() {
    for (const char* sub : {"data", "temp", "config"}) ::mkdir((dir / sub).c_str(), 0700);
  }
  // Our folders, the offscreen platform unless `env` says otherwise.
  ProgramRun Run(const std::string& program, const std::vector<std::string>& args, Env env = {}) {
    Env all = {{"PROGRAMDATA", dir / "data"},  {"TEMP", dir / "temp"},
               {"HOME", dir.path()},           {"XDG_CONFIG_HOME", dir / "config"},
               {"QT_QPA_PLATFORM", "offscreen"}, {"KEX_SNAPSHOT", std::nullopt}};
    for (const auto& [name, value] : env) all[name] = value;
    return kextest::RunProgram(program, args, all, dir.path(), kTimeLimitSeconds);
  }
  std::string Write(const std::string& name, const std::string& bytes) {
    kextest::WriteFile(dir / name, bytes);
    return dir / name;
  }
  // Files left directly in the viewer's work folder.
  std::vector<std::string> WorkFiles() const {
    std::vector<std::string> names;
    if (DIR* d = ::opendir((dir / "temp/Kex").c_str())) {
      while (dirent* e = ::readdir(d))
        if (e->d_type == DT_REG) names.push_back(e->d_name);
      ::closedir(d);
    }
    return names;
  }
};

TEST(Programs, AnswerHelpAndVersionWithoutAWindow) {
  ProgramFixture f;
  // No display and no platform: a program that made its application would fail.
  const Env noDisplay = {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt},
                         {"QT_QPA_PLATFORM", std::nullopt}};
  for (const std::string program : {"kex", "kexprint", "kex2pdf"}) {
    for (const std::string option : {"--help", "-h"}) {
      const ProgramRun run = f.Run(program, {option}, noDisplay);
      EXPECT_EQ(run.exitCode, 0) << program << " " << option << "\n" << run.err;
      EXPECT_EQ(run.out.rfind("usage: " + program + " ", 0), 0u) << program << " " << option << "\n" << run.out;
      EXPECT_EQ(run.err, "") << program;
    }
    const ProgramRun version = f.Run(program, {"--version"}, noDisplay);
    EXPECT_EQ(version.exitCode, 0) << program << "\n" << version.err;
    EXPECT_EQ(version.out, program + " 0.1\n");
  }
}

TEST(Programs, AnOptionNamingAFileIsThatFile) {
  ProgramFixture f;
  const std::string report = f.Write("r.kex", "[HEADER]\r\n[DATA]\r\nText{\\N}\r\n");
  f.Write("--help", "an earlier PDF");
  const ProgramRun run = f.Run("kex2pdf", {report, "--help"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(kextest::ReadFile(f.dir / "--help").substr(0, 5), "%PDF-");
}

TEST(Programs, ExitWordsInTheFirstReportEndTheViewer) {
  const std::string page = "[HEADER]\r\nh\r\n[DATA]\r\nhello\r\n";
  for (const std::string& report : {
           "EXECUTE=KEXCMDEXITVIEWER\r\n" + page,
           "EXECUTE=ZULCMDEXITVIEWER\r\n" + page,
           "EXECUTE=KEXCMDEXECUTEANDEXIT=KEXCMDNEXTPAGE\r\n" + page,
           std::string("[HEADER]\r\nh\r\n[DATA]\r\n{POSTSHOW=KEXCMDEXITVIEWER}hello{\\N}\r\n"),
       }) {
    ProgramFixture f;
    const ProgramRun run = f.Run("kex", {f.Write("exit.kex", report)});
    EXPECT_FALSE(run.timedOut) << report;
    EXPECT_EQ(run.exitCode, 0) << report << "\n" << run.err;
    // The exit routine ran: the work folder is emptied, this viewer's lock too.
    EXPECT_EQ(f.WorkFiles(), std::vector<std::string>{}) << report;
  }
}

TEST(Programs, ErrorsNameTheFileAndTheCause) {
  ProgramFixture f;
  const std::string report = f.Write("r.kex", "[HEADER]\r\n[DATA]\r\nText{\\N}\r\n");
  const std::string pdf = f.Write("a.pdf", "%PDF-1.4\n");
  const std::string empty = f.Write("empty.kex", "");
  const std::string noFolder = f.dir / "missing/y.pdf";
  struct {
    std::string program;
    std::vector<std::string> args;
    std::string text;
  } cases[] = {
      {"kex2pdf", {report, noFolder}, "kex2pdf: cannot write " + noFolder + ": No such file or directory\n"},
      {"kex2pdf", {report, f.dir.path()}, "kex2pdf: cannot write " + f.dir.path() + ": Is a directory\n"},
      {"kex2pdf", {pdf, f.dir / "o.pdf"}, "kex2pdf: " + pdf + ": not a report"},
      {"kex2pdf", {empty, f.dir / "o.pdf"}, "kex2pdf: " + empty + ": the report is empty"},
      {"kexprint", {"#EXPERTMODE|" + pdf + "|||1|0|1|1||100||1"}, "kexprint: " + pdf + ": not a report"},
  };
  for (const auto& c : cases) {
    const ProgramRun run = f.Run(c.program, c.args);
    EXPECT_EQ(run.exitCode, 1) << c.program << " " << c.args[0];
    EXPECT_NE(run.err.find(c.text), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("QPainter"), std::string::npos) << run.err;
    EXPECT_FALSE(kextest::Exists(f.dir / "o.pdf"));
  }
}

}  // namespace
