#!/usr/bin/env bash
# The one list of Debian packages kex needs to build, test and run.
# Idempotent: asks apt only when something is missing.
set -euo pipefail

PACKAGES=(
  # build
  g++ cmake ninja-build pkg-config make
  # the sanitizer test build (faster to compile and link) and make fuzz:
  # clang with libFuzzer and its sanitizers
  clang libclang-rt-dev lld
  # Qt 6: widgets, painting, printing (CUPS), PDF
  qt6-base-dev qt6-image-formats-plugins libgl-dev
  # downloads and packs
  libcurl4-openssl-dev libzip-dev zip unzip
  # .xlsx workbooks of the spreadsheet export
  libxlsxwriter-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev  # kexsnap packs its PNG pictures itself
  zint zbar-tools  # independent barcode checks
  poppler-utils  # pdftotext and pdftoppm read printed PDF pages back
  python3-openpyxl  # reads exported .xlsx workbooks back
  qpdf  # checks the PDF files kex2pdf writes
  enscript ghostscript less time bsdutils  # peers timed by make bench
  # loopback servers used by tests
  python3 python3-pyftpdlib openssl
  # stable fonts for metrics and pictures
  fonts-liberation fonts-dejavu-core fontconfig
  # regional date forms and number reading checked in other locales
  locales-all
  # running the window headless, and finding its boxes there
  xvfb xauth xdotool
  # opening documents, addresses and mail with the desktop's programs
  xdg-utils
  # installing as a desktop program: entry, file types, their checks
  desktop-file-utils shared-mime-info libfile-mimeinfo-perl
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  # Never wait on a password prompt nobody sees: say what is needed and stop.
  if ! command -v sudo >/dev/null 2>&1; then
    echo "install-deps: these Debian packages are missing and installing them needs root;" >&2
    echo "  run as root: apt-get install ${missing[*]}" >&2
    exit 1
  fi
  if ! sudo -n true 2>/dev/null; then
    if [ -t 0 ]; then
      echo "install-deps: sudo will ask for your password to install them." >&2
    else
      echo "install-deps: these Debian packages are missing and sudo needs a password here;" >&2
      echo "  run once: sudo bash scripts/install-deps.sh" >&2
      exit 1
    fi
  fi
  SUDO="sudo"
fi
export DEBIAN_FRONTEND=noninteractive

# Another apt or dpkg may hold its lock (an unattended upgrade, a second
# make on the machine): apt is told to wait for it, and a lock it does not
# wait for (the package lists') is waited for here, up to the same time.
LOCK_WAIT=${KEX_APT_LOCK_WAIT:-600}
apt_get() {
  local started=$SECONDS err rc told=""
  err=$(mktemp)
  while :; do
    rc=0
    $SUDO apt-get -o DPkg::Lock::Timeout="$LOCK_WAIT" "$@" 2>"$err" || rc=$?
    if [ $rc -ne 0 ] && grep -qE 'Could not get lock|Unable to lock|Unable to acquire the dpkg' "$err" &&
       [ $((SECONDS - started)) -lt "$LOCK_WAIT" ]; then
      [ -n "$told" ] || echo "install-deps: another apt or dpkg holds its lock; waiting up to ${LOCK_WAIT}s for it" >&2
      told=1
      sleep 5
      continue
    fi
    cat "$err" >&2
    rm -f "$err"
    return $rc
  done
}
apt_get update -qq
apt_get install -y -qq --no-install-recommends "${missing[@]}"
