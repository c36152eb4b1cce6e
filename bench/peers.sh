#!/usr/bin/env bash
# Whole programs, start-up included, on generated reports of every shape a
# report takes (bench/GeneratedReport.h, written by kexgen), each operation
# timed against the release this tree is measured against (BENCH_BASELINE:
# the programs folder of its build) and against the tools a reader would
# pick instead, in the same run, runs in turns: one table of ratios (below
# 1 = kex is cheaper), by processor time and, where the machine's load
# moves that, by instructions too. A shape and operation that costs more
# than BENCH_LIMIT (1.05) times the release, by either, is named again at
# the end.
#
# Operations: opening to page 1 (peers: one checksum of the file, md5sum;
# enscript -p), the last page (against page 1: each page starts from what
# pagination recorded for it), find with a hit near the end (grep -n) and
# with none (grep -n -i), the find walk alone against the load before it,
# kex2pdf (enscript | ps2pdf), every export of kexexport (.csv .txt .xls
# .xlsx against md5sum, .pdf against enscript | ps2pdf) and the peak memory
# of opening and of kex2pdf.
#
# BENCH_SIZES     lines of each report (default "10000 200000 1000000")
# BENCH_SLOW_SIZES  the sizes kex2pdf and the exports are timed at
#                 (default "10000 200000")
# BENCH_SHAPES    the shapes, by name (default: all of the table below)
# BENCH_DRAWN     how many shapes drawn from the whole range of every value
#                 (default 2), from seed BENCH_SEED (default 1) on
# BENCH_OPS       the operations (default "open far find walk pdf export peak")
# BENCH_GB        sizes in GiB to open too, each a report of 1000-character
#                 lines and a ledger of that size (e.g. "2"; none by default:
#                 they take minutes and disk room, checked first)
# BENCH_SPARSE    sizes in MiB of sparse reports to open (default 1024): a
#                 report's start, then a hole of NUL bytes to that size,
#                 and a hole alone; they take no disk room
# BENCH_RUNS      runs of each in turns (default 3; 1 for slow operations at
#                 a million lines and for GB sizes)
# BENCH_COUNT     time (processor seconds), instructions, or both (the
#                 default: time, and instructions for BENCH_INSTR_OPS;
#                 bench/lib/measure.sh)
# BENCH_INSTR_OPS the operations counted by instructions too when both
#                 (default "open"; a million lines take a minute a run)
# BENCH_LIMIT     the ratio to the release a row is named over (1.05)
# BENCH_PEERS     0 leaves the peer tools out, as when counting instructions
#                 against the release alone (gs counted takes longest)
set -euo pipefail
build=${1:-build-bench}
bin=$(cd "$build/bin" && pwd)
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
rel=""
if [ -n "${BENCH_BASELINE:-}" ]; then
  rel=$(cd "$BENCH_BASELINE" && pwd)
  [ -x "$rel/kexsnap" ] || { echo "peers: no kexsnap in $BENCH_BASELINE"; exit 1; }
fi
sizes=${BENCH_SIZES:-10000 200000 1000000}
slow_sizes=${BENCH_SLOW_SIZES:-10000 200000}
ops=" ${BENCH_OPS:-open far find walk pdf export peak} "
runs=${BENCH_RUNS:-3}
work=$(mktemp -d /tmp/kex-peers-XXXXXX)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen TERM=xterm LESS= LESSOPEN= LESSHISTFILE=-
source "$here/lib/measure.sh"

for tool in enscript ps2pdf grep less script taskset md5sum /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "peers: $tool is missing (make deps)"; exit 1; }
done
[ -x "$bin/kexgen" ] || { echo "peers: no kexgen in $bin"; exit 1; }

