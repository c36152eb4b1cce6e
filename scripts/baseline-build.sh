#!/usr/bin/env bash
# baseline-build.sh COMMIT [FOLDER [JOBS]]: the programs of an earlier commit
# (a release) built optimised beside the tree, for make bench to time page 1
# and kex2pdf against: a worktree of COMMIT in FOLDER/src, its build in FOLDER/build.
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
cmake -S "$folder/src" -B "$folder/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKEX_TESTS=OFF -DKEX_BENCH=ON >/dev/null
cmake --build "$folder/build" -j "$jobs" --target kexsnap kex2pdf >/dev/null
echo "$folder/build/bin"
