// Many copies of one program at once, over one report and one folder, as
// users and hosts start them side by side: every job is queued once and
// whole, every output written whole, or the program fails and says why.
// Never a job lost or a file cut while its program says it is done, never
// a work file left behind.
//
// The routes are enumerated: each remote route and each writer. How many
// run at once (2 to 16), which pages and copies each asks for, and whether
// they write one target or one each, are drawn. What each run queued or
// wrote is compared with what the same request gives when it runs alone.
#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/LanguageTable.h"
#include "document/PackContainer.h"
#include "document/PackFile.h"
#include "support/ProgramRun.h"
#include "support/PropertySeeds.h"
#include "support/RemoteJobTable.h"
#include "support/TestSupport.h"

namespace {

constexpr int kMostAtOnce = 16;
const std::string kTools = std::string(KEX_TEST_DATA) + "/../tools/";

enum class Goes { Queue, File };

struct Route {
  const char* name;
  const char* program;
  Goes goes;
  const char* kind;  // the target's extension
};

const Route kRoutes[] = {
    {"kexprint to a printer at another site", "kexprint", Goes::Queue, ""},
    {"the library to a printer at another site", "kexhost", Goes::Queue, ""},
    {"kexprint into a PDF file", "kexprint", Goes::File, "pdf"},
    {"kex2pdf", "kex2pdf", Goes::File, "pdf"},
    {"the library into a PDF file", "kexhost", Goes::File, "pdf"},
    {"the library's pack", "kexhost", Goes::File, "kex"},
    {"the window's PDF export", "kexexport", Goes::File, "pdf"},
    {"the window's delimited text", "kexexport", Goes::File, "csv"},
    {"the window's plain text", "kexexport", Goes::File, "txt"},
    {"the window's spreadsheet", "kexexport", Goes::File, "xls"},
    {"the window's workbook", "kexexport", Goes::File, "xlsx"},
};

// What one run asks: its pages, copies and collation where the route
// takes them, and where its output goes.
struct Request {
  std::string pages;  // "": the whole report
  int copies = 1;
  int collate = 0;
  std::string target;  // a file route's output
  std::string Key() const { return pages + "|" + std::to_string(copies) + "|" + std::to_string(collate); }
};

// A started run: its request and how it ended.
struct Started {
  Request request;
  pid_t pid = -1;
  std::string out, err;
  int exitCode = -1;
};

// Every time a name in a folder is given a file (made there, linked or
// renamed in), from the watch on: each finished output reaches its name
// this way once, whichever writer wrote it. The system merges a run of
// like events not yet read, so the folders files are moved from are
// watched too: each move then stands apart.
class Placements {
 public:
  Placements(const std::string& folder, const std::vector<std::string>& movedFrom)
      : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    wd_ = fd_ < 0 ? -1 : ::inotify_add_watch(fd_, folder.c_str(), IN_CREATE | IN_MOVED_TO | IN_MOVED_FROM);
    if (wd_ < 0) lost_ = "no watch on " + folder;
    for (const std::string& from : movedFrom)
      if (fd_ >= 0 && ::inotify_add_watch(fd_, from.c_str(), IN_MOVED_FROM) < 0) lost_ = "no watch on " + from;
  }
  ~Placements() {
    if (fd_ >= 0) ::close(fd_);
  }
  Placements(const Placements&) = delete;
  Placements& operator=(const Placements&) = delete;

  // The placements by name so far; "" names why some may be missing.
  std::map<std::string, int> Take() {
    alignas(inotify_event) char buffer[64 * 1024];
    for (ssize_t n; fd_ >= 0 && (n = ::read(fd_, buffer, sizeof buffer)) > 0;)
      for (const char* at = buffer; at < buffer + n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(at);
        if (event->mask & IN_Q_OVERFLOW) lost_ = "the watch overflowed";
        else if (event->wd == wd_ && (event->mask & (IN_CREATE | IN_MOVED_TO)) && event->len > 0) ++counts_[event->name];
        at += sizeof(inotify_event) + event->len;
      }
    if (!lost_.empty()) counts_[""] = 1;
    return counts_;
  }

