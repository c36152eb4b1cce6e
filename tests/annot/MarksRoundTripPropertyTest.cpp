// Load, mark, save, load, save over thousands of generated reports: the
// saved report shows the pages the window showed, with the marks it showed
// and the one just made, and saving it again writes the same bytes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <regex>

#include "annot/MarkedReportGenerator.h"
#include "annot/MarksRoundTrip.h"
#include "platform/CodePage.h"
#include "support/PropertySeeds.h"

using kextest::GeneratedReport;

namespace {

// 2,000 seeds in 20 shards, from seed 0; make test runs the first of each
// shard's block.
constexpr kextest::SeedPlan kMarkSeeds{20, 100, 60};

class MarksRoundTrip : public testing::TestWithParam<uint32_t> {};

// A refusal's message, up to what it lists, without its file, numbers,
// quoted words or asides: refusals alike but for those are one kind.
std::string RefusalKind(const std::string& refusal) {
  static const std::regex code("<[0-9]+>"), report("/[^ ]*/r\\.kex"), number("[0-9]+"),
      aside(" ?\\([^)]*\\)|\"[^\"]*\"|[\r\n]+");
  std::smatch first;
  std::string kind = std::regex_search(refusal, first, code) ? first.suffix().str() : refusal;
  if (std::smatch next; std::regex_search(kind, next, code)) kind = next.prefix().str();
  kind = std::regex_replace(kind, report, "R");
  kind = std::regex_replace(kind, number, "N");
  return std::regex_replace(kind, aside, "");
}

}  // namespace

// Every seed of the shard goes round; the failures are counted by the shapes
// of their reports, and the first of each shape is shown whole. A save the
// check refuses goes round when it kept the report and offered the copy:
// those are listed by shape.
TEST_P(MarksRoundTrip, EveryGeneratedReportKeepsItsPagesAndMarks) {
  std::map<std::string, std::vector<uint32_t>> failures;
  std::map<std::string, int> reports;
  // Saves the check refused, the report kept and the copy offered beside it.
  std::map<std::string, std::vector<uint32_t>> refused;
  std::map<std::string, std::string> causes;
  // Saves that went without marks the report cannot hold, by why not.
  std::map<std::string, std::vector<uint32_t>> leftOut;
  std::vector<uint32_t> seeds;
  for (unsigned seed : kextest::ShardSeeds(kMarkSeeds, GetParam())) seeds.push_back(seed - 1);
  // KEX_MARKS_SEEDS=FIRST[,COUNT] runs those seeds in shard 0 alone, to look into one.
  if (const auto [first, count, chosen] = kextest::SeedsOf("KEX_MARKS_SEEDS", 0, 0); chosen) {
    if (GetParam() != 0) GTEST_SKIP();
    seeds.clear();
    for (uint32_t seed = first; seed < first + count; ++seed) seeds.push_back(seed);
  }
  for (uint32_t seed : seeds) {
    const GeneratedReport g = kextest::GenerateMarkedReport(seed);
    ++reports[kextest::ReportShapeName(g.shape)];
    // The report's delimiters among the signs a note may be typed with.
    std::u32string delimiters;
    for (char d : {g.open, g.close})
      if (d > 0x20 && d < 0x7F) delimiters += static_cast<char32_t>(d);
    const std::vector<kextest::NewMark> marks = kextest::NewMark::OfSeed(seed, delimiters);
    std::string refusal;
    std::vector<std::string> whyLeftOut;
    const std::string fault = kextest::MarksRoundTrip(g.text, g.files, marks, &refusal, &whyLeftOut, g.spacings);
    for (const std::string& cause : whyLeftOut) {
      std::vector<uint32_t>& of = leftOut[cause];
      if (of.empty() || of.back() != seed) of.push_back(seed);
    }
    if (!refusal.empty()) {
      // Refusals of one shape for unlike causes are listed apart, so a
      // refusal for another program's write hides no other.
      const std::string key = g.Label() + " " + kextest::Visible(std::string{g.open, g.close}) + " (" +
                              RefusalKind(refusal) + ")";
      if (refused[key].empty()) causes[key] = refusal;
      refused[key].push_back(seed);
    }
    if (fault.empty()) continue;
    std::vector<uint32_t>& failed = failures[g.Label()];
    if (failed.empty())
      ADD_FAILURE() << "seed " << seed << " (" << g.Label() << ", delimiters "
                    << kextest::Visible(std::string{g.open, g.close}) << ", spacing " << g.spacing << "): " << fault;
    failed.push_back(seed);
  }
  for (const auto& [label, seeds] : failures) {
    std::string list;
    for (uint32_t seed : seeds) list += " " + std::to_string(seed);
    ADD_FAILURE() << label << ": " << seeds.size() << " failing reports, seeds" << list;
  }
  for (const auto& [shape, n] : reports) RecordProperty(shape, n);
  std::map<std::string, int> refusedOfLabel;
  for (const auto& [key, seeds] : refused) {
    std::string list;
    for (uint32_t seed : seeds) list += " " + std::to_string(seed);
    std::printf("refused, report kept: %s: %zu, seeds%s; the first: %s\n", key.c_str(), seeds.size(), list.c_str(),
                causes[key].c_str());
    refusedOfLabel[key.substr(0, key.find(" ("))] += static_cast<int>(seeds.size());
  }
  for (const auto& [label, n] : refusedOfLabel) RecordProperty("refused " + label, n);
  for (const auto& [cause, seeds] : leftOut) {
    std::string list;
    for (uint32_t seed : seeds) list += " " + std::to_string(seed);
    std::printf("saved without marks it cannot hold: %s: %zu reports, seeds%s\n", cause.c_str(), seeds.size(),
                list.c_str());
  }
}

INSTANTIATE_TEST_SUITE_P(Shards, MarksRoundTrip, testing::Range<uint32_t>(0, kMarkSeeds.shards));
