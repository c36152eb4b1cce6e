#!/bin/sh
# on_full_disk.sh FOLDER ROOM PROGRAM [ARGUMENTS...]: runs PROGRAM as on a
# nearly full disk: in a mount namespace of its own, a small file system
# is mounted over FOLDER, given what FOLDER.before holds and then filled
# until ROOM bytes are left. When PROGRAM has ended, what it left in FOLDER
# is copied to FOLDER.after, and its exit status is this script's.
#   on_full_disk.sh --probe FOLDER   exits 0 when such a disk can be made here
# Needs no root: an unprivileged user namespace is enough. Status 125 and a
# word on standard error when none can be made.
set -u
if [ "${1:-}" = "--probe" ]; then
  exec unshare --user --map-root-user --mount sh -c 'mount -t tmpfs -o size=64k kexdisk "$1"' sh "$2"
fi
folder=$1
room=$2
shift 2
exec unshare --user --map-root-user --mount sh -s "$folder" "$room" "$@" <<'INSIDE'
folder=$1
room=$2
shift 2
before=$(du -sk "$folder.before" | cut -f1)
mount -t tmpfs -o size=$((before + room / 1024 + 64))k kexdisk "$folder" || { echo "no disk can be made" >&2; exit 125; }
cp -a "$folder.before/." "$folder/" || exit 125
free=$(df -B1 --output=avail "$folder" | tail -n 1)
head -c $((free - room)) /dev/zero > "$folder/.filler" 2>/dev/null
"$@"
status=$?
rm -f "$folder/.filler"
mkdir -p "$folder.after" && cp -a "$folder/." "$folder.after/" || exit 125
exit $status
INSIDE
