#!/usr/bin/env bash
# The find walk over lines choosing two-byte character sets in turns,
# against the load before it in the same runs: pages the walk passes over
# unmeasured cost it a look at their text, which is less than reading
# them in. Text in the sets' own letters and text of ASCII alone, each
# walked to no hit and to a hit near the end; the walk of the release
# (BENCH_BASELINE) beside it. A walk costing more than its load is named
# at the end.
#
# BENCH_WALK_SIZES  lines of each report (default "200000 1000000")
# BENCH_WALK_SHAPES the shapes, by name (default "twobytetext twobyte")
# BENCH_RUNS        runs of each in turns (default 3)
# BENCH_COUNT       time (processor seconds, kexfind's own clock of the
#                   load and of the walk) or instructions (callgrind: the
#                   walk alone, and the whole run less the walk)
set -euo pipefail
build=${1:-build-bench}
bin=$(cd "$build/bin" && pwd)
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
rel=""
if [ -n "${BENCH_BASELINE:-}" ] && [ -x "$BENCH_BASELINE/kexfind" ]; then rel=$(cd "$BENCH_BASELINE" && pwd); fi
sizes=${BENCH_WALK_SIZES:-200000 1000000}
runs=${BENCH_RUNS:-3}
work=$(mktemp -d /tmp/kex-walk-XXXXXX)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen
source "$here/lib/measure.sh"
for tool in kexgen kexfind; do
  [ -x "$bin/$tool" ] || { echo "twobytewalk: no $tool in $bin"; exit 1; }
done

declare -A shape_words=(
  [twobytetext]="charsets=128/129/134/136,wide=1"  # the sets' own letters
  [twobyte]="charsets=128/129/134/136"             # ASCII alone
)
shape_order=${BENCH_WALK_SHAPES:-twobytetext twobyte}
for s in $shape_order; do
  [ -n "${shape_words[$s]:-}" ] || { echo "twobytewalk: no shape $s (shapes: ${!shape_words[*]})"; exit 1; }
done

# kexfind's figure ("load" or "find") of its least run of FN.
figure() { awk -v f="$2" '{ for (i = 1; i < NF; i++) if ($i == f) print $(i + 1) }' "$work/err.$1" | sort -g | head -1; }

kex_find() { found_or_not $RUN "$bin/kexfind" "$report" "$needle"; }
rel_find() { found_or_not $RUN "$rel/kexfind" "$report" "$needle"; }

# walk_and_load FN: the walk of FN and its load.
walk_and_load() {
  local walk whole
  if [ "$count_kind" = instructions ]; then
    read -r walk < <(COST_TOGGLE='kex::FindInReport*' interleave 1 "$1")
    read -r whole < <(interleave 1 "$1")
    echo "$walk $(awk -v a="$whole" -v b="$walk" 'BEGIN { if (a ~ /^[0-9.]+$/ && b ~ /^[0-9.]+$/) printf "%.4f", a - b; else print "-" }')"
  else
    interleave "$runs" "$1" >/dev/null
    echo "$(figure "$1" find) $(figure "$1" load)"
  fi
}

unit=$([ "$count_kind" = instructions ] && echo "G instr" || echo "cpu s")
echo "load average at the start: $(cut -d' ' -f1-3 /proc/loadavg); costs in $unit"
printf '%-12s %8s  %-8s %9s %9s %7s %9s\n' shape lines find walk load "walk/load" release
over=()
for n in $sizes; do
  for shape in $shape_order; do
    facts=$("$bin/kexgen" "${shape_words[$shape]}" "$n" "$work/r")
    lines=$(awk '{ print $2 }' <<<"$facts")
    report="$work/r.kex"
    mv "$work/r" "$report"
    for find in absent hit; do
      # A text no line holds, with a letter beyond ASCII; one on the last page.
      if [ "$find" = absent ]; then needle="nothereé"; else needle="Product $((lines - 30))"; fi
      read -r walk load < <(walk_and_load kex_find)
      released=-
      [ -z "$rel" ] || read -r released _ < <(walk_and_load rel_find)
      x=$(ratio "$walk" "$load")
      printf '%-12s %8s  %-8s %9s %9s %7s %9s\n' "$shape" "$lines" "$find" "$walk" "$load" "$x" "$released"
      if [ "$x" != - ] && less_than 1 "${x%x}"; then over+=("$shape at $lines lines, $find: the walk $x its load"); fi
    done
    rm -f "$report"
  done
done
if [ ${#over[@]} -gt 0 ]; then
  echo "A walk costing more than its load:"
  printf '  %s\n' "${over[@]}"
else
  echo "No walk costs more than its load."
fi
