#!/usr/bin/env bash
# Runs a Windows program under Wine in the build folder's own prefix, made on
# first use (wineboot takes tens of seconds, so once per build folder; a lock
# keeps parallel first uses from racing). Wine's own messages are kept quiet.
# Usage: wine-run.sh PROGRAM.exe [arguments...]
set -euo pipefail
: "${BRIMVALE_WINE_BUILD_DIR:=$(pwd)}"
build=$BRIMVALE_WINE_BUILD_DIR
# CTest runs programs in their own folder; find the build folder above it.
while [[ ! -f $build/CMakeCache.txt && $build != / ]]; do build=$(dirname "$build"); done
[[ -f $build/CMakeCache.txt ]] || { echo "wine-run.sh: no build folder above $(pwd)" >&2; exit 2; }

export WINEPREFIX=$build/wineprefix
export WINEDEBUG=-all
export WINEARCH=win64
# No menu entries, file associations or Mono/Gecko prompts from the prefix.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:+$WINEDLLOVERRIDES;}mscoree,mshtml=;winemenubuilder.exe=d"

if [[ ! -f $WINEPREFIX/.brimvale-ready ]]; then
    exec 9>"$build/wineprefix.lock"
    flock 9
    if [[ ! -f $WINEPREFIX/.brimvale-ready ]]; then
        rm -rf "$WINEPREFIX"
        wineboot --init >/dev/null 2>&1
        wineserver --wait
        touch "$WINEPREFIX/.brimvale-ready"
    fi
    exec 9>&-
fi
exec wine "$@"