 private:
  int fd_;
  int wd_ = -1;
  std::string lost_;
  std::map<std::string, int> counts_;
};

class Crowd {
 public:
  Crowd(const Route& route, unsigned seed) : route_(route), rng_(seed) {
    for (const char* sub : {"data", "temp", "reports", "out", "alone"}) ::mkdir((dir_ / sub).c_str(), 0700);
    ::mkdir((dir_ / "data/Kex").c_str(), 0700);
    kextest::WriteFile(dir_ / "data/Kex/E-PRINTER.INI", kextest::RemoteJobPrinters());
    report_ = dir_ / "reports/pages8.kex";
    kextest::WriteFile(report_, kextest::RemoteJobReport());
  }

  void Go() {
    const int count = 2 + Pick(kMostAtOnce - 1);
    const bool shared = Pick(2) == 0;
    SCOPED_TRACE(std::string(route_.name) + ": " + std::to_string(count) + " at once" +
                 (route_.goes == Goes::File ? shared ? ", one target" : ", a target each" : ""));
    // The requests of the crowd: one or two drawn, each run asks one of them.
    std::vector<Request> asked(1 + static_cast<size_t>(Pick(2)));
    for (Request& r : asked) {
      if (route_.goes == Goes::Queue || std::string(route_.program) == "kexprint") {
        static const char* const kPages[] = {"", "2", "3-4", "1,3", "8", "2-7"};
        r.pages = kPages[Pick(static_cast<int>(std::size(kPages)))];
      }
      if (route_.goes == Goes::Queue) {
        r.copies = 1 + Pick(3);
        r.collate = Pick(2);
      }
    }
    std::vector<Started> runs(static_cast<size_t>(count));
    for (size_t i = 0; i < runs.size(); ++i) {
      Request& r = runs[i].request;
      r = asked[static_cast<size_t>(Pick(static_cast<int>(asked.size())))];
      r.target = dir_ / ("out/out" + (shared ? std::string() : std::to_string(i + 1)) + "." + route_.kind);
    }
    // The work folder as an earlier run leaves it.
    for (const char* sub : {"temp/Kex", "temp/Kex/Temp"}) ::mkdir((dir_ / sub).c_str(), 0700);
    Placements placements(dir_ / "out", {dir_ / "temp/Kex", dir_ / "temp/Kex/Temp"});
    // Every run started before any is waited for.
    for (size_t i = 0; i < runs.size(); ++i) {
      runs[i].pid = kextest::SpawnProgram(route_.program, Arguments(runs[i].request), Environment("temp"),
                                          dir_.path(), Output(i, "out"), Output(i, "err"));
      ASSERT_GT(runs[i].pid, 0);
    }
    for (size_t i = 0; i < runs.size(); ++i) {
      int status = 0;
      ::waitpid(runs[i].pid, &status, 0);
      runs[i].exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      runs[i].out = kextest::ReadFile(Output(i, "out"));
      runs[i].err = kextest::ReadFile(Output(i, "err"));
    }
    if (route_.goes == Goes::Queue) CheckQueue(runs);
    else CheckFiles(runs, shared, placements.Take());
    // Nothing of the runs stays in the work folder but the queued jobs.
    EXPECT_EQ(kextest::RunCommand("find '" + dir_ / "temp/Kex" +
                                  "' -mindepth 1 -not -name Temp -not -name E-Queue -not -name E-Queue-in -not -path '*/E-Queue/*' "
                                  "-not -path '*/Cache*' 2>/dev/null"),
              "");
  }

 private:
  int Pick(int n) { return static_cast<int>(rng_() % static_cast<unsigned>(n)); }

  std::string Output(size_t i, const char* what) const {
    return dir_ / ("run" + std::to_string(i + 1) + "." + what);
  }

