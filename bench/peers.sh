#!/usr/bin/env bash
# Whole programs, start-up included, timed against the tools a reader would
# pick instead, in the same run: one table of ratios (below 1 = kex is faster).
# Reports of ~66-character lines, a page break every 60 lines, a header and a
# page-number footer (the last page and a find with a hit there timed
# against page 1 and a find that misses); beside that ledger the same lines in other shapes:
# character sets chosen in turns, many commands a line, 400-character lines,
# the lines spread over 50 included files, and a plain-text listing of them
# (its header chooses a spacing on every page); and every line on one page,
# none ending its line, for the peak memory of that page in the window and
# in kex2pdf; and the ledger with a spacing line of its own on every page.
# Opening to page 1 is timed against one checksum of the file (md5sum), and,
# when BENCH_BASELINE names the programs folder of a release build, against
# that release's kexsnap, run by run in turns; kex2pdf against its kex2pdf,
# with the bytes of the PDFs. BENCH_SIZES picks the sizes
# (e.g. "10000 200000"), BENCH_SHAPES the shapes (e.g. "ledger charsets").
set -euo pipefail
build=${1:-build-bench}
bin=$(cd "$build/bin" && pwd)
baseline=""
if [ -n "${BENCH_BASELINE:-}" ]; then
  baseline=$(cd "$BENCH_BASELINE" && pwd)
  [ -x "$baseline/kexsnap" ] || { echo "peers: no kexsnap in $BENCH_BASELINE"; exit 1; }
fi
sizes=${BENCH_SIZES:-10000 200000 1000000}
work=$(mktemp -d /tmp/kex-peers-XXXXXX)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen TERM=xterm LESS= LESSOPEN= LESSHISTFILE=-

for tool in enscript ps2pdf grep less script taskset md5sum /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "peers: $tool is missing (make deps)"; exit 1; }
done

# generate N OUT [SHAPE]: the report bench/GeneratedReport.h writes (the
# ledger), made here without a build, or its lines in another shape.
# "includes" writes OUT with 50 include lines and the lines in OUT.parts/.
generate() {
  local shape=${3:-ledger} parts=""
  if [ "$shape" = includes ]; then
    parts="$2.parts"
    mkdir -p "$parts"
  fi
  awk -v n="$1" -v shape="$shape" -v parts="$parts" -v main="$2" 'BEGIN {
    head = "REPORT_TITLE=Benchmark\r\nPAPERSIZE=A4\r\nSPACING=200\r\n[HEADER]\r\n" \
           "{S=10;B=1}{100}Region{3000}Product{7000}Units{9000}Revenue{\\N}\r\n" \
           "[FOOTER]\r\n{S=8}{100}Page @@pag of @@ofpag{\\N}\r\n[DATA]\r\n"
    if (shape != "listing") printf "%s", head >main
    filler = "and so on, the words of a long line of notes"
    while (length(filler) < 360) filler = filler ", and so on, the words of a long line of notes"
    filler = substr(filler, 1, 340)
    out = main
    per = int((n + 49) / 50)
    for (i = 1; i <= n; i++) {
      if (shape == "includes" && (i - 1) % per == 0) {
        if (out != main) close(out)
        out = sprintf("%s/part%02d.kex", parts, int((i - 1) / per) + 1)
        printf "{COPY=%s}\r\n", out >main
        printf "" >out
      }
      if (shape == "listing") {
        printf "Region %d   Product %d   %d   %d.00\r\n", i % 17, i, i * 7 % 1000, i * 13 % 100000 >>out
        continue
      }
      if (shape == "spacing" && i % 60 == 1) printf "{SPACING=%d}\r\n", (int(i / 60) % 2 ? 200 : 220) >>out
      if (shape == "onepage") {
        printf "{S=9}{100}Region %d{3000}Product %d{7000}%d{9000}%d.00\r\n", i % 17, i, i * 7 % 1000, i * 13 % 100000 >>out
        continue
      }
      if (shape == "charsets") printf (i % 2 ? "{CS=161}" : "{CHARSET=0}") >>out
      if (shape == "commands")
        printf "{S=9;B=1;C=128}{100}Region %d{B=0;I=1;C=0}{3000}{F=Arial;U=1}Product %d{U=0;I=0}{7000}{S=10;ST=1}%d{ST=0;S=9}{9000}{C=32768;B=1}%d.00{C=0;B=0}{\\N}", i % 17, i, i * 7 % 1000, i * 13 % 100000 >>out
      else if (shape == "long")
        printf "{S=9}{100}Region %d{3000}Product %d{7000}%d{9000}%d.00 %s{\\N}", i % 17, i, i * 7 % 1000, i * 13 % 100000, filler >>out
      else
        printf "{S=9}{100}Region %d{3000}Product %d{7000}%d{9000}%d.00{\\N}", i % 17, i, i * 7 % 1000, i * 13 % 100000 >>out
      if (i % 60 == 0) printf "{\\NP}" >>out
      printf "\r\n" >>out
    }
  }'
}