# The shapes: name and the words GeneratedReport.h reads. Each stands for
# an end of one range; the drawn ones mix values from every range.
declare -A shape_words=(
  [ledger]="ledger"                             # 6 blocks a line, a page break every 60 lines
  [sections]="sections=50"                      # a section heading every 50 lines
  [headers]="sections=60,headers=1"             # a heading and a header block on every page
  # Header and footer of two lines mixing sizes, faces and styles, over
  # lines of many fonts: pages filled by their lines, or broken every 60.
  [footmix]="footer=2,header=2,blocks=12,fonts=64,pagelines=0"
  [footbreaks]="footer=2,header=2,blocks=9,fonts=12"
  # A header and footer block of their own on every page of 20 to 70
  # lines, a heading every 45; then the header naming its page, over
  # dense lines.
  [pageblocks]="sections=45,headers=2,pagelines=20/70,header=2,footer=2"
  [pageowns]="sections=33,headers=2,headertext=1,pagelines=20/70,blocks=9,fonts=12"
  [midline]="charsets=0/128/161/134,midline=1,wide=1"  # one- and two-byte sets changing inside lines
  [charsets]="charsets=0/161"                   # Western and Greek chosen in turns
  [twobyte]="charsets=128/129/134/136"          # two-byte sets chosen in turns, ASCII text
  [twobytetext]="charsets=128/129/134/136,wide=1"  # and text in their characters
  [commands]="blocks=9,fonts=64"                # dense: many fonts, sizes and styles a line
  [fixedruns]="blocks=14"                       # many blocks, one font
  [long]="length=400"                           # 400-character lines
  [limit]="length=1000"                         # the longest lines a report holds
  [listing]="listing=1"                         # plain text, read as a listing
  [includes]="includes=50"                      # the lines in 50 included files
  [spacing]="spacing=1"                         # a spacing line of its own on every page
  [onepage]="onepage=1"                         # no line ends: every line on page 1
)
shape_order="ledger sections headers footmix footbreaks pageblocks pageowns midline charsets twobyte twobytetext commands fixedruns long limit listing includes spacing onepage"
seed=${BENCH_SEED:-1}
for ((d = 0; d < ${BENCH_DRAWN:-2}; d++)); do
  shape_words[drawn$((seed + d))]="drawn=$((seed + d))"
  shape_order+=" drawn$((seed + d))"
done
shapes=${BENCH_SHAPES:-$shape_order}
for s in $shapes; do
  [ -n "${shape_words[$s]:-}" ] || { echo "peers: no shape $s (shapes: $shape_order)"; exit 1; }
done

rows=()
slower=()
drew=()
limit=${BENCH_LIMIT:-1.05}
instr_ops=" ${BENCH_INSTR_OPS:-open} "
# row SHAPE LINES OPERATION KEX RELEASE PEER-NAME PEER [KEX-INSTR RELEASE-INSTR]
row() {
  local xr xp xi
  xr=$(ratio "$4" "$5")
  xp=$(ratio "$4" "$7")
  xi=$(ratio "${8:--}" "${9:--}")
  # Two times both within a few ticks of the clock have no ratio worth
  # printing: 0.002 s against 0.001 s is not twice the cost.
  if [ "$count_kind" != instructions ]; then
    less_than "$4" 0.010 && less_than "$5" 0.010 && xr=-
    less_than "$4" 0.010 && less_than "$7" 0.010 && xp=-
  fi
  # The load when the row was taken: processor time still grows with it.
  rows+=("$(printf '%-12s %9s  %-22s %9s %9s %7s %8s %8s %7s   %-16s %9s %8s %6s' "$1" "$2" "$3" "$4" "$5" "$xr" \
    "${8:--}" "${9:--}" "$xi" "$6" "$7" "$xp" "$(cut -d' ' -f1 /proc/loadavg)")")
  # Each row as it comes too: a long run shows how far it is, and one cut
  # short keeps what it measured.
  printf '%s\n' "${rows[-1]}" >&2
  if [ "$xr" != - ] && less_than "$limit" "${xr%x}"; then slower+=("$1 at $2 lines: $3 $xr the release ($unit)"); fi
  if [ "$xi" != - ] && less_than "$limit" "${xi%x}"; then slower+=("$1 at $2 lines: $3 $xi the release (instructions)"); fi
}
unit=$([ "$count_kind" = instructions ] && echo "G instr" || echo "cpu s")
# instr OPERATION FN...: with BENCH_COUNT=both, the instructions of one run
# of each FN when OPERATION is one of BENCH_INSTR_OPS ("-" for each else).
instr() {
  local op=$1
  shift
  if [ "$count_kind" = both ] && [[ $instr_ops == *" $op "* ]]; then
    COUNT=instructions interleave 1 "$@"
  else
    local fn
    for fn in "$@"; do printf -- '- '; done
    echo
  fi
}

