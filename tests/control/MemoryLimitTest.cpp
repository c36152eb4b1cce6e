// Memory running short while pages go into a PDF file ends the job, never
// the program or the library's host: the call answers that memory ran
// short, the user's file and folder stay as they were, and a host's next
// call is served.
//
// Memory runs short as a user's shell makes it (`ulimit -v`) for programs
// built plainly. The sanitizers' allocator cannot start under such a limit,
// so in their build every allocation past a few MiB fails instead, which
// the PDF engine meets as it finishes a page: it asks for more than that at
// once, whatever the page holds.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <set>
#include <sstream>
#include <vector>

#include "control/ControlFixture.h"
#include "support/ProgramRun.h"

#if defined(__SANITIZE_ADDRESS__)
#define KEX_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KEX_TEST_SANITIZED 1
#endif
#endif

namespace {

using kextest::ControlFixture;
using kextest::ProgramRun;

constexpr const char* kMemoryShort = "memory ran short";

size_t CountOf(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

struct Route {
  const char* what;
  std::string program;
  std::vector<std::string> args;
  bool host;  // the library's host, which says what each call answered
};

// Whether the print was done: the host's first call, or the program.
bool JobDone(const Route& r, const ProgramRun& run) {
  return r.host ? run.out.find("response: 0|") < run.out.find("call: --width") : run.exitCode == 0;
}

// What a run under short memory may end with: the job done, or refused
// with its cause and the user's file and folder as they were; never a
// signal. A host lives on to answer every call. `said` tells whether the
// cause was memory running short.
void ExpectEndedByItself(const Route& r, const ProgramRun& run, const std::string& target,
                         const std::set<std::string>& before, const std::string& folder, bool& said) {
  ASSERT_FALSE(run.timedOut);
  // The loader may find no room for the libraries: the program never began.
  if (run.exitCode == 127 && run.err.find("error while loading shared libraries") != std::string::npos) return;
  EXPECT_EQ(run.err.find("terminate called"), std::string::npos) << run.err;
  ASSERT_NE(run.exitCode, -1) << "killed by a signal: " << run.out << run.err;
  const bool done = JobDone(r, run);
  if (r.host) {
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    said = said || run.out.find(kMemoryShort) != std::string::npos;
  } else {
    EXPECT_TRUE(run.exitCode == 0 || run.exitCode == 1) << run.exitCode << ": " << run.err;
    said = said || (run.exitCode == 1 && run.err.find(kMemoryShort) != std::string::npos);
  }
  if (done) return;
  EXPECT_EQ(kextest::ReadFile(target), "precious");
  EXPECT_EQ(kextest::FolderNames(folder), before);
}

// What a host answered to each of its calls, in turn: the text method's
// result ("" for none) and the Response line.
struct HostAnswer {
  std::string result;
  std::string response;
};

std::vector<HostAnswer> HostAnswers(const std::string& out) {
  std::vector<HostAnswer> answers;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("call: ")) answers.emplace_back();
    else if (answers.empty()) continue;
    else if (line.starts_with("result: ")) answers.back().result = line.substr(8);
    else if (line.starts_with("response: ")) answers.back().response = line.substr(10);
  }
  return answers;
}

// Each measure after the print answers as with memory to spare, or says
// that memory ran short; never a signal, never another width.
void ExpectMeasuresServed(const ProgramRun& run, const std::vector<HostAnswer>& spare) {
  const std::vector<HostAnswer> answers = HostAnswers(run.out);
  ASSERT_EQ(answers.size(), spare.size() + 1) << run.out << run.err;
  for (size_t i = 0; i < spare.size(); ++i) {
    const HostAnswer& a = answers[i + 1];
    if (a.response.starts_with("8|")) EXPECT_NE(a.response.find(kMemoryShort), std::string::npos) << run.out;
    else EXPECT_EQ(a.result + " " + a.response, spare[i].result + " " + spare[i].response) << run.out;
  }
}

}  // namespace

