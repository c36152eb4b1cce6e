# Sourced by the bench scripts: how a command's cost is taken.
#
# BENCH_COUNT=time (the default) takes processor time (user + system, the
# command's children included) in seconds: on a machine shared with other
# work the clock measures the others too. Run r keeps to processor r (of
# those there are), for a program and its peers alike: the processors of a
# virtual machine need not run at one speed, and a ratio of runs on two of
# them would measure the processors.
# BENCH_COUNT=instructions counts the instructions a run carries out
# (valgrind's callgrind, in thousands of millions): the same on a quiet
# machine and a busy one, so one run is enough; it takes some fifty times
# as long, so keep the sizes small.
# BENCH_COUNT=both (the default) takes processor time, and the caller
# counts instructions too where it asks for them (COUNT=instructions).
# Needs: $work (a scratch folder).

count_kind=${BENCH_COUNT:-both}
case $count_kind in
  time | instructions | both) ;;
  *) echo "bench: BENCH_COUNT is time, instructions or both, not $count_kind" >&2; exit 1 ;;
esac
if [ "$count_kind" != time ]; then
  command -v valgrind >/dev/null || { echo "bench: valgrind is missing (make deps)" >&2; exit 1; }
fi

mapfile -t processors < <(awk '/^Cpus_allowed_list/ { print $2 }' /proc/self/status | tr , '\n' |
  awk -F- '{ for (i = $1; i <= (NF == 2 ? $2 : $1); i++) print i }')

# less_than A B: A < B, as numbers.
less_than() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a < b) }'; }

# The kind of cost taken now: COUNT when the caller sets it, else
# BENCH_COUNT's, both's being time.
kind_now() {
  local kind=${COUNT:-$count_kind}
  [ "$kind" = both ] && kind=time
  echo "$kind"
}

# cost_on R FN: the cost of one run of the function FN on processor R.
# FN runs each program it times as `$RUN program args...`: RUN is what
# counts its instructions (in the function COST_TOGGLE names alone, when
# set), or nothing. Its standard error is added to the
# file COST_ERR names, when set. Fails when FN fails.
cost_on() {
  local r=$1 fn=$2 kind
  kind=$(kind_now)
  (
    err=${COST_ERR:-/dev/null}
    if [ "$kind" = instructions ]; then
      # Every program of a pipeline counted, and the programs each starts:
      # ps2pdf is a script that runs gs, and kexexport runs kex2pdf with
      # its output read, so each process says its count in a file of its own.
      local logs="$work/vg$BASHPID"
      RUN="valgrind --tool=callgrind --trace-children=yes --log-file=$logs.%p --callgrind-out-file=/dev/null${COST_TOGGLE:+ --toggle-collect=$COST_TOGGLE}"
      "$fn" >/dev/null 2>>"$err" || { rm -f "$logs".*; exit 1; }
      awk '/Collected :/ { n += $NF } END { printf "%.4f", n / 1e9 }' "$logs".*
      rm -f "$logs".*
      exit 0
    fi
    RUN=
    taskset -cp "${processors[r % ${#processors[@]}]}" "$BASHPID" >/dev/null || true
    { TIMEFORMAT='%3U %3S'; time "$fn" >/dev/null 2>>"$err"; } 2>"$work/cpu$BASHPID" || exit 1
    awk '{ printf "%.3f", $1 + $2 }' "$work/cpu$BASHPID"
  )
}

# interleave RUNS FN...: the least cost of each of the functions FN (no
# arguments), run in turns RUNS times, each turn on the processor of its
# own, so every one meets the same processors and the same load: prints
# one cost a function, in order. A function that fails prints "failed";
# the function "none" stands for a program there is not, and prints "-".
# With instruction counts one turn is taken. Each function's standard
# error of every run is kept in $work/err.FN.
interleave() {
  local runs=$1 fn r t
  shift
  [ "$(kind_now)" = instructions ] && runs=1
  local -A least=()
  for fn in "$@"; do
    least[$fn]=""
    : >"$work/err.$fn"
  done
  for ((r = 0; r < runs; r++)); do
    for fn in "$@"; do
      [ "${least[$fn]}" = failed ] || [ "$fn" = none ] && continue
      if t=$(COST_ERR="$work/err.$fn" cost_on "$r" "$fn") && [ -n "$t" ]; then
        if [ -z "${least[$fn]}" ] || less_than "$t" "${least[$fn]}"; then least[$fn]=$t; fi
      else
        least[$fn]=failed
      fi
    done
  done
  for fn in "$@"; do
    if [ "$fn" = none ]; then printf -- '- '; else printf '%s ' "${least[$fn]}"; fi
  done
  echo
}

# Peak resident memory of one run of the function FN (its largest
# program), in MiB; "failed" when it fails.
peak() {
  local RUN="/usr/bin/time -a -f %M -o $work/mem"
  : >"$work/mem"
  "$1" >/dev/null 2>&1 || { echo failed; return; }
  sort -n "$work/mem" | tail -1 |
    awk '{ printf "%.0f", $1 / 1024 }'
}

# Ends 0 when the command ends 0 or 1, as grep and kexfind end when they
# find nothing.
found_or_not() { "$@" || [ $? -eq 1 ]; }

# ratio A B: "A / B" as "1.23x"; "-" when either is no number.
ratio() {
  awk -v a="$1" -v b="$2" 'BEGIN {
    if (a !~ /^[0-9.]+$/ || b !~ /^[0-9.]+$/ || b <= 0) print "-"; else printf "%.2fx", a / b }'
}
