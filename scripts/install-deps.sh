#!/usr/bin/env bash
# The one list of Debian packages kex needs to build, test and run.
# Idempotent: asks apt only when something is missing.
set -euo pipefail

PACKAGES=(
  # build
  g++ cmake ninja-build pkg-config make
  clang lld  # the sanitizer test build: faster to compile and link
  # Qt 6: widgets, painting, printing (CUPS), PDF
  qt6-base-dev qt6-image-formats-plugins libgl-dev
  # downloads and packs
  libcurl4-openssl-dev libzip-dev zip unzip
  # .xlsx workbooks of the spreadsheet export
  libxlsxwriter-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  zint zbar-tools  # independent barcode checks
  poppler-utils  # pdftotext reads printed PDF pages back
  python3-openpyxl  # reads exported .xlsx workbooks back
  qpdf  # checks the PDF files kex2pdf writes
  # loopback servers used by tests
  python3 python3-pyftpdlib openssl
  # stable fonts for metrics and pictures
  fonts-liberation fonts-dejavu-core fontconfig
  # running the window headless
  xvfb xauth
  # opening documents, addresses and mail with the desktop's programs
  xdg-utils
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
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
