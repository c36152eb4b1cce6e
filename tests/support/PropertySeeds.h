#pragma once
// The seeds a shard of a generated-input property runs. `make test` runs
// the first `inTest` seeds of each shard's block, the same ones every time;
// `make fuzz` sweeps with KEX_SWEEP=N: N seeds a shard, the whole block
// first and then seeds no block holds, from KEX_SWEEP_FROM on (0 unless
// set), so each sweep can look where the last did not. Every failure names
// its seed, which the test's own variable runs alone.
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <random>
#include <vector>

#include "support/TestSupport.h"

namespace kextest {

struct SeedPlan {
  unsigned shards = 1;    // shards of the property
  unsigned perShard = 1;  // seeds in each shard's block
  unsigned inTest = 1;    // of them, the ones make test runs
};

inline std::vector<unsigned> ShardSeeds(const SeedPlan& plan, unsigned shard) {
  std::vector<unsigned> seeds;
  const unsigned first = shard * plan.perShard + 1;
  const char* sweep = std::getenv("KEX_SWEEP");
  const unsigned count = sweep ? static_cast<unsigned>(std::strtoul(sweep, nullptr, 10)) : plan.inTest;
  for (unsigned i = 0; i < count && i < plan.perShard; ++i) seeds.push_back(first + i);
  if (count > plan.perShard) {
    const char* from = std::getenv("KEX_SWEEP_FROM");
    const unsigned start = from ? static_cast<unsigned>(std::strtoul(from, nullptr, 10)) : 0;
    const unsigned beyond = plan.shards * plan.perShard + 1;
    for (unsigned i = start; seeds.size() < count; ++i) seeds.push_back(beyond + i * plan.shards + shard);
  }
  if (sweep && !seeds.empty())
    std::printf("sweep: shard %u runs %zu seeds, %u to %u\n", shard, seeds.size(), seeds.front(), seeds.back());
  return seeds;
}

// The seeds of `shard`, or, when the variable `name` asks for some as
// SeedsOf reads them (FIRST[,COUNT]), those alone, all in shard 0 (the
// other shards then run none).
inline std::vector<unsigned> ShardSeedsOr(const char* name, const SeedPlan& plan, unsigned shard) {
  const Seeds asked = SeedsOf(name, 0, 0);
  if (!asked.chosen) return ShardSeeds(plan, shard);
  std::vector<unsigned> seeds;
  for (uint32_t i = 0; shard == 0 && i < asked.count; ++i) seeds.push_back(asked.first + i);
  return seeds;
}

// The draws a generator makes from one seed.
struct Draw {
  std::mt19937 rng;
  int Pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
  bool OneIn(int n) { return Pick(1, n) == 1; }
  template <typename T>
  T OneOf(std::initializer_list<T> values) {
    return *(values.begin() + Pick(0, static_cast<int>(values.size()) - 1));
  }
};

}  // namespace kextest