# best RUNS CMD...: the least processor time (user + system, the command's
# children included) of RUNS runs, in seconds. Processor time, not the clock:
# on a machine shared with other work the clock measures the others too.
# Run r keeps to processor r (of those there are), for a program and its
# peer alike: the processors of a virtual machine need not run at one
# speed, and a ratio of runs on two of them would measure the processors.
mapfile -t processors < <(awk '/^Cpus_allowed_list/ { print $2 }' /proc/self/status | tr , '\n' |
  awk -F- '{ for (i = $1; i <= (NF == 2 ? $2 : $1); i++) print i }')
best() {
  local runs=$1 best="" t r
  shift
  for ((r = 0; r < runs; r++)); do
    # Only this subshell and what it starts keep to the processor.
    taskset -cp "${processors[r % ${#processors[@]}]}" "$BASHPID" >/dev/null || true
    { TIMEFORMAT='%3U %3S'; time "$@" >/dev/null 2>&1; } 2>"$work/cpu" || { echo "peers: failed: $*" >&2; return 1; }
    t=$(awk '{ printf "%.3f", $1 + $2 }' "$work/cpu")
    if [ -z "$best" ] || awk -v a="$t" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$t; fi
  done
  echo "$best"
}

# pair RUNS CMD... -- PEER...: the least processor time of each of two
# commands, run in turns, each on the processor the other had, as best does:
# "CMD PEER".
pair() {
  local runs=$1 a=() b=() ta="" tb="" t r
  shift
  while [ "$1" != -- ]; do a+=("$1"); shift; done
  shift
  b=("$@")
  for ((r = 0; r < runs; r++)); do
    t=$(best_on "$r" "${a[@]}") || return 1
    if [ -z "$ta" ] || awk -v x="$t" -v y="$ta" 'BEGIN { exit !(x < y) }'; then ta=$t; fi
    t=$(best_on "$r" "${b[@]}") || return 1
    if [ -z "$tb" ] || awk -v x="$t" -v y="$tb" 'BEGIN { exit !(x < y) }'; then tb=$t; fi
  done
  echo "$ta $tb"
}

# best_on R CMD...: the processor time of one run of CMD on processor R.
best_on() {
  local r=$1
  shift
  (
    taskset -cp "${processors[r % ${#processors[@]}]}" "$BASHPID" >/dev/null || true
    { TIMEFORMAT='%3U %3S'; time "$@" >/dev/null 2>&1; } 2>"$work/cpu$BASHPID" || { echo "peers: failed: $*" >&2; exit 1; }
    awk '{ printf "%.3f", $1 + $2 }' "$work/cpu$BASHPID"
  )
}

# Ends 0 when the command ends 0 or 1, as grep and kexfind end when they
# find nothing.
found_or_not() { "$@" || [ $? -eq 1 ]; }

# walk RUNS REPORT TEXT: the least processor time of kexfind's walk alone,
# as it reports it, in RUNS runs.
walk() {
  local runs=$1 best="" t r
  shift
  for ((r = 0; r < runs; r++)); do
    t=$({ "$bin/kexfind" "$@" 2>&1 >/dev/null || true; } |
      awk '{ for (i = 1; i < NF; i++) if ($i == "find") print $(i + 1) }')
    [ -n "$t" ] || { echo "peers: no walk time: kexfind $*" >&2; return 1; }
    if [ -z "$best" ] || awk -v a="$t" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$t; fi
  done
  echo "$best"
}

# Peak resident memory of one run, in MiB.
peak() {
  /usr/bin/time -f %M -o "$work/mem" "$@" >/dev/null 2>&1
  awk '{ printf "%.0f", $1 / 1024 }' "$work/mem"
}

# less needs a terminal: it runs in a pseudo-terminal, and the cost of making
# that terminal (timed alone) is taken off.
less_find() { printf q | script -qec "stty rows 50 cols 100; less '+/$1' '$2'" /dev/null; }
no_less() { printf q | script -qec "stty rows 50 cols 100" /dev/null; }
enscript_pdf() { enscript -q -p - "$1" | ps2pdf - "$2"; }

rows=()
row() { rows+=("$(printf '%-34s %9s %10s %10s %8s' "$@")"); }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b <= 0) print "-"; else printf "%.2fx", a / b }'; }

