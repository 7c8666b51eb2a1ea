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
# Every test runs once, except those on a real sound server or under Wine
# (labelled sound-server and wine): those share two cores with real servers,
# whose stalls of 100 ms and more no test can rule out, and PipeWire's pulse
# server now and then hands the first capture over late in bursts, so one that
# fails is run up to twice more before it counts. Every failed try is printed
# in full all the same. Both runs go to the end before the result is told.
run_tests() {
    local status=0
    ctest --output-on-failure --timeout 900 -LE 'sound-server|wine' || status=1
    ctest --output-on-failure --timeout 900 -L 'sound-server|wine' --repeat until-pass:3 || status=1
    return $status
}
(cd "$dir" && run_tests)

# The Windows program: cross-built, packaged, and tested under Wine.
if [[ -z $sanitize ]]; then
    "$top/scripts/build-windows.sh" "$top/build-windows"
    (cd "$top/build-windows" && run_tests)
fi