  std::map<std::string, std::optional<std::string>> Environment(const std::string& temp) const {
    const char* asan = std::getenv("ASAN_OPTIONS");
    // The Qt application the library makes for a host lives until the end.
    return {{"TEMP", dir_ / temp},
            {"PROGRAMDATA", dir_ / "data"},
            {"QT_QPA_PLATFORM", "offscreen"},
            {"ASAN_OPTIONS", std::string(asan ? asan : "") + (asan ? ":" : "") + "detect_leaks=0"}};
  }

  std::vector<std::string> Arguments(const Request& r) const {
    const std::string program = route_.program;
    if (route_.goes == Goes::Queue) {
      const std::string print = "#EXPERTMODE|" + report_ + "|Branch|" + r.pages + "|" + std::to_string(r.copies) +
                                "|" + std::to_string(r.collate) + "|1|1||100||1";
      return program == "kexhost" ? std::vector<std::string>{"--print", print} : std::vector<std::string>{print};
    }
    if (program == "kexprint") return {"#EXPERTMODE|" + report_ + "||" + r.pages + "|1|0|1|1||100||1|0|" + r.target};
    if (std::string(route_.kind) == "kex") return {"--pack", report_, r.target};
    return {report_, r.target};
  }

  // Whether a run said it did its work; else what it said of why not.
  static bool Done(const Started& run, std::string& said) {
    said = run.err + run.out;
    if (run.out.find("response: ") != std::string::npos) return run.out.find("response: 0|") != std::string::npos;
    return run.exitCode == 0;
  }

  // Why a run that failed gave no cause; "" when it named one.
  static std::string Unnamed(const Started& run, const std::string& said) {
    const bool named = run.out.find("response: ") != std::string::npos
                           ? said.find("response: 8|") != std::string::npos &&
                                 said.find("response: 8|\n") == std::string::npos
                           : said.find(": ") != std::string::npos;
    return named ? std::string() : "failed without a cause: " + said;
  }

  // What a pack holds: the report it takes out to, or why it cannot.
  std::string PackedReport(const std::string& pack) const {
    const std::string scratch = dir_ / ("unpacked/" + std::to_string(++unpacked_));
    ::mkdir((dir_ / "unpacked").c_str(), 0700);
    ::mkdir(scratch.c_str(), 0700);
    std::string container, error;
    kex::UnpackedContainer unpacked;
    if (!kex::OpenPackFile(pack, scratch, container, &error) ||
        !kex::UnpackPackContainer(container, scratch, kex::AssembleBuiltInShiftKey(), unpacked, &error))
      return "(a pack that cannot be read: " + error + ")";
    return kextest::ReadFile(unpacked.report);
  }

  // The report of each job a queue holds, by stamp; a job whose pack or
  // job file is missing or broken says so in its place.
  std::vector<std::string> QueuedJobs(const std::string& queue) const {
    std::vector<std::string> jobs;
    for (const std::string& name : kextest::FilesEndingIn(queue, ".Printjob"))
      if (!kextest::Exists(queue + "/" + name.substr(0, name.size() - 9) + ".data"))
        jobs.push_back("(a job file without its pack: " + name + ")");
    for (const std::string& data : kextest::FilesEndingIn(queue, ".data")) {
      const std::string stamp = data.substr(0, data.size() - 5);
      if (!kextest::Exists(queue + "/" + stamp + ".Printjob")) {
        jobs.push_back("(a pack without its job file: " + data + ")");
        continue;
      }
      if (kextest::ReadFile(queue + "/" + stamp + ".Printjob").rfind("TO=branch@example.com\r\n", 0) != 0) {
        jobs.push_back("(a job file that names nobody: " + stamp + ")");
        continue;
      }
      jobs.push_back(PackedReport(queue + "/" + data));
    }
    return jobs;
  }

