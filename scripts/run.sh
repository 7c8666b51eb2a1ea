#!/usr/bin/env bash
# Builds Brimvale and starts it.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh" build
"$top/scripts/build.sh" "$top/build-release" -DCMAKE_BUILD_TYPE=Release \
    -DBRIMVALE_BUILD_TESTS=OFF -DBRIMVALE_BUILD_BENCH=OFF
exec "$top/build-release/src/app/qt/brimvale"
