#!/usr/bin/env bash
# Runs every fuzz target of a clang fuzz build in turn, each for FUZZ_SECONDS
# with FUZZ_JOBS parallel jobs, and prints executions, coverage and findings
# per target. The committed corpus seeds each run; what a run learns stays in
# the build folder, and any crash input is kept under findings/<target>/.
# A target's dictionary, tests/fuzz/<target>.dict, is used when there is
# one; FUZZ_MAX_LEN caps the input size (libFuzzer's own choice otherwise).
# usage: scripts/fuzz.sh BUILD_FOLDER [TARGET...]
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:?usage: fuzz.sh BUILD_FOLDER [TARGET...]}" && pwd); shift
seconds=${FUZZ_SECONDS:-300}
jobs=${FUZZ_JOBS:-$(nproc)}
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for program in "$build"/bin/fuzz_*; do targets+=("$(basename "$program" | sed 's/^fuzz_//')"); done
fi

export QT_QPA_PLATFORM=offscreen
summary=()
found=0
for target in "${targets[@]}"; do
  program=$build/bin/fuzz_$target
  [ -x "$program" ] || { echo "no fuzz target $target in $build/bin"; exit 2; }
  work=$build/fuzz/$target
  mkdir -p "$work/corpus" "$work/findings" "$work/logs"
  rm -f "$work"/logs/*
  before=$(ls "$work/findings" | wc -l)
  extra=()
  [ -f "$root/tests/fuzz/$target.dict" ] && extra+=(-dict="$root/tests/fuzz/$target.dict")
  [ -n "${FUZZ_MAX_LEN:-}" ] && extra+=(-max_len="$FUZZ_MAX_LEN")
  echo "== $target: $seconds s, $jobs jobs"
  # New inputs go to the first folder; the committed corpus is only read.
  # The jobs take up each other's finds once a minute: rereading a corpus of
  # thousands of inputs every second costs a large share of a run.
  (cd "$work/logs" && "$program" -jobs="$jobs" -workers="$jobs" -max_total_time="$seconds" \
     -print_final_stats=1 -reload=60 -timeout=20 -rss_limit_mb=2560 "${extra[@]}" \
     -artifact_prefix="$work/findings/" "$work/corpus" "$root/tests/fuzz/corpus/$target" >/dev/null 2>&1)
  execs=$(cat "$work"/logs/fuzz-*.log 2>/dev/null | awk -F': *' '/^stat::number_of_executed_units/ {n += $NF} END {print n + 0}')
  # The last coverage a job reported; the largest over the jobs.
  cov=0; features=0
  for log in "$work"/logs/fuzz-*.log; do
    [ -e "$log" ] || continue
    line=$(grep -E '^#[0-9]+.*cov: ' "$log" | tail -1)
    c=$(sed -nE 's/.*cov: ([0-9]+).*/\1/p' <<<"$line"); f=$(sed -nE 's/.*ft: ([0-9]+).*/\1/p' <<<"$line")
    [ -n "$c" ] && [ "$c" -gt "$cov" ] && cov=$c
    [ -n "$f" ] && [ "$f" -gt "$features" ] && features=$f
  done
  after=$(ls "$work/findings" | wc -l)
  new=$((after - before)); found=$((found + new))
  summary+=("$(printf '%-12s %14s execs  cov %6s  ft %7s  corpus %6s  findings %s' "$target" "$execs" "$cov" "$features" \
    "$(ls "$work/corpus" | wc -l)" "$new")")
  if [ "$new" -gt 0 ]; then
    grep -hE '^(==[0-9]+==ERROR|SUMMARY|.*runtime error)' "$work"/logs/fuzz-*.log | sort -u | head -5
    ls -t "$work/findings" | head -"$new" | sed "s|^|   kept $work/findings/|"
  fi
done
echo
printf '%s\n' "${summary[@]}"
[ "$found" -eq 0 ]
