#!/usr/bin/env bash
# baseline-build.sh COMMIT [FOLDER [JOBS]]: the programs of an earlier commit
# (a release) built optimised beside the tree, for make bench to time this
# tree against: a worktree of COMMIT in FOLDER/src, its build in FOLDER/build,
# with the programs the bench runs (kexsnap, kexfind, kexexport, kex2pdf).
# Built once; a later run finds it and builds nothing.
set -euo pipefail
commit=$1
folder=${2:-build-baseline}
jobs=${3:-$(nproc)}
mkdir -p "$folder"
folder=$(cd "$folder" && pwd)
if [ ! -e "$folder/src/.git" ]; then
  git worktree add --detach "$folder/src" "$commit" >/dev/null
elif [ "$(git -C "$folder/src" rev-parse HEAD)" != "$(git rev-parse "$commit^{commit}")" ]; then
  git -C "$folder/src" checkout --detach "$commit" >/dev/null
fi
# The tools live with the tests there: their targets are made, no test is built.
cmake -S "$folder/src" -B "$folder/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKEX_TESTS=ON -DKEX_BENCH=OFF \
  -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON >/dev/null
cmake --build "$folder/build" -j "$jobs" --target kexsnap kexfind kexexport kex2pdf >/dev/null
echo "$folder/build/bin"
