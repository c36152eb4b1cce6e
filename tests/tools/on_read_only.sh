#!/bin/sh
# on_read_only.sh FOLDER PROGRAM [ARGUMENTS...]: runs PROGRAM with FOLDER on
# a read-only file system: in a mount namespace of its own, FOLDER is bound
# over itself and made read-only. Its exit status is this script's.
#   on_read_only.sh --probe FOLDER   exits 0 when such a folder can be made here
# Needs no root: an unprivileged user namespace is enough. Status 125 and a
# word on standard error when none can be made.
set -u
if [ "${1:-}" = "--probe" ]; then
  exec unshare --user --map-root-user --mount sh -c 'mount --bind "$1" "$1" && mount -o remount,bind,ro "$1"' sh "$2"
fi
folder=$1
shift
exec unshare --user --map-root-user --mount sh -s "$folder" "$@" <<'INSIDE'
folder=$1
shift
{ mount --bind "$folder" "$folder" && mount -o remount,bind,ro "$folder"; } || { echo "no read-only folder can be made" >&2; exit 125; }
"$@"
INSIDE
