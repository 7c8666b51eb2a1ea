#!/usr/bin/env bash
# Configures and builds into a build folder.
# Usage: scripts/build.sh BUILD_DIR [extra cmake arguments...]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir=$1; shift
launcher=()
# A compiler cache, where one is installed, makes rebuilds of a fresh clone quick.
# Paths are taken relative to the checkout, so another clone shares the cache.
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    export CCACHE_BASEDIR="$top" CCACHE_NOHASHDIR=1
fi
cmake -S "$top" -B "$dir" -G Ninja -DBRIMVALE_WERROR=ON "${launcher[@]}" "$@" >/dev/null
cmake --build "$dir"
