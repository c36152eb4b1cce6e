#!/usr/bin/env bash
# install_check.sh BUILD_DIR SAMPLE_REPORT CXX HOST_FLAGS
set -euo pipefail
build=$1 sample=$2 cxx=$3 hostflags=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

prefix=/usr/local
DESTDIR=$work/root cmake --install "$build" --prefix "$prefix" >/dev/null
root=$work/root$prefix

# Programs in bin/ are links into the program folder, which holds what they read.
for program in kex kexprint kex2pdf kexlng; do
  [ -L "$root/bin/$program" ] || fail "bin/$program is not a link"
  [ "$(readlink -f "$root/bin/$program")" = "$(readlink -f "$root/lib/kex/$program")" ] || fail "bin/$program points elsewhere"
  [ -x "$root/lib/kex/$program" ] || fail "lib/kex/$program missing"
done
for file in KEX.LNG kex.html bxls.dat libkexreport.so hand.cur tildenat01.bmp icons/kex-48.png; do
  [ -f "$root/lib/kex/$file" ] || fail "lib/kex/$file missing"
done
[ -f "$root/include/kex/Kex.h" ] || fail "include/kex/Kex.h missing"
[ -L "$root/lib/libkexreport.so" ] || fail "lib/libkexreport.so missing"
for size in 16 32 48 256; do
  [ -f "$root/share/icons/hicolor/${size}x$size/apps/kex.png" ] || fail "icon $size missing"
done

# The installed programs run from anywhere, by their links, with an empty home.
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
export XDG_RUNTIME_DIR=$work/run PROGRAMDATA=$work/data
# fontconfig keeps its caches to the end of a process
export ASAN_OPTIONS=detect_leaks=0
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
cd "$work"
timeout 600 "$root/bin/kex" --version | grep -q kex || fail "kex --version"
# The installed language tool enciphers the sources into the file installed.
lang=$(dirname "$sample")/../lang
"$root/bin/kexlng" $(find "$lang" -maxdepth 1 -name '*.txt' | LC_ALL=C sort) "$work/KEX.LNG" || fail "installed kexlng failed"
cmp -s "$work/KEX.LNG" "$root/lib/kex/KEX.LNG" || fail "installed kexlng writes another language file"
timeout 600 "$root/bin/kex2pdf" "$sample, $work/sales.pdf, -V" || fail "installed kex2pdf failed"
pdftotext "$work/sales.pdf" - | grep -q . || fail "the PDF has no text"
want=$(sed -n 's/.*}\([A-Za-z][A-Za-z]*\).*/\1/p' "$sample" | head -1)
[ -z "$want" ] || pdftotext "$work/sales.pdf" - | grep -q "$want" || fail "the PDF lacks \"$want\""

# A host compiled against the installed header and library, which it finds
# through the link in lib/; the library still finds its language file.
cat > "$work/host.cpp" <<'HOST'
#include <kex/Kex.h>
#include <cstdio>
int main(int, char** argv) {
  kex::Kex control;
  control.KexFileName = argv[1];
  control.PrintToPdf = argv[2];
  int16_t prompt = 0, refresh = 0, noPrint = 0;
  control.PrintReport(prompt, refresh, noPrint);
  std::printf("%s|%s\n", control.Response.Text().c_str(), control.LastError().c_str());
}
HOST
# shellcheck disable=SC2086
"$cxx" -std=c++20 $hostflags -I"$root/include" "$work/host.cpp" -L"$root/lib" -lkexreport \
  -Wl,-rpath,"$root/lib" -o "$work/host" || fail "a host does not build against the installed library"
answer=$(timeout 600 "$work/host" "$sample" "$work/host.pdf")
[ "${answer%%|*}" = 0 ] || fail "host print answered $answer"
[ -s "$work/host.pdf" ] || fail "host print wrote no PDF"

# The desktop: a valid entry, the report types, kex as their default program.
share=$root/share
desktop-file-validate "$share/applications/kex.desktop" || fail "desktop entry invalid"
update-mime-database "$share/mime" >/dev/null 2>&1
update-desktop-database "$share/applications"
export XDG_DATA_DIRS=$share XDG_CONFIG_DIRS=$work/none
unset XDG_CURRENT_DESKTOP
cp "$sample" "$work/plain.kex"
printf '22\003\004\024rest of a pack' > "$work/packed-report"
for file in plain.kex packed-report; do
  type=$(xdg-mime query filetype "$work/$file")
  [ "$type" = application/x-kex-report ] || fail "$file is $type"
done
default=$(xdg-mime query default application/x-kex-report)
[ "$default" = kex.desktop ] || fail "default program is '$default'"
default=$(xdg-mime query default x-scheme-handler/viewkexreport)
[ "$default" = kex.desktop ] || fail "viewkexreport: opens with '$default'"
echo "install layout ok"