  // The jobs a request queues when it runs alone.
  const std::vector<std::string>& JobsAlone(const Request& r) {
    auto known = jobsAlone_.find(r.Key());
    if (known != jobsAlone_.end()) return known->second;
    const std::string temp = "alone/" + std::to_string(++alone_);
    ::mkdir((dir_ / temp).c_str(), 0700);
    const kextest::ProgramRun run =
        kextest::RunProgram(route_.program, Arguments(r), Environment(temp), dir_.path(), kextest::kHangSeconds);
    EXPECT_TRUE(run.exitCode == 0 && run.out.find("response: 8") == std::string::npos) << run.out << run.err;
    return jobsAlone_[r.Key()] = QueuedJobs(dir_ / (temp + "/Kex/E-Queue"));
  }

  void CheckQueue(const std::vector<Started>& runs) {
    std::vector<std::string> expected;
    for (const Started& run : runs) {
      std::string said;
      if (!Done(run, said)) {
        const std::string why = Unnamed(run, said);
        EXPECT_EQ(why, "") << run.request.Key();
        continue;
      }
      const std::vector<std::string>& jobs = JobsAlone(run.request);
      expected.insert(expected.end(), jobs.begin(), jobs.end());
    }
    // Jobs named by the request that queues them alone and their place
    // among its jobs; anything else by what it is.
    std::map<std::string, std::string> names;
    for (const auto& [key, jobs] : jobsAlone_)
      for (size_t j = 0; j < jobs.size(); ++j) names[jobs[j]] = "job " + std::to_string(j + 1) + " of " + key;
    const auto named = [&names](std::vector<std::string> jobs) {
      for (std::string& job : jobs) job = names.contains(job) ? names[job] : job.substr(0, 200);
      std::sort(jobs.begin(), jobs.end());
      return jobs;
    };
    EXPECT_EQ(named(QueuedJobs(dir_ / "temp/Kex/E-Queue")), named(expected));
  }

  // What each output holds, read back by readers that are none of ours in
  // one go, a pack by ours (its archive names its entries anew each time).
  // A file that cannot be read as its kind says why.
  std::map<std::string, std::string> Summaries(const std::set<std::string>& files) const {
    std::map<std::string, std::string> summaries;
    if (std::string(route_.kind) == "kex") {
      for (const std::string& file : files) summaries[file] = PackedReport(file);
      return summaries;
    }
    std::string command = "/usr/bin/python3 '" + kTools + "output_summary.py'";
    for (const std::string& file : files) command += std::string(" ") + route_.kind + " '" + file + "'";
    const std::string all = kextest::RunCommand(command + " 2>&1");
    std::string* current = nullptr;
    for (size_t from = 0, end; (end = all.find('\n', from)) != std::string::npos; from = end + 1) {
      const std::string line = all.substr(from, end - from);
      if (line.starts_with("== ") || line.starts_with("!! ")) {
        const std::string file = line.substr(3, line.starts_with("!! ") ? line.find(": ") - 3 : std::string::npos);
        current = &summaries[file];
        if (line.starts_with("!! ")) *current = line + "\n";
        continue;
      }
      if (current) *current += line + "\n";
    }
    return summaries;
  }

  // What a request writes when it runs alone, read back.
  const std::string& WrittenAlone(const Request& r) {
    auto known = writtenAlone_.find(r.Key());
    if (known != writtenAlone_.end()) return known->second;
    const std::string temp = "alone/" + std::to_string(++alone_);
    ::mkdir((dir_ / temp).c_str(), 0700);
    Request single = r;
    single.target = dir_ / (temp + "/alone." + route_.kind);
    const kextest::ProgramRun run =
        kextest::RunProgram(route_.program, Arguments(single), Environment(temp), dir_.path(), kextest::kHangSeconds);
    EXPECT_TRUE(run.exitCode == 0 && run.out.find("response: 8") == std::string::npos) << run.out << run.err;
    return writtenAlone_[r.Key()] = Summaries({single.target})[single.target];
  }

