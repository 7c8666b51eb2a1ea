#!/usr/bin/env bash
# How often the Windows program's sound has a gap under Wine: noise is fed
# straight through the WinMM backend for MINUTES on a private sound server,
# the played sound recorded and compared with what was fed, bit for bit; the
# gaps found are reported per ten minutes. Not a test: it reports, once.
#
# Usage: qa/figures/winmm-gaps.sh BUILD_DIR [MINUTES] [CUSHION]
#   BUILD_DIR  the Windows build folder (scripts/build-windows.sh)
#   MINUTES    how long to stream (default 10)
#   CUSHION    silent 40 ms blocks queued to the device ahead of the pump's
#              (default: the program's own)
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:?usage: $0 BUILD_DIR [MINUTES] [CUSHION]}" && pwd)
minutes=${2:-10}
cushion=${3:-}
dir=/tmp/brimvale-gaps-$(id -u)

"$top/qa/servers/pulseaudio.sh" start "$dir"
trap '"$top/qa/servers/pulseaudio.sh" stop "$dir"' EXIT
eval "$("$top/qa/servers/pulseaudio.sh" env "$dir")"
export BRIMVALE_WINE_BUILD_DIR=$build
"$top/tests/windows/winmm_live_test.sh" "$top/cmake/wine-run.sh" \
    "$build/qa/winmm/winmm_live_probe.exe" count "$((minutes * 60))" $cushion
