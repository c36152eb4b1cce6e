// Hostile report files drawn from a seed, through the real programs and
// the library: a start a report may have (settings, markers, lines of
// text and commands, under any line end), then what no report line holds
// or what is no text at all — a run of NUL bytes of any length, a line
// past the limit at any offset, binary bytes, a sparse stretch of
// gigabytes — and sometimes more lines after it. Read as a report or as a
// listing. Each program ends of itself; it refuses the file for a line too
// long exactly when one of its lines is (as the report, or as the report
// the listing makes), naming a report's line, and reads little past that
// line whatever follows it.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/HostileInput.h"
#include "support/ProgramRun.h"
#include "support/PropertySeeds.h"
#include "support/TestSupport.h"

namespace {

using kextest::Draw;

constexpr size_t kLimit = 1000;  // the longest line a report holds
// What a listing's line gains as a report line: its start and end commands.
constexpr size_t kListingLineAdds = 8;

struct Hostile {
  std::string head;        // written
  int64_t sparseTo = 0;    // NUL bytes after the head up to this size; 0 for none
  std::string tail;        // written after the sparse stretch
  bool listing = false;
  std::string words;       // what was drawn, for the failure
};

std::string LineEnd(Draw& d) { return d.OneOf<std::string>({"\r\n", "\n", "\r"}); }

// A line of text and commands a report may hold.
std::string PlainLine(Draw& d, int n) {
  switch (d.Pick(0, 3)) {
    case 0: return "{S=9}Line " + std::to_string(n) + "{\\N}";
    case 1: return "{100}Row " + std::to_string(n) + "{3000}" + std::string(static_cast<size_t>(d.Pick(0, 60)), 'w') + "{\\N}";
    case 2: return "  plain words " + std::to_string(n);
    default: return "{B=1;S=" + std::to_string(d.Pick(6, 20)) + "}Bold " + std::to_string(n) + "{\\N}";
  }
}

Hostile DrawHostile(unsigned seed) {
  Draw d{std::mt19937(seed)};
  Hostile h;
  h.listing = d.OneIn(4);
  const std::string end = LineEnd(d);
  auto say = [&](const std::string& w) { h.words += (h.words.empty() ? "" : ", ") + w; };
  say(h.listing ? "listing" : "report");
  if (!h.listing) {
    if (d.OneIn(2)) h.head += "REPORT_TITLE=Hostile" + end;
    if (!d.OneIn(8)) h.head += "[HEADER]" + end + "{S=10}Head{\\N}" + end;
    if (!d.OneIn(8)) h.head += "[DATA]" + end;
  }
  for (int i = 0, lines = d.Pick(0, 30); i < lines; ++i)
    h.head += (h.listing ? "listing line " + std::to_string(i) : PlainLine(d, i)) + end;
  // Where the hostile bytes begin: a line of their own, or after text in
  // one.
  if (d.OneIn(2)) h.head += "text before ";
  int kind = d.Pick(0, 4);
  // Binary bytes make a listing's lines otherwise: commands, page breaks.
  if (h.listing && kind == 2) kind = 1;
  switch (kind) {
    case 0: {  // a run of NUL bytes of any length, short of a line or past one
      const size_t n = d.OneOf<size_t>({1, 10, kLimit - 20, kLimit, kLimit + 1, 5000, 200000});
      say("NUL run of " + std::to_string(n));
      h.head += std::string(n, '\0');
      break;
    }
    case 1: {  // a line of text at, just past or far past the limit
      const size_t n = d.OneOf<size_t>({kLimit - kListingLineAdds, kLimit - kListingLineAdds + 1, kLimit - 1, kLimit,
                                        kLimit + 1, 3000, 100000, 3000000});
      say("line of " + std::to_string(n));
      h.head += std::string(n, 'x');
      break;
    }
    case 2: {  // binary bytes of every value, line ends among them
      const int n = d.OneOf<int>({16, 600, 5000, 70000});
      say(std::to_string(n) + " binary bytes");
      for (int i = 0; i < n; ++i) h.head += static_cast<char>(d.Pick(0, 255));
      break;
    }
    default: {  // a sparse stretch of gigabytes, the report's end after it
      h.sparseTo = int64_t(d.Pick(1, 3)) << 30;
      say("sparse to " + std::to_string(h.sparseTo >> 30) + " GiB");
      break;
    }
  }
  if (d.OneIn(2)) {
    say("lines after");
    h.tail = end;
    if (!h.listing && d.OneIn(2)) h.tail += "[HEADER]" + end + "[DATA]" + end;
    for (int i = 0, lines = d.Pick(1, 5); i < lines; ++i) h.tail += (h.listing ? "after" : PlainLine(d, 100 + i)) + end;
  }
  return h;
}

// The file's lines as the reader ends them (CR, LF or CR LF): the number
// of the first longer than `limit`, and where in the file its limit is
// passed; 0 for none.
struct LongLine {
  int64_t number = 0;
  int64_t passedAt = 0;
};
LongLine FirstLongLine(const Hostile& h, size_t limit) {
  // The sparse stretch, NUL bytes without a line end, stands as one byte.
  const std::string text = h.head + (h.sparseTo ? std::string(1, '\0') : "") + h.tail;
  const int64_t stretch = h.sparseTo ? h.sparseTo - static_cast<int64_t>(h.head.size()) : 1;
  auto offset = [&](size_t i) {
    return static_cast<int64_t>(i) + (h.sparseTo && i > h.head.size() ? stretch - 1 : 0);
  };
  int64_t number = 1, start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      ++number;
      start = offset(i + 1);
      continue;
    }
    const int64_t length = offset(i) - start + (h.sparseTo && i == h.head.size() ? stretch : 1);
    if (static_cast<size_t>(length) > limit) return {number, start + static_cast<int64_t>(limit) + 1};
  }
  return {};
}

