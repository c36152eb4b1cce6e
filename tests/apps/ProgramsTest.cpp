// The viewer, the print program and the PDF converter started as a user
// starts them: the usual options, an exit word in the first report, and
// error texts that name the file and the cause.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <set>

#include "common/ProgramOptions.h"
#include "common/StartupOptions.h"
#include "net/LoopbackServer.h"
#include "support/ProgramRun.h"

namespace {

using kextest::ProgramRun;
using Env = std::map<std::string, std::optional<std::string>>;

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
    return kextest::RunProgram(program, args, all, dir.path(), kextest::kHangSeconds);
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
  for (const std::string program : {"kex", "kexprint", "kex2pdf", "kexlng"}) {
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

// The help names every switch the parser knows, a line each, as the
// parser's own table has it.
TEST(Programs, TheViewersHelpListsEverySwitch) {
  ProgramFixture f;
  const ProgramRun run = f.Run("kex", {"--help"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  std::vector<std::string> lines;
  for (size_t at = 0; at < run.out.size();) {
    const size_t end = run.out.find('\n', at);
    lines.push_back(run.out.substr(at, end - at));
    at = end == std::string::npos ? run.out.size() : end + 1;
  }
  const auto options = kex::ViewerOptionTable();
  ASSERT_GE(options.size(), 26u);
  for (const kex::ViewerOption& option : options) {
    const auto count = std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
      const size_t written = line.find_first_not_of(' ');
      return written != std::string::npos && line.compare(written, option.Written.size(), option.Written) == 0 &&
             line.find(option.Meaning) != std::string::npos;
    });
    EXPECT_EQ(count, 1) << option.Written << "\n" << run.out;
  }
}

// A word the viewer reads as an option it does not know is said with the
// usage, not opened as a report of that name; one naming a report that is
// there, as written or with ".kex" added as the viewer adds it, opens it.
TEST(Programs, TheViewerSaysAnUnknownOptionAndOpensAReportSoNamed) {
  const std::string exits = "EXECUTE=KEXCMDEXITVIEWER\r\n[HEADER]\r\nh\r\n[DATA]\r\nhello\r\n";
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> files;  // written first, each a report that ends the viewer
    std::string unknown;             // "": opened
  } cases[] = {
      {{"-x"}, {}, "-x"},
      {{"--frobnicate"}, {}, "--frobnicate"},
      {{"-x.kex"}, {}, "-x.kex"},
      {{"/EL:", "-q"}, {}, "-q"},
      {{"-x"}, {"-x.kex"}, ""},
      {{"-x.kex"}, {"-x.kex"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args) + " with " + ::testing::PrintToString(c.files));
    ProgramFixture f;
    for (const std::string& file : c.files) f.Write(file, exits);
    const ProgramRun run = f.Run("kex", c.args);
    EXPECT_FALSE(run.timedOut);
    if (c.unknown.empty()) {
      EXPECT_EQ(run.exitCode, 0) << run.err;
      EXPECT_EQ(f.WorkFiles(), std::vector<std::string>{});
      continue;
    }
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.rfind("kex: " + c.unknown + ": unknown option\nusage: kex ", 0), 0u) << run.err;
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

// The display of a test of its own. It is not made again when its last
// client leaves: a viewer started just then could not reach it.
const char* const kDisplayServer = "-screen 0 1024x768x24 -noreset";

// The viewer started from a shell whose file-size limit the report's work
// copy does not fit in stays up and says why in its box, as on a full
// disk, rather than end by the limit's signal; an ending signal still ends
// it tidily. On a display of its own, where the box is found by its title.
TEST(Programs, TheViewerUnderAFileSizeLimitSaysWhyAndStaysUp) {
  ProgramFixture f;
  std::string text = "[HEADER]\r\n[DATA]\r\n";
  for (int line = 1; line <= 2000; ++line) text += "Line " + std::to_string(line) + " of a long report{\\N}\r\n";
  const std::string report = f.Write("big.kex", text);
  const std::string script =
      "(ulimit -f 16; exec \"$0\" \"$1\") & viewer=$!\n"
      "while kill -0 $viewer 2>/dev/null; do\n"
      "  if xdotool search --onlyvisible --name '^Error$' >/dev/null 2>&1; then echo box; kill $viewer; break; fi\n"
      "  sleep 0.2\n"
      "done\n"
      "wait $viewer\n"
      "echo \"ended $?\"\n";
  const ProgramRun run =
      f.Run("/usr/bin/xvfb-run", {"-a", "-s", kDisplayServer, "/bin/sh", "-c", script,
                                  std::string(KEX_PROGRAM_DIR) + "/kex", report},
            {{"QT_QPA_PLATFORM", std::nullopt}, {"ASAN_OPTIONS", "detect_leaks=0"}});
  EXPECT_EQ(run.out, "box\nended 143\n") << run.err;
  EXPECT_EQ(f.WorkFiles(), std::vector<std::string>{});
}

// A name given to the viewer on its command line that could be a file's,
// dots in its folder or its name, is looked for here only: missing, it is
// said in a box and nothing asks the proxy for it.
TEST(Programs, TheViewerTakesANameWithDotsAsAFile) {
  ProgramFixture f;
  kextest::LoopbackProxy proxy(f.dir / "proxy.log");
  ASSERT_GT(proxy.port(), 0);
  ::mkdir((f.dir / "conf.d").c_str(), 0700);
  const std::string script =
      "for name in \"$@\"; do\n"
      "  \"$0\" \"$name\" & viewer=$!\n"
      "  while kill -0 $viewer 2>/dev/null; do\n"
      "    if xdotool search --onlyvisible --name '^Error$' >/dev/null 2>&1; then echo box; kill $viewer; break; fi\n"
      "    sleep 0.2\n"
      "  done\n"
      "  wait $viewer\n"
      "done\n";
  Env env = proxy.Environment();
  env["QT_QPA_PLATFORM"] = std::nullopt;
  env["ASAN_OPTIONS"] = "detect_leaks=0";
  const ProgramRun run =
      f.Run("/usr/bin/xvfb-run", {"-a", "-s", kDisplayServer, "/bin/sh", "-c", script,
                                  std::string(KEX_PROGRAM_DIR) + "/kex", "backup.old/r.kex", "sales.q1.kex",
                                  "conf.d/x.kex"},
            env);
  EXPECT_EQ(run.out, "box\nbox\nbox\n") << run.err;
  EXPECT_EQ(proxy.Requests(), "");
}

// The transfer, zip and workbook libraries are opened when first used, not
// at start-up: a local report leaves them unloaded, a web report loads the
// transfer library and is shown or converted all the same, a workbook
// export the workbook library and the zip library it is read back with
// (packs, which load the zip library, are read in the loader's and the
// control's tests).
TEST(Programs, TheTransferZipAndWorkbookLibrariesLoadWhenFirstUsed) {
  ProgramFixture f;
  const std::string page = "[HEADER]\r\nh\r\n[DATA]\r\nhello{\\N}\r\n";
  f.Write("r.kex", page);
  f.Write("exit.kex", "EXECUTE=KEXCMDEXITVIEWER\r\n" + page);
  kextest::LoopbackServer server("http", f.dir.path());
  ASSERT_GT(server.port(), 0);
  const Env debug = {{"LD_DEBUG", "files"}};
  auto loads = [](const ProgramRun& run, const char* library) {
    return run.err.find(std::string("file=") + library) != std::string::npos;
  };
  struct {
    std::string program;
    std::vector<std::string> args;
    bool web;
    std::string made;
    bool workbook = false;
  } cases[] = {
      {"kex2pdf", {f.dir / "r.kex", f.dir / "local.pdf"}, false, f.dir / "local.pdf"},
      {"kex", {f.dir / "exit.kex"}, false, ""},
      {"kex2pdf", {server.url("/r.kex"), f.dir / "web.pdf"}, true, f.dir / "web.pdf"},
      {"kex", {server.url("/exit.kex")}, true, ""},
      {"kexexport", {f.dir / "r.kex", f.dir / "r.xlsx"}, false, f.dir / "r.xlsx", true},
  };
  for (const auto& c : cases) {
    const ProgramRun run = f.Run(c.program, c.args, debug);
    EXPECT_EQ(run.exitCode, 0) << c.program << " " << c.args[0] << "\n" << run.err.substr(0, 2000);
    EXPECT_EQ(loads(run, "libcurl.so"), c.web) << c.program << " " << c.args[0];
    // A workbook is read back through the zip library before it is kept.
    EXPECT_EQ(loads(run, "libzip.so"), c.workbook) << c.program << " " << c.args[0];
    EXPECT_EQ(loads(run, "libxlsxwriter.so"), c.workbook) << c.program << " " << c.args[0];
    if (!c.made.empty()) EXPECT_TRUE(kextest::Exists(c.made)) << c.made;
  }
}

// Each library opened when first used is the file the build found, by the
// name the loader knows it by, whatever its version: the transfer library
// for a web report, the zip library for a pack, the workbook library for a
// workbook, each in the program that needs it.
TEST(Programs, OpenTheRunTimeLibrariesTheBuildFound) {
  ProgramFixture f;
  const std::string page = "[HEADER]\r\nh\r\n[DATA]\r\nhello{\\N}\r\n";
  f.Write("r.kex", page);
  kextest::LoopbackServer server("http", f.dir.path());
  ASSERT_GT(server.port(), 0);
  struct {
    const char* soname;
    const char* file;  // as the build found it
    std::string program;
    std::vector<std::string> args;
  } cases[] = {
      {KEX_CURL_SONAME, KEX_CURL_FILE, "kex2pdf", {server.url("/r.kex"), f.dir / "web.pdf"}},
      {KEX_LIBZIP_SONAME, KEX_LIBZIP_FILE, "kexhost", {"--pack", f.dir / "r.kex", f.dir / "packed"}},
      {KEX_XLSXWRITER_SONAME, KEX_XLSXWRITER_FILE, "kexexport", {f.dir / "r.kex", f.dir / "r.xlsx"}},
  };
  // The library's host keeps its Qt application to the end: no leak check.
  const char* options = std::getenv("ASAN_OPTIONS");
  const std::string asan = std::string(options ? options : "") + ":detect_leaks=0";
  for (const auto& c : cases) {
    const ProgramRun run = f.Run(c.program, c.args, {{"LD_DEBUG", "libs"}, {"ASAN_OPTIONS", asan}});
    EXPECT_EQ(run.exitCode, 0) << c.program << "\n" << run.err.substr(0, 2000);
    EXPECT_NE(run.err.find("find library=" + std::string(c.soname) + " "), std::string::npos) << c.program;
    // The loader names the file it started, by the path it found it at.
    std::set<std::string> started;
    for (size_t at = run.err.find("calling init: "); at != std::string::npos; at = run.err.find("calling init: ", at + 1)) {
      const size_t from = at + 14;
      char real[PATH_MAX];
      const std::string path = run.err.substr(from, run.err.find('\n', from) - from);
      if (::realpath(path.c_str(), real)) started.insert(real);
    }
    EXPECT_TRUE(started.count(c.file)) << c.program << " did not start " << c.file;
  }
}

// A workbook library that cannot be opened fails the workbook alone, named
// with the cause, and leaves no file behind.
TEST(Programs, AWorkbookLibraryThatCannotBeOpenedFailsTheExportByName) {
  ProgramFixture f;
  f.Write("r.kex", "[HEADER]\r\nh\r\n[DATA]\r\nhello{\\N}\r\n");
  ::mkdir((f.dir / "libs").c_str(), 0700);
  f.Write(std::string("libs/") + KEX_XLSXWRITER_SONAME, "not a library");
  const ProgramRun run = f.Run("kexexport", {f.dir / "r.kex", f.dir / "r.xlsx"}, {{"LD_LIBRARY_PATH", f.dir / "libs"}});
  EXPECT_NE(run.exitCode, 0);
  EXPECT_NE(run.err.find(f.dir / "r.xlsx"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find(std::string(KEX_XLSXWRITER_SONAME) + " cannot be loaded"), std::string::npos) << run.err;
  EXPECT_FALSE(kextest::Exists(f.dir / "r.xlsx"));
  // The other exports need no such library.
  EXPECT_EQ(f.Run("kexexport", {f.dir / "r.kex", f.dir / "r.csv"}, {{"LD_LIBRARY_PATH", f.dir / "libs"}}).exitCode, 0);
}

TEST(Programs, ErrorsNameTheFileAndTheCause) {
  ProgramFixture f;
  const std::string report = f.Write("r.kex", "[HEADER]\r\n[DATA]\r\nText{\\N}\r\n");
  const std::string pdf = f.Write("a.pdf", "%PDF-1.4\n");
  const std::string empty = f.Write("empty.kex", "");
  const std::string noFolder = f.dir / "missing/y.pdf";
  ::mkdir((f.dir / "folder.kex").c_str(), 0700);
  const std::string fifo = f.dir / "fifo.kex", zero = f.dir / "zero.kex", huge = f.dir / "huge.kex";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(::symlink("/dev/zero", zero.c_str()), 0);
  // Larger than any input but a report may be, and holding no block on
  // disk: refused for its first line, NUL bytes past the limit, with no
  // more of it read.
  ASSERT_EQ(::truncate(f.Write("huge.kex", "").c_str(), off_t(700) << 20), 0);
  f.Write("x", "[HEADER]\r\n[DATA]\r\nText{\\N}\r\n");
  f.Write("noext", "[HEADER]\r\n[DATA]\r\nText{\\N}\r\n");
  struct {
    std::string program;
    std::vector<std::string> args;
    std::string text;
  } cases[] = {
      {"kex2pdf", {report, noFolder}, "kex2pdf: cannot write " + noFolder + ": No such file or directory\n"},
      {"kex2pdf", {report, f.dir.path()}, "kex2pdf: cannot write " + f.dir.path() + ": Is a directory\n"},
      {"kex2pdf", {pdf, f.dir / "o.pdf"}, "kex2pdf: " + pdf + ": not a report"},
      {"kex2pdf", {empty, f.dir / "o.pdf"}, "kex2pdf: " + empty + ": the report is empty"},
      {"kex2pdf", {f.dir / "missing.kex", f.dir / "o.pdf"}, "kex2pdf: " + f.dir / "missing.kex: No such file or directory"},
      {"kex2pdf", {f.dir / "folder.kex", f.dir / "o.pdf"}, "kex2pdf: " + f.dir / "folder.kex: is a folder, not a file"},
      {"kex2pdf", {report, f.dir / "o.pdf", "--pictures=/a|b"}, "kex2pdf: /a|b: a name holding \"|\" cannot be printed"},
      {"kexprint", {"#EXPERTMODE|" + pdf + "|||1|0|1|1||100||1"}, "kexprint: " + pdf + ": not a report"},
      // What cannot be read is named with the cause, as the window names it.
      {"kex2pdf", {fifo, f.dir / "o.pdf"}, "kex2pdf: " + fifo + ": is not a regular file\n"},
      {"kex2pdf", {zero, f.dir / "o.pdf"}, "kex2pdf: " + zero + ": is not a regular file\n"},
      {"kex2pdf", {"/dev/zero", f.dir / "o.pdf"}, "kex2pdf: /dev/zero: is not a regular file\n"},
      {"kex2pdf", {huge, f.dir / "o.pdf"}, "kex2pdf: " + huge + ": line 1: A line of the report is longer than 1000 characters.\n"},
      {"kexprint", {"#EXPERTMODE|" + fifo + "|||1|0|1|1||100||1"}, "kexprint: " + fifo + ": is not a regular file\n"},
      // A name from the report's own folder, even one found inside the message's words.
      {"kex2pdf", {"x", "o.pdf"}, "kex2pdf: " + f.dir / "x: not a report"},
      {"kex2pdf", {"noext", "o.pdf"}, "kex2pdf: " + f.dir / "noext: not a report"},
  };
  for (const auto& c : cases) {
    const ProgramRun run = f.Run(c.program, c.args);
    EXPECT_EQ(run.exitCode, 1) << c.program << " " << c.args[0];
    EXPECT_NE(run.err.find(c.text), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("QPainter"), std::string::npos) << run.err;
    EXPECT_FALSE(kextest::Exists(f.dir / "o.pdf"));
  }
}

// The print program keeps the count of the pages it has begun in the file
// its starter names, copies and all; a link there is not followed.
TEST(Programs, ThePrintProgramCountsItsPagesForWhoeverStartedIt) {
  ProgramFixture f;
  std::string pages;
  for (int page = 1; page <= 5; ++page) pages += "Page " + std::to_string(page) + "{\\NP}\r\n";
  const std::string report = f.Write("five.kex", "[HEADER]\r\n[DATA]\r\n" + pages);
  const std::string count = f.Write("count", ""), kept = f.Write("kept", "the user's");
  ASSERT_EQ(::symlink(kept.c_str(), (f.dir / "link").c_str()), 0);
  for (const std::string& file : {count, f.dir / "link"}) {
    const ProgramRun run = f.Run("kexprint", {"#EXPERTMODE|" + report + "||1-5|2|1|1|1||100||1|0|" + f.dir / "p.pdf"},
                                 {{kex::kPrintProgressVariable, file}});
    EXPECT_EQ(run.exitCode, 0) << run.err;
  }
  EXPECT_EQ(kextest::ReadFile(count), "10\n");
  EXPECT_EQ(kextest::ReadFile(kept), "the user's");
  EXPECT_EQ(kextest::RunCommand("pdfinfo '" + f.dir / "p.pdf" + "' | sed -n 's/^Pages: *//p'"), "10\n");
}

// A server that answers with bytes that are no HTTP answer is said to do so,
// not to lead to an address of another kind.
TEST(Programs, AServerAnsweringWithNoHttpIsNamedForWhatItDoes) {
  ProgramFixture f;
  kextest::LoopbackServer server("http", f.dir.path());
  ASSERT_GT(server.port(), 0);
  const std::string address = server.rawUrl("SSH-2.0-OpenSSH_9.2\r\n");
  const ProgramRun run = f.Run("kex2pdf", {address, f.dir / "o.pdf"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("kex2pdf: Cannot download " + address + ": the server's answer is not an HTTP answer"),
            std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("not http, https or ftp"), std::string::npos) << run.err;
  EXPECT_FALSE(kextest::Exists(f.dir / "o.pdf"));
}

// A conversion table that cannot be loaded leaves the report as it is: the
// PDF is written, and a note names the table.
TEST(Programs, AnUnreadableConversionTableIsANote) {
  ProgramFixture f;
  const std::string table = f.dir / "gone.cnv";
  const std::string report = f.Write("c.kex", "CONVERSION=" + table + "\r\n[HEADER]\r\n[DATA]\r\nText{\\N}\r\n");
  const ProgramRun run = f.Run("kex2pdf", {report, f.dir / "c.pdf"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(kextest::ReadFile(f.dir / "c.pdf").substr(0, 5), "%PDF-");
  const size_t note = run.err.find("kex2pdf: ");
  ASSERT_NE(note, std::string::npos) << run.err;
  EXPECT_NE(run.err.find("conversion table", note), std::string::npos) << run.err;
  EXPECT_NE(run.err.find(table + ": ", note), std::string::npos) << run.err;
}

}  // namespace