tiny="$work/tiny.kex"
generate 10 "$tiny"
snap=$(best 5 "$bin/kexsnap" "$tiny" 1 1 "$work/p.png")
pdf=$(best 5 "$bin/kex2pdf" "$tiny" "$work/p.pdf")
row "start-up, 10 lines: kexsnap" "-" "$snap" "(0.10)" "-"
row "start-up, 10 lines: kex2pdf" "-" "$pdf" "(0.10)" "-"
# The slowest of 60 page turns through the window on the 200,000-line
# report, in processor time; no peer, the target beside it.
if [ -x "$bin/bench_PageTurn" ]; then
  turn=$("$bin/bench_PageTurn" 2>/dev/null | awk '$1 == "slowest-turn-cpu-seconds" { print $2 }')
  row "slowest of 60 page turns" 200000 "${turn:--}" "(0.020)" "-"
fi

# The first jump to the last page of 1,000,000-line reports through the
# window, against showing page 1 again; no peer, page 1 beside it.
if [ -x "$bin/bench_FarPage" ]; then
  read -r plast pfirst clast cfirst slast sfirst < <("$bin/bench_FarPage" 2>/dev/null | awk '$1 == "far-page-cpu-seconds" { print $2, $3, $4, $5, $6, $7 }')
  row "window: last page first / page 1" 1000000 "${plast:--}" "${pfirst:--}" "$(ratio "${plast:-0}" "${pfirst:-0}")"
  row "window: the same, charset turns" 1000000 "${clast:--}" "${cfirst:--}" "$(ratio "${clast:-0}" "${cfirst:-0}")"
  row "window: the same, a spacing a page" 1000000 "${slast:--}" "${sfirst:--}" "$(ratio "${slast:-0}" "${sfirst:-0}")"
fi

# The name of a shape in the table.
shape_name() {
  case $1 in
    charsets) echo "charset turns" ;;
    commands) echo "command-heavy" ;;
    long) echo "400-char lines" ;;
    includes) echo "50 includes" ;;
    listing) echo "listing" ;;
    spacing) echo "a spacing a page" ;;
    onepage) echo "one page" ;;
    *) echo "$1" ;;
  esac
}

