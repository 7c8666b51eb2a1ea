#!/usr/bin/env bash
# Builds Brimvale with its tests and runs them all: the Linux build, then
# (without a sanitizer) the Windows build and its tests under Wine.
# Usage: scripts/test.sh [--sanitize address|thread]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
sanitize=
if [[ ${1:-} == --sanitize ]]; then sanitize=$2; fi

"$top/scripts/install-deps.sh" test
"$top/scripts/check-format.sh"
dir="$top/build-test${sanitize:+-$sanitize}"
extra=()
[[ -n $sanitize ]] && extra+=(-DBRIMVALE_SANITIZE="$sanitize" -DBRIMVALE_BUILD_BENCH=OFF)
"$top/scripts/build.sh" "$dir" "${extra[@]}"
# A test that fails is run up to twice more before it counts: the live tests share
# two cores with real sound servers, whose stalls of 100 ms and more no test can
# rule out, and PipeWire's pulse server now and then hands the first capture over
# late in bursts. Every failed try is printed in full all the same.
(cd "$dir" && ctest --output-on-failure --timeout 900 --repeat until-pass:3)

# The Windows program: cross-built, packaged, and tested under Wine.
if [[ -z $sanitize ]]; then
    "$top/scripts/build-windows.sh" "$top/build-windows"
    (cd "$top/build-windows" && ctest --output-on-failure --timeout 900 --repeat until-pass:3)
fi