  // Runs into one target replace each other's output: the file holds the
  // last one's, and each run that said it was done put its own there once.
  void CheckFiles(const std::vector<Started>& runs, bool shared, const std::map<std::string, int>& placed) {
    std::set<std::string> targets, written;
    std::map<std::string, int> done;  // runs done, by target's name
    for (const Started& run : runs) {
      const std::string name = run.request.target.substr(run.request.target.rfind('/') + 1);
      targets.insert(name);
      std::string said;
      if (!Done(run, said)) {
        EXPECT_EQ(Unnamed(run, said), "") << run.request.target;
        continue;
      }
      ++done[name];
      if (kextest::Exists(run.request.target)) written.insert(run.request.target);
      else ADD_FAILURE() << run.request.target << ": said it was done and wrote nothing: " << said;
    }
    EXPECT_FALSE(placed.contains("")) << "placements may be missing";
    // Like moves from a folder not watched may merge: a failed run put
    // nothing there, and one done at least its output.
    for (const std::string& name : targets) {
      const int count = placed.contains(name) ? placed.at(name) : 0;
      EXPECT_LE(count, done[name]) << name << ": outputs put in its place, against runs that said they were done";
      EXPECT_EQ(count > 0, done[name] > 0) << name << ": " << count << " outputs put there, " << done[name] << " runs done";
    }
    // Each output: whole, as one of the runs done into it wrote its request alone.
    const std::map<std::string, std::string> read = Summaries(written);
    std::map<std::string, std::set<std::string>> alone;
    for (const Started& run : runs) {
      std::string said;
      if (written.contains(run.request.target) && Done(run, said))
        alone[run.request.target].insert(WrittenAlone(run.request));
    }
    for (const auto& [target, outputs] : alone) {
      std::string asked;
      for (const std::string& output : outputs) asked += "-- or --\n" + output;
      EXPECT_TRUE(outputs.contains(read.at(target))) << target << " holds\n" << read.at(target) << "which is not\n"
                                                     << asked;
    }
    // The folder holds the targets and nothing beside them.
    const std::set<std::string> made = kextest::FolderNames(dir_ / "out");
    for (const std::string& name : made) EXPECT_TRUE(targets.contains(name)) << name << " was written";
    if (shared) EXPECT_LE(made.size(), 1u);
  }

  const Route& route_;
  std::mt19937 rng_;
  kextest::TempDir dir_;
  std::string report_;
  int alone_ = 0;                 // requests run alone so far
  mutable int unpacked_ = 0;      // packs taken apart so far
  std::map<std::string, std::vector<std::string>> jobsAlone_;
  std::map<std::string, std::string> writtenAlone_;
};

class ConcurrentJobs : public ::testing::TestWithParam<size_t> {};

TEST_P(ConcurrentJobs, EachJobIsQueuedOnceAndWholeAndEachOutputWrittenWholeOrTheProgramSaysWhy) {
  const Route& route = kRoutes[GetParam()];
  const kextest::SeedPlan plan{static_cast<unsigned>(std::size(kRoutes)), 16, 1};
  std::vector<unsigned> seeds = kextest::ShardSeeds(plan, static_cast<unsigned>(GetParam()));
  // For people: KEX_CROWD_SEEDS=FIRST[,COUNT] runs those seeds on every route instead.
  if (const auto [first, count, chosen] = kextest::SeedsOf("KEX_CROWD_SEEDS", 0, 0); chosen) {
    seeds.clear();
    for (unsigned seed = first; seed < first + count; ++seed) seeds.push_back(seed);
  }
  for (unsigned seed : seeds) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Crowd(route, seed).Go();
  }
}

// Twelve kexprint runs asking for two page lists, all into one PDF file: the
// one drawn crowd where outputs of other requests replace each other.
TEST(ConcurrentJobs, RunsAskingOtherPagesIntoOneFileEachPutTheirWholeOutputThere) {
  Crowd(kRoutes[2], 47).Go();
}

INSTANTIATE_TEST_SUITE_P(EveryRoute, ConcurrentJobs, ::testing::Range<size_t>(0, std::size(kRoutes)),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                           std::string name;
                           for (const char* c = kRoutes[info.param].name; *c; ++c)
                             if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                           return name;
                         });

}  // namespace
