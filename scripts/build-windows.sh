#!/usr/bin/env bash
# Cross-builds the Windows program (brimvale.exe), its tests, its installer
# and its portable zip, installing the Debian packages this needs when missing.
# Usage: scripts/build-windows.sh [BUILD_DIR] [extra cmake arguments...]
#        (BUILD_DIR defaults to build-windows in the source tree)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$top/build-windows}
[[ $# -gt 0 ]] && shift

"$top/scripts/install-deps.sh" windows
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S "$top" -B "$dir" -G Ninja -DBRIMVALE_WERROR=ON -DBRIMVALE_BUILD_BENCH=OFF \
    -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-w64-x86_64.cmake" "${launcher[@]}" "$@" >/dev/null
cmake --build "$dir" -j2
(cd "$dir" && cpack -G "NSIS;ZIP" >/dev/null)