# The programs each operation runs, as functions (measure.sh): $report,
# $text (the same lines in one file, for the peers), $needle, $absent and
# $absent_bytes, $last (the last page) are set for each report.
kex_open() { $RUN "$bin/kexsnap" "$report" 1 1 "$work/p.png"; }
rel_open() { $RUN "$rel/kexsnap" "$report" 1 1 "$work/b.png"; }
kex_far() { $RUN "$bin/kexsnap" "$report" "$last" 1 "$work/p.png"; }
rel_far() { $RUN "$rel/kexsnap" "$report" "$last" 1 "$work/b.png"; }
kex_hit() { $RUN "$bin/kexfind" "$report" "$needle"; }
rel_hit() { $RUN "$rel/kexfind" "$report" "$needle"; }
kex_miss() { found_or_not $RUN "$bin/kexfind" "$report" "$absent"; }
rel_miss() { found_or_not $RUN "$rel/kexfind" "$report" "$absent"; }
kex_pdf() { $RUN "$bin/kex2pdf" "$report" "$work/k.pdf"; }
rel_pdf() { $RUN "$rel/kex2pdf" "$report" "$work/b.pdf"; }
kex_export() { $RUN "$bin/kexexport" "$report" "$work/k.$kind"; }
rel_export() { $RUN "$rel/kexexport" "$report" "$work/b.$kind"; }
md5() { $RUN md5sum "$text"; }
qt_start() { $RUN "$bin/qtstart"; }
enscript_ps() { $RUN enscript -q -p "$work/e.ps" "$text"; }
enscript_pdf() { $RUN enscript -q -p "$work/e.ps" "$text" && $RUN ps2pdf "$work/e.ps" "$work/e.pdf"; }
grep_hit() { $RUN grep -n -F "$needle" "$text"; }
grep_miss() { found_or_not env LC_ALL=C $RUN grep -n -i -F "$absent_bytes" "$text"; }
# less needs a terminal: it runs in a pseudo-terminal, and the cost of
# making that terminal (timed alone) is taken off.
less_hit() { printf q | $RUN script -qec "stty rows 50 cols 100; less '+/$needle' '$text'" /dev/null; }
no_less() { printf q | $RUN script -qec "stty rows 50 cols 100" /dev/null; }
none() { :; }
# The peer FN, or none when BENCH_PEERS=0 leaves the peers out.
peer() { if [ "${BENCH_PEERS:-1}" = 0 ]; then echo none; else echo "$1"; fi; }

# The least of a field kexfind says of its runs ("load" or "find"), from
# the standard error interleave kept for FN.
kexfind_figure() {
  awk -v f="$2" '{ for (i = 1; i < NF; i++) if ($i == f) print $(i + 1) }' "$work/err.$1" | sort -g | head -1
}