// 400 seeds in 4 shards; make test runs the first two of each block.
constexpr kextest::SeedPlan kHostileSeeds{4, 100, 2};

class HostileReports : public testing::TestWithParam<unsigned> {};

TEST_P(HostileReports, EndOfThemselvesAndRefuseALineTooLongHavingReadNoFurther) {
  for (unsigned seed : kextest::ShardSeedsOr("KEX_HOSTILE_SEEDS", kHostileSeeds, GetParam())) {
    kextest::TempDir dir;
    const Hostile h = DrawHostile(seed);
    const std::string file = dir / (h.listing ? "r.prn" : "r.kex");
    if (h.sparseTo) kextest::WriteSparseFile(file, h.head, h.sparseTo, h.tail);
    else kextest::WriteFile(file, h.head + h.tail);
    SCOPED_TRACE("seed " + std::to_string(seed) + " (KEX_HOSTILE_SEEDS=" + std::to_string(seed) + "): " + h.words);
    // A listing's line is refused as the report line it makes.
    const LongLine longLine = FirstLongLine(h, h.listing ? kLimit - kListingLineAdds : kLimit);
    const std::map<std::string, std::optional<std::string>> env = kextest::OwnFolders(dir.path());
    Draw d{std::mt19937(seed * 31u + 7u)};
    struct Route {
      const char* program;
      std::vector<std::string> args;
    };
    const std::vector<Route> routes = {
        {"kexsnap", {file, "1", "1", dir / "p.png"}},
        {"kex2pdf", {file, dir / "p.pdf"}},
        {"kexprint", {"#EXPERTMODE|" + file + "|||1|0|1|1||100||1|0|" + dir / "q.pdf"}},
        {"kexhost", {file, dir / "h.pdf"}},
    };
    // Two routes a seed: the window's loader, and one of the paper's.
    for (const Route* r : {&routes[0], &routes[static_cast<size_t>(d.Pick(1, 3))]}) {
      SCOPED_TRACE(r->program);
      const kextest::ProgramRun run = kextest::RunProgram(r->program, r->args, env, dir.path(), kextest::kHangSeconds);
      const std::string said = run.out + run.err;
      ASSERT_FALSE(run.timedOut) << said;
      const bool host = std::string(r->program) == "kexhost";
      // Ended of itself, loaded or refused with a word.
      if (host) EXPECT_EQ(run.exitCode, 0) << said;
      else EXPECT_TRUE(run.exitCode == 0 || run.exitCode == 1) << said;
      const bool refusedLong = said.find("longer than 1000 characters") != std::string::npos;
      EXPECT_EQ(refusedLong, longLine.number != 0) << said;
      if (longLine.number == 0) continue;
      if (!host) EXPECT_EQ(run.exitCode, 1) << said;
      if (!h.listing)
        EXPECT_NE(said.find(file + ": line " + std::to_string(longLine.number)), std::string::npos) << said;
      EXPECT_GE(run.readBytes, 0);
      EXPECT_LT(run.readBytes, longLine.passedAt + (int64_t(128) << 20)) << said;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Shards, HostileReports, testing::Range(0u, kHostileSeeds.shards));

}  // namespace