TEST(MemoryLimit, ThePdfJobEndsAndTheProgramOrHostLivesOn) {
  ControlFixture f;
  const std::string report = f.Write("r.kex", "[HEADER]\r\n[DATA]\r\nHello{\\N}\r\n");
  // The host's calls on one instance: the print, then measures in faces
  // not met before, each looked up anew.
  const std::string measures =
      "--width\tHello\tArial\t10\t0\n--width\tHello\tCourier New\t12\t1\n"
      "--height\tHello\tTimes New Roman\t9\t0\n--wrap\tHello there, world\t900\tVerdana\t10\t1\t1\n";
  const std::string calls = f.dir / "calls.txt";
  kextest::WriteFile(calls, report + "\tt.pdf\n" + measures);
  const std::string program = KEX_PROGRAM_DIR;
  // What they answer with memory to spare.
  kextest::WriteFile(f.dir / "measures.txt", measures);
  const ProgramRun spareRun = f.RunHere(program + "/kexhost", {"--one", f.dir / "measures.txt"});
  const std::vector<HostAnswer> spare = HostAnswers(spareRun.out);
  ASSERT_EQ(spare.size(), 4u) << spareRun.out << spareRun.err;
  for (const HostAnswer& a : spare) ASSERT_EQ(a.response, "0|") << spareRun.out;
  const Route routes[] = {
      {"kex2pdf", program + "/kex2pdf", {report, "t.pdf"}, false},
      {"kexprint", program + "/kexprint", {"#EXPERTMODE|" + report + "|||1|0|1|1||100||1|0|" + f.dir / "t.pdf"}, false},
      {"the window's export", program + "/kexexport", {report, "t.pdf"}, false},
      {"the library's print", program + "/kexhost", {"--one", calls}, true},
  };
  for (const Route& r : routes) {
    SCOPED_TRACE(r.what);
    const std::string target = f.Write("t.pdf", "precious");
    const std::set<std::string> before = kextest::FolderNames(f.dir.path());
    bool said = false;
#ifdef KEX_TEST_SANITIZED
    const char* options = std::getenv("ASAN_OPTIONS");
    std::string asan = std::string(options ? options : "") + (options && *options ? ":" : "") +
                       "allocator_may_return_null=1:max_allocation_size_mb=4";
    // Qt's engine, cut short where it allocates, leaves its compressor's
    // memory behind: the leak check would tell of Qt, not of the job.
    asan += ":detect_leaks=0";
    const ProgramRun run = f.RunHere(r.program, r.args, {{"ASAN_OPTIONS", asan}});
    ExpectEndedByItself(r, run, target, before, f.dir.path(), said);
    EXPECT_EQ(run.err.find("QPaint"), std::string::npos) << run.err;
    if (r.host) {
      // The same instance measures next, as with memory to spare.
      EXPECT_NE(run.out.find("response: 8|PrintReport: memory ran short"), std::string::npos) << run.out;
      ExpectMeasuresServed(run, spare);
      EXPECT_EQ(CountOf(run.out, "response: 0|"), spare.size()) << run.out;
    }
#else
    // From where nothing can start up to where the job is done.
    for (long limit = 48L << 10; limit <= 2L << 20; limit += 8L << 10) {
      SCOPED_TRACE("ulimit -v " + std::to_string(limit));
      std::vector<std::string> args = {"-c", "ulimit -v " + std::to_string(limit) + "; exec \"$0\" \"$@\"", r.program};
      args.insert(args.end(), r.args.begin(), r.args.end());
      const ProgramRun run = f.RunHere("/bin/sh", args);
      ExpectEndedByItself(r, run, target, before, f.dir.path(), said);
      if (r.host && run.exitCode == 0) ExpectMeasuresServed(run, spare);
      if (JobDone(r, run)) break;
      f.Write("t.pdf", "precious");
    }
#endif
    EXPECT_TRUE(said) << "no run found memory short";
  }
  EXPECT_EQ(f.WorkFilesLeft(), "");
}