# One report of SHAPE and LINES lines (or BYTES bytes), timed.
measure_report() {
  local shape=$1 n=$2 bytes=${3:-} r=$runs slow=$runs facts lines label
  # A listing is read as one by its name.
  facts=$("$bin/kexgen" "${shape_words[$shape]}" "$n" "$work/r" $bytes) || return 1
  # What a drawn shape drew, said once with the table.
  if [[ $shape == drawn* ]] && [[ " ${drew[*]} " != *" $shape: "* ]]; then
    drew+=("$shape: $(awk '{ print $10 }' <<<"$facts")")
  fi
  lines=$(awk '{ print $2 }' <<<"$facts")
  report="$work/r.$(awk '{ print $8 }' <<<"$facts")"
  mv "$work/r" "$report"
  label=$lines
  [ -n "$bytes" ] && label="$((bytes >> 30))GiB"
  if [ -n "$bytes" ] || [ "$lines" -ge 1000000 ]; then slow=1; fi
  [ -n "$bytes" ] && r=1
  # The peers read the same lines from one file: the report as its
  # includes expand.
  text=$report
  if [ -d "$work/r.parts" ]; then
    text="$work/expanded.kex"
    { grep -v -F '{COPY=' "$report"; cat "$work/r.parts"/*.kex; } >"$text"
  fi
  needle="Product $((lines - 30))"
  # A text no line holds, with a letter beyond ASCII: typed (UTF-8) for
  # kex, in the report's bytes (Windows-1252) for grep.
  absent="nothereé"
  absent_bytes=$(printf 'nothere\351')
  local rel_open_fn=none rel_far_fn=none rel_hit_fn=none rel_miss_fn=none rel_pdf_fn=none rel_export_fn=none
  if [ -n "$rel" ]; then
    rel_open_fn=rel_open rel_far_fn=rel_far rel_hit_fn=rel_hit rel_miss_fn=rel_miss
    [ -x "$rel/kex2pdf" ] && rel_pdf_fn=rel_pdf
    [ -x "$rel/kexexport" ] && rel_export_fn=rel_export
  fi
  local k b p e first

  if [ "$shape" = onepage ]; then
    # The page the window draws in a picture of its size: the converter's
    # memory stays within reach of it however much the page holds.
    case $ops in *" peak "*)
      k=$(peak kex_pdf) b=$(peak kex_open)
      row "$shape" "$label" "peak MiB kex2pdf" "$k" "$([ -n "$rel" ] && peak rel_pdf || echo -)" "kexsnap MiB" "$b"
    esac
    return 0
  fi

  local ki bi
  case $ops in *" open "*)
    read -r k b p e < <(interleave "$r" kex_open "$rel_open_fn" "$(peer md5)" "$(peer enscript_ps)")
    # Reports of several GiB take too long counted.
    read -r ki bi < <([ -n "$bytes" ] && echo - - || instr open kex_open "$rel_open_fn")
    first=$k
    row "$shape" "$label" "open to page 1" "$k" "$b" "md5sum" "$p" "$ki" "$bi"
    row "$shape" "$label" "open to page 1" "$k" "-" "enscript -p" "$e"
  esac
  case $ops in *" far "*)
    # The page count, from kexsnap's answer to a page past it.
    last=$({ "$bin/kexsnap" "$report" 999999999 1 "$work/p.png" 2>&1 || true; } | awk '/has [0-9]+ pages/ { for (i = 1; i < NF; i++) if ($i == "has") print $(i + 1) }')
    if [ -n "$last" ] && [ "$last" -gt 1 ]; then
      read -r k b p < <(interleave "$r" kex_far "$rel_far_fn" kex_open)
      read -r ki bi < <([ -n "$bytes" ] && echo - - || instr far kex_far "$rel_far_fn")
      row "$shape" "$label" "last page ($last)" "$k" "$b" "page 1" "$p" "$ki" "$bi"
    fi
  esac
  case $ops in *" find "*)
    read -r k b p < <(interleave "$r" kex_hit "$rel_hit_fn" "$(peer grep_hit)")
    read -r ki bi < <([ -n "$bytes" ] && echo - - || instr find kex_hit "$rel_hit_fn")
    row "$shape" "$label" "find, hit near the end" "$k" "$b" "grep -n" "$p" "$ki" "$bi"
    # Callgrind counts script alone, not the less it starts: less is
    # timed only.
    if [ "$shape" = ledger ] && [ -z "$bytes" ] && [ "$count_kind" != instructions ] && [ "$(peer less_hit)" != none ]; then
      read -r e b < <(interleave "$r" less_hit no_less)
      row "$shape" "$label" "find, hit near the end" "$k" "-" "less +/" "$(awk -v a="$e" -v b="$b" 'BEGIN { d = a - b; printf "%.3f", (d > 0.001 ? d : 0.001) }')"
    fi
    read -r k b p < <(interleave "$r" kex_miss "$rel_miss_fn" "$(peer grep_miss)")
    read -r ki bi < <([ -n "$bytes" ] && echo - - || instr find kex_miss "$rel_miss_fn")
    row "$shape" "$label" "find, absent" "$k" "$b" "grep -n -i" "$p" "$ki" "$bi"
  esac
  case $ops in *" walk "*)
    # The walk alone, against the load before it in the same runs; the
    # walk to a hit on the last page against the walk that finds nothing.
    local walk_miss walk_hit load rel_walk="-"
    if [ "$count_kind" = instructions ]; then
      read -r walk_miss rel_walk < <(COST_TOGGLE='kex::FindInReport*' interleave 1 kex_miss "$rel_miss_fn")
      read -r walk_hit < <(COST_TOGGLE='kex::FindInReport*' interleave 1 kex_hit)
      # The load as kexfind's own clock takes it when timed: all the
      # process does before the walk, start-up included.
      local whole
      read -r whole < <(interleave 1 kex_miss)
      load=$(awk -v a="$whole" -v b="$walk_miss" 'BEGIN { if (a ~ /^[0-9.]+$/ && b ~ /^[0-9.]+$/) printf "%.4f", a - b; else print "-" }')
    else
      case $ops in *" find "*) ;; *) interleave "$r" kex_hit "$rel_hit_fn" >/dev/null; interleave "$r" kex_miss "$rel_miss_fn" >/dev/null ;; esac
      walk_miss=$(kexfind_figure kex_miss find)
      walk_hit=$(kexfind_figure kex_hit find)
      load=$(kexfind_figure kex_miss load)
      [ "$rel_miss_fn" = none ] || rel_walk=$(kexfind_figure rel_miss find)
    fi
    row "$shape" "$label" "walk, absent" "$walk_miss" "${rel_walk:--}" "its load" "$load"
    row "$shape" "$label" "walk, hit near the end" "$walk_hit" "-" "walk, absent" "$walk_miss"
  esac
  local slowsize=""
  [[ " $slow_sizes " == *" $n "* ]] && [ -z "$bytes" ] && slowsize=1
  case $ops in *" pdf "*)
    if [ -n "$slowsize" ]; then
      read -r k b p < <(interleave "$slow" kex_pdf "$rel_pdf_fn" "$(peer enscript_pdf)")
      read -r ki bi < <(instr pdf kex_pdf "$rel_pdf_fn")
      row "$shape" "$label" "kex2pdf" "$k" "$b" "enscript|ps2pdf" "$p" "$ki" "$bi"
      # The same pages weigh what the release made of them.
      if [ -f "$work/k.pdf" ] && [ -f "$work/b.pdf" ]; then
        row "$shape" "$label" "PDF bytes" "$(stat -c %s "$work/k.pdf")" "$(stat -c %s "$work/b.pdf")" "-" "-"
      fi
    fi
  esac
  case $ops in *" export "*)
    if [ -n "$slowsize" ]; then
      for kind in csv txt xls xlsx pdf; do
        if [ $kind = pdf ]; then
          read -r k b p < <(interleave "$slow" kex_export "$rel_export_fn" "$(peer enscript_pdf)")
          row "$shape" "$label" "export .$kind" "$k" "$b" "enscript|ps2pdf" "$p"
        else
          read -r k b p < <(interleave "$slow" kex_export "$rel_export_fn" "$(peer md5)")
          row "$shape" "$label" "export .$kind" "$k" "$b" "md5sum" "$p"
        fi
        rm -f "$work"/k.* "$work"/b.*
      done
    fi
  esac
  case $ops in *" peak "*)
    # Peak memory does not move with the load on the machine: one run.
    local mib
    mib=$(awk -v b="$(stat -c %s "$report")" 'BEGIN { printf "%.0f", b / 1048576 }')
    row "$shape" "$label" "peak MiB, open" "$(peak kex_open)" "$([ -n "$rel" ] && peak rel_open || echo -)" "report MiB" "$mib"
    if [ -n "$slowsize" ]; then
      row "$shape" "$label" "peak MiB, kex2pdf" "$(peak kex_pdf)" "$([ -n "$rel" ] && [ "$rel_pdf_fn" != none ] && peak rel_pdf || echo -)" "report MiB" "$mib"
    fi
  esac
  rm -rf "$report" "$work/r.parts" "$work/expanded.kex" "$work"/*.pdf "$work"/*.ps "$work"/*.png
}

loadavg() { cut -d' ' -f1-3 /proc/loadavg; }
echo "load average at the start: $(loadavg) ($(nproc) processors); costs in $unit, least of $runs runs in turns"
[ -n "$rel" ] && echo "release: $rel"

# Start-up alone.
report="$work/tiny.kex"
"$bin/kexgen" ledger 10 "$report" >/dev/null
text=$report
# Qt alone, started as every program of ours starts, is the floor.
read -r k b p q < <(interleave 5 kex_open "$([ -n "$rel" ] && echo rel_open || echo none)" "$(peer md5)" \
  "$([ -x "$bin/qtstart" ] && echo qt_start || echo none)")
read -r ki bi < <(instr open kex_open "$([ -n "$rel" ] && echo rel_open || echo none)")
row start-up 10 "open to page 1" "$k" "$b" "md5sum" "$p" "$ki" "$bi"
row start-up 10 "open to page 1" "$k" "-" "Qt start alone" "$q"
row start-up 0 "Qt start alone" "$q" "-" "md5sum" "$p"
read -r k b < <(interleave 5 kex_pdf "$([ -n "$rel" ] && [ -x "$rel/kex2pdf" ] && echo rel_pdf || echo none)")
row start-up 10 "kex2pdf" "$k" "$b" "-" "-"

# The window's own timings, from the benchmark programs (processor time).
if [ "$count_kind" != instructions ] && [ -x "$bin/bench_PageTurn" ]; then
  turn=$("$bin/bench_PageTurn" 2>/dev/null | awk '$1 == "slowest-turn-cpu-seconds" { print $2 }')
  row window 200000 "slowest of 60 turns" "${turn:--}" "-" "target" "0.020"
fi
if [ "$count_kind" != instructions ] && [ -x "$bin/bench_FarPage" ]; then
  read -r plast pfirst clast cfirst slast sfirst < <("$bin/bench_FarPage" 2>/dev/null | awk '$1 == "far-page-cpu-seconds" { print $2, $3, $4, $5, $6, $7 }')
  row window 1000000 "last page first" "${plast:--}" "-" "page 1" "${pfirst:--}"
  row "window, charsets" 1000000 "last page first" "${clast:--}" "-" "page 1" "${cfirst:--}"
  row "window, spacing" 1000000 "last page first" "${slast:--}" "-" "page 1" "${sfirst:--}"
fi

for n in $sizes; do
  for shape in $shapes; do measure_report "$shape" "$n"; done
done

# Reports of several GiB: their lines are stored on disk, so memory stays
# as flat as at a million lines. The disk must hold the report, its work
# copy and room to spare.
for gib in ${BENCH_GB:-}; do
  bytes=$((gib << 30))
  free=$(df -B1 --output=avail "$work" | tail -1)
  if [ "$free" -lt $((bytes * 3)) ]; then
    echo "peers: $gib GiB reports left out: $((free >> 30)) GiB free in $work, $((gib * 3)) GiB needed"
    continue
  fi
  saved=$ops
  ops=" open walk peak "
  for shape in limit ledger; do measure_report "$shape" 0 "$bytes"; done
  ops=$saved
done

# Sparse reports: a report's start and then a hole of NUL bytes, and a
# hole alone, of each size. A report is refused at its first line that
# cannot be one; the peer reads the whole file once.
refused_or_not() { "$@" || true; }
kex_sparse() { refused_or_not $RUN "$bin/kexsnap" "$report" 1 1 "$work/p.png"; }
rel_sparse() { refused_or_not $RUN "$rel/kexsnap" "$report" 1 1 "$work/b.png"; }
for mib in ${BENCH_SPARSE-1024}; do
  for kind in report hole; do
    report="$work/sparse.kex"
    text=$report
    if [ $kind = report ]; then printf '[HEADER]\r\n[DATA]\r\nline{\\N}\r\n' >"$report"; else : >"$report"; fi
    truncate -s "${mib}M" "$report"
    # Timed whatever BENCH_COUNT says: the release reads the hole to its
    # end, which counted would take minutes.
    read -r k b p < <(COUNT=time interleave 1 kex_sparse "$([ -n "$rel" ] && echo rel_sparse || echo none)" "$(peer md5)")
    row "sparse $kind" "${mib}MiB" "refused (cpu s)" "$k" "$b" "md5sum" "$p"
    rm -f "$report"
  done
done

echo "load average at the end: $(loadavg)"
echo "costs in $unit; then, where counted, in G instr of one run"
printf '%-12s %9s  %-22s %9s %9s %7s %8s %8s %7s   %-16s %9s %8s %6s\n' shape lines operation "kex" release "x rel" \
  "kex G" "rel G" "x rel" peer "peer" "x peer" load
printf '%s\n' "${rows[@]}"
[ ${#drew[@]} -eq 0 ] || printf 'drawn %s\n' "${drew[@]}"
if [ -n "$rel" ]; then
  if [ ${#slower[@]} -gt 0 ]; then
    echo "Over ${limit}x the release:"
    printf '  %s\n' "${slower[@]}"
  else
    echo "No shape over ${limit}x the release."
  fi
fi
