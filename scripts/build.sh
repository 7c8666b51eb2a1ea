#!/usr/bin/env bash
# Configures and builds into a build folder.
# Usage: scripts/build.sh BUILD_DIR [extra cmake arguments...]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir=$1; shift
launcher=()
# A compiler cache, where one is installed, makes rebuilds of a fresh clone quick.
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S "$top" -B "$dir" -G Ninja -DBRIMVALE_WERROR=ON "${launcher[@]}" "$@" >/dev/null
cmake --build "$dir"
