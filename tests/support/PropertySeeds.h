#pragma once
// The seeds a shard of a generated-input property runs. `make test` runs
// the first `inTest` seeds of each shard's block, the same ones every time;
// `make fuzz` sweeps with KEX_SWEEP=N: N seeds a shard, the whole block
// first and then seeds no block holds, from KEX_SWEEP_FROM on (0 unless
// set), so each sweep can look where the last did not. Every failure names
// its seed, which the test's own variable runs alone.
#include <cstdio>
#include <cstdlib>
#include <vector>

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

}  // namespace kextest
