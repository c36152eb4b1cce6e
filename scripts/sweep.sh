#!/usr/bin/env bash
# Runs the sharded generated-input properties of a test build with SWEEP
# seeds a shard instead of the fixed few make test runs. The seeds beyond
# the properties' own blocks start at SWEEP_FROM (a random start when not
# given, printed so a failing sweep can be run again).
# usage: scripts/sweep.sh TEST_BUILD_FOLDER
set -euo pipefail
build=$(cd "${1:?usage: sweep.sh TEST_BUILD_FOLDER}" && pwd)
from=${SWEEP_FROM:-$((RANDOM * 32768 + RANDOM))}
echo "sweep: ${SWEEP:-200} seeds a shard, new seeds from $from (SWEEP_FROM=$from repeats it)"
cd "$build"
KEX_SWEEP=${SWEEP:-200} KEX_SWEEP_FROM=$from QT_QPA_PLATFORM=offscreen \
  ctest --output-on-failure -j "${JOBS:-$(nproc)}" -R '^Shards/' --timeout 0
