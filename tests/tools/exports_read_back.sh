#!/usr/bin/env bash
# exports_read_back.sh PROGRAM_DIR REPORT...: exports every report with
# kexexport into each kind and reads each export back with an independent
# reader; every word the printed page shows must be in every export. Also
# checks that kexexport fails, saying why, when it has nothing to write.
set -euo pipefail
bin=$1
shift
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export PROGRAMDATA="$work/data" TEMP="$work/temp" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$PROGRAMDATA" "$TEMP"
mkdir -m 0700 "$XDG_RUNTIME_DIR"

fail() {
  echo "exports_read_back: $*" >&2
  exit 1
}

for report in "$@"; do
  name=$(basename "$report")
  out="$work/$name"
  mkdir -p "$out"
  "$bin/kexexport" "$report" "$out/page.pdf" || fail "$name: no PDF"
  pdftotext -layout "$out/page.pdf" "$out/page.txt"
  for kind in csv txt xls xlsx; do
    "$bin/kexexport" "$report" "$out/export.$kind" || fail "$name: no .$kind export"
  done
  /usr/bin/python3 "$here/read_back.py" "$out/page.txt" "$out"/export.* || fail "$name: words lost"
done

# .txt is the window's plain-text export, fields cut at ";" where a block
# opens, not delimited text.
printf '[HEADER]\r\n[DATA]\r\n{1}Name{3000}Amount{\\N}\r\n' > "$work/two.kex"
"$bin/kexexport" "$work/two.kex" "$work/two.txt" || fail "two.kex: no .txt export"
grep -qx $';Name;Amount;\r' "$work/two.txt" || fail "two.txt is not the plain-text export: $(od -c "$work/two.txt")"
if grep -q '"' "$work/two.txt"; then fail "two.txt holds delimited text: $(cat "$work/two.txt")"; fi

# Nothing to write: a report that does not load, a kind no extension names
# (.htm and .doc are no kinds the window's export writes).
if "$bin/kexexport" "$work/missing.kex" "$work/x.csv" 2>"$work/err"; then fail "a missing report exported"; fi
grep -q "missing.kex was not loaded" "$work/err" || fail "no message for a missing report: $(cat "$work/err")"
[ ! -e "$work/x.csv" ] || fail "a missing report left a file"
for kind in doc htm; do
  if "$bin/kexexport" "$1" "$work/x.$kind" 2>"$work/err"; then fail "a .$kind target exported"; fi
  grep -q "x.$kind: the extension names no export kind" "$work/err" || fail "no message for .$kind: $(cat "$work/err")"
  [ ! -e "$work/x.$kind" ] || fail "a .$kind target was written"
done
printf 'EXPORT_ALLOWED=N\r\n[HEADER]\r\n[DATA]\r\nSecret{\\N}\r\n' > "$work/closed.kex"
if "$bin/kexexport" "$work/closed.kex" "$work/closed.csv" 2>"$work/err"; then fail "a closed report exported"; fi
grep -q "nothing was written" "$work/err" || fail "no message for a closed report: $(cat "$work/err")"
echo "exports_read_back: every word of $# reports read back from csv, txt, xls and xlsx"