for n in $sizes; do
  # Whole conversions of the longest reports take minutes: once each. The
  # other rows are taken as the best of several, as one run moves with the
  # load on the machine and with the processor it lands on.
  runs=5
  slow=3
  [ "$n" -ge 1000000 ] && slow=1
  needle="Product $((n - 30))"
  # A text no line holds, with a letter beyond ASCII: typed (UTF-8) for
  # kex, in the report's bytes (Windows-1252) for grep.
  absent="nothereé"
  absent_bytes=$(printf 'nothere\351')
  for shape in ${BENCH_SHAPES:-ledger charsets commands long includes listing spacing onepage}; do
    report="$work/r$n-$shape.kex"
    [ "$shape" = listing ] && report="$work/r$n-$shape.txt"
    generate "$n" "$report" "$shape"
    if [ "$shape" = onepage ]; then
      # The page the window draws in a picture of its size: the converter's
      # memory stays within reach of it however much the page holds.
      snap=$(peak "$bin/kexsnap" "$report" 1 1 "$work/p.png")
      kex=$(peak "$bin/kex2pdf" "$report" "$work/k.pdf")
      row "peak MiB kex2pdf / kexsnap, one page" "$n" "$kex" "$snap" "$(ratio "$kex" "$snap")"
      rm -f "$report" "$work/k.pdf"
      continue
    fi
    # The peers read the same lines from one file: the report as its
    # includes expand.
    text="$report"
    if [ "$shape" = includes ]; then
      text="$work/r$n-expanded.kex"
      { grep -v -F '{COPY=' "$report"; cat "$report.parts"/*.kex; } >"$text"
    fi
    label=""
    [ "$shape" = ledger ] || label=", $(shape_name "$shape")"

    # Page 1 against one read of the bytes: a checksum of the file the
    # report's lines are read from; and against the release, run in turns.
    read -r kex peer < <(pair $runs "$bin/kexsnap" "$report" 1 1 "$work/p.png" -- md5sum "$text")
    row "open${label:- to page 1} / md5sum" "$n" "$kex" "$peer" "$(ratio "$kex" "$peer")"
    if [ -n "$baseline" ]; then
      read -r kex peer < <(pair $runs "$bin/kexsnap" "$report" 1 1 "$work/p.png" -- "$baseline/kexsnap" "$report" 1 1 "$work/b.png")
      row "open${label:- to page 1} / release" "$n" "$kex" "$peer" "$(ratio "$kex" "$peer")"
    fi
    peer=$(best $runs enscript -q -p "$work/p.ps" "$text")
    row "open${label:- to page 1} / enscript -p" "$n" "$kex" "$peer" "$(ratio "$kex" "$peer")"
    if [ "$shape" = ledger ] || [ "$shape" = charsets ] || [ "$shape" = spacing ]; then
      # The last page, a page break every 60 lines, against page 1: each
      # page starts from what pagination recorded for it.
      first=$kex
      kex=$(best $runs "$bin/kexsnap" "$report" $(((n + 59) / 60)) 1 "$work/p.png")
      row "open to the last page${label} / page 1" "$n" "$kex" "$first" "$(ratio "$kex" "$first")"
    fi

    kex=$(best $runs "$bin/kexfind" "$report" "$needle")
    peer=$(best $runs grep -n -F "$needle" "$text")
    row "find${label:- near the end} / grep -n" "$n" "$kex" "$peer" "$(ratio "$kex" "$peer")"
    peer=$(best $runs less_find "$needle" "$text")
    term=$(best $runs no_less)
    peer=$(awk -v a="$peer" -v b="$term" 'BEGIN { d = a - b; printf "%.3f", (d > 0.001 ? d : 0.001) }')
    row "find${label:- near the end} / less +/" "$n" "$kex" "$peer" "$(ratio "$kex" "$peer")"

    if [ "$shape" = ledger ] || [ "$shape" = charsets ] || [ "$shape" = listing ] || [ "$shape" = spacing ]; then
      kex=$(best $runs found_or_not "$bin/kexfind" "$report" "$absent")
      peer=$(best $runs found_or_not env LC_ALL=C grep -n -i -F "$absent_bytes" "$text")
      row "find é, absent${label} / grep -n -i" "$n" "$kex" "$peer" "$(ratio "$kex" "$peer")"
      # The walk alone, against the walk of the ledger of as many lines.
      w=$(walk $runs "$report" "$absent")
      if [ "$shape" = ledger ]; then
        plain_walk=$w
      else
        row "walk é, absent${label} / ledger's" "$n" "$w" "${plain_walk:--}" "$(ratio "$w" "${plain_walk:-0}")"
      fi
      # A hit on the last page costs the walk what finding nothing does:
      # the page found is drawn from the start recorded for it.
      hit=$(walk $runs "$report" "$needle")
      row "walk, hit on the last page${label} / absent" "$n" "$hit" "$w" "$(ratio "$hit" "$w")"
    fi

    if [ "$shape" = ledger ]; then
      mib=$(awk -v b="$(stat -c %s "$report")" 'BEGIN { printf "%.0f", b / 1048576 }')
      kex=$(best $slow "$bin/kex2pdf" "$report" "$work/k.pdf")
      peer=$(best $slow enscript_pdf "$report" "$work/e.pdf")
      row "kex2pdf / enscript | ps2pdf" "$n" "$kex" "$peer" "$(ratio "$kex" "$peer")"
      if [ -n "$baseline" ] && [ -x "$baseline/kex2pdf" ]; then
        # The same pages cost and weigh what the release made of them.
        read -r kex peer < <(pair $slow "$bin/kex2pdf" "$report" "$work/k.pdf" -- "$baseline/kex2pdf" "$report" "$work/b.pdf")
        row "kex2pdf / release" "$n" "$kex" "$peer" "$(ratio "$kex" "$peer")"
        kex=$(stat -c %s "$work/k.pdf") peer=$(stat -c %s "$work/b.pdf")
        row "PDF bytes / release" "$n" "$kex" "$peer" "$(ratio "$kex" "$peer")"
        rm -f "$work/b.pdf"
      fi

      kex=$(peak "$bin/kexsnap" "$report" 1 1 "$work/p.png")
      row "peak MiB kexsnap / 2 x report+60" "$n" "$kex" "$((2 * mib + 60))" "$(ratio "$kex" "$((2 * mib + 60))")"
      kex=$(peak "$bin/kex2pdf" "$report" "$work/k.pdf")
      row "peak MiB kex2pdf / 2 x report+60" "$n" "$kex" "$((2 * mib + 60))" "$(ratio "$kex" "$((2 * mib + 60))")"
    fi
    rm -rf "$report" "$report.parts" "$work/r$n-expanded.kex" "$work/k.pdf" "$work/e.pdf"
  done
done

printf '%-34s %9s %10s %10s %8s\n' "operation / peer" lines "kex cpu s" "peer cpu s" ratio
printf '%s\n' "${rows[@]}"
