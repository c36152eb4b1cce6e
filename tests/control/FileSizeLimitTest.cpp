// Under a file-size limit set as a user's shell sets it (`ulimit -f`, the
// signal left as the shell leaves it), a write past the limit is a write
// that failed: every writer says "File too large" as it says a full disk,
// leaves the user's file and folder as they were, and ends by itself, the
// library's host included, never by the signal.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <set>

#include "control/ControlFixture.h"
#include "control/PrintFixture.h"
#include "support/ProgramRun.h"

namespace {

using kextest::ControlFixture;

// Forty lines: its PDF, spreadsheet and workbook some 6 KiB, its work
// copies and delimited text some 1 KiB.
std::string Report() {
  std::string text = "[HEADER]\n[DATA]\n";
  for (int line = 1; line <= 40; ++line)
    text += "{100}Line " + std::to_string(line) + "{3000}" + std::to_string(line * 7) + "{\\N}\n";
  return text;
}

}  // namespace

TEST(FileSizeLimit, EveryWriterFailsAsAWriteAndNoneEnds) {
  ControlFixture f;
  const std::string report = f.Write("r.kex", Report());
  std::string lines;
  for (int line = 1; line <= 40; ++line) lines += "Listing line " + std::to_string(line) + "\n";
  const std::string listing = f.Write("list.txt", lines);
  const std::string program = KEX_PROGRAM_DIR;
  struct Route {
    const char* what;
    std::string program;
    std::vector<std::string> args;
    std::string target;
    // Of 512 bytes, as sh counts them; room for what the programs say, as
    // their words go to files here.
    int blocks;
  } const routes[] = {
      {"kex2pdf", "kex2pdf", {report, "t.pdf"}, "t.pdf", 4},
      {"kexprint", "kexprint", {"#EXPERTMODE|" + report + "|||1|0|1|1||100||1|0|" + f.dir / "t.pdf"}, "t.pdf", 4},
      {"the export as delimited text", "kexexport", {report, "t.csv"}, "t.csv", 1},
      {"the export as text", "kexexport", {report, "t.txt"}, "t.txt", 1},
      {"the export as a spreadsheet", "kexexport", {report, "t.xls"}, "t.xls", 4},
      {"the export as a workbook", "kexexport", {report, "t.xlsx"}, "t.xlsx", 4},
      {"the export as PDF", "kexexport", {report, "t.pdf"}, "t.pdf", 4},
      {"the library's print", "kexhost", {report, "t.pdf"}, "t.pdf", 4},
      {"the library's pack", "kexhost", {"--pack", report, "t.kex"}, "t.kex", 1},
      {"the library's listing", "kexhost", {"--txt", listing, "t.kex"}, "t.kex", 1},
  };
  for (const Route& r : routes) {
    SCOPED_TRACE(r.what);
    const std::string target = f.Write(r.target, "precious");
    const std::set<std::string> before = kextest::FolderNames(f.dir.path());
    std::vector<std::string> args = {"-c", "ulimit -f " + std::to_string(r.blocks) + "; exec \"$0\" \"$@\"",
                                     program + "/" + r.program};
    args.insert(args.end(), r.args.begin(), r.args.end());
    const kextest::ProgramRun run = f.RunHere("/bin/sh", args);
    EXPECT_FALSE(run.timedOut);
    // The host says what the library answered; the programs, their status.
    if (r.program == "kexhost") {
      EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
      EXPECT_NE(run.out.find("response: 8|"), std::string::npos) << run.out;
      EXPECT_NE(run.out.find("File too large"), std::string::npos) << run.out;
    } else {
      EXPECT_EQ(run.exitCode, 1) << run.err;
      EXPECT_NE(run.err.find("File too large"), std::string::npos) << run.err;
    }
    EXPECT_EQ(kextest::ReadFile(target), "precious");
    EXPECT_EQ(kextest::FolderNames(f.dir.path()), before);
  }
  EXPECT_EQ(f.WorkFilesLeft(), "");
}

// A pack whose work files reach the limit as they are written, at each of
// its steps (the expanded copy, the rewritten report, the container, the
// pack), says so naming the pack and the cause: never a work file alone,
// which is gone when the call ends.
TEST(FileSizeLimit, APackItsWorkFilesCannotHoldNamesThePackAndTheCause) {
  ControlFixture f;
  std::string text = "[HEADER]\n[DATA]\n";
  for (int line = 1; line <= 200; ++line) text += "{100}Line " + std::to_string(line) + " of the report{\\N}\n";
  const std::string report = f.Write("r.kex", text);
  const long size = static_cast<long>(text.size());
  int refused = 0;
  for (long limit = size - 600; limit <= size + 1200; limit += 100) {
    SCOPED_TRACE(limit);
    const kextest::ProgramRun run = f.RunHere(
        "kexlimit", {std::to_string(limit), std::string(KEX_PROGRAM_DIR) + "/kexhost", "--pack", report, "t.kex"});
    EXPECT_FALSE(run.timedOut);
    if (run.out.find("response: 0|") != std::string::npos) continue;
    ++refused;
    EXPECT_NE(run.out.find("response: 8|" + f.dir / "t.kex: "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("File too large"), std::string::npos) << run.out;
    EXPECT_FALSE(std::filesystem::exists(f.dir / "t.kex"));
  }
  // Every step was reached: the pack is some 1 KiB larger than the report.
  EXPECT_GE(refused, 10);
  EXPECT_EQ(f.WorkFilesLeft(), "");
}

namespace {

std::atomic<int> gSignalsTaken{0};
void TakeSignal(int) { ++gSignalsTaken; }

}  // namespace

// A host with a way of its own with the signal, and a limit of its own,
// keeps both through the library's calls: a write of the library past the
// limit is the call's failure, not the host's signal; a write of the
// host's own still comes to its handler.
TEST(FileSizeLimit, TheLibraryLeavesItsHostsSignalAsItFoundIt) {
  kextest::PrintFixture f;
  struct sigaction own {}, before {};
  own.sa_handler = TakeSignal;
  sigemptyset(&own.sa_mask);
  ASSERT_EQ(::sigaction(SIGXFSZ, &own, &before), 0);
  const std::string report = f.Write("r.kex", Report());
  kextest::WriteFile(f.pdf, "precious");
  {
    kextest::FileSizeLimit limit(2048);
    EXPECT_EQ(f.Print(report), kex::kResponseFailed);
    EXPECT_NE(f.kex->LastError().find("File too large"), std::string::npos) << f.kex->LastError();
    EXPECT_EQ(kextest::ReadFile(f.pdf), "precious");
    EXPECT_EQ(gSignalsTaken, 0);
    struct sigaction now {};
    ASSERT_EQ(::sigaction(SIGXFSZ, nullptr, &now), 0);
    EXPECT_EQ(now.sa_handler, &TakeSignal);
    sigset_t mask;
    ::pthread_sigmask(SIG_SETMASK, nullptr, &mask);
    EXPECT_EQ(sigismember(&mask, SIGXFSZ), 0);
    const int fd = ::open((f.dir / "own").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const std::string bytes(4096, 'x');
    EXPECT_LT(::write(fd, bytes.data(), bytes.size()), 4096);
    EXPECT_LT(::write(fd, bytes.data(), bytes.size()), 0);
    ::close(fd);
    EXPECT_EQ(gSignalsTaken, 1);
  }
  ::sigaction(SIGXFSZ, &before, nullptr);
}
