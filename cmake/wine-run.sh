#!/usr/bin/env bash
# Runs a Windows program under Wine in the build folder's own prefix, made on
# first use (wineboot takes tens of seconds, so once per build folder; a lock
# keeps parallel first uses from racing). Wine's own messages are kept quiet.
# Usage: wine-run.sh PROGRAM.exe [arguments...]
set -euo pipefail
: "${BRIMVALE_WINE_BUILD_DIR:=$(pwd)}"
build=$(cd "$BRIMVALE_WINE_BUILD_DIR" && pwd)
# CTest runs programs in their own folder; find the build folder above it.
while [[ ! -f $build/CMakeCache.txt && $build != / ]]; do build=$(dirname "$build"); done
[[ -f $build/CMakeCache.txt ]] || { echo "wine-run.sh: no build folder above $(pwd)" >&2; exit 2; }

export WINEPREFIX=$build/wineprefix
# Wine's own messages stay quiet unless a caller asks for some by
# BRIMVALE_WINEDEBUG (a WINEDEBUG of the environment is not let through).
export WINEDEBUG=${BRIMVALE_WINEDEBUG:--all}
export WINEARCH=win64
# No menu entries, file associations or Mono/Gecko prompts from the prefix.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:+$WINEDLLOVERRIDES;}mscoree,mshtml=;winemenubuilder.exe=d"

if [[ ! -f $WINEPREFIX/.brimvale-ready ]]; then
    exec 9>"$build/wineprefix.lock"
    flock 9
    if [[ ! -f $WINEPREFIX/.brimvale-ready ]]; then
        rm -rf "$WINEPREFIX"
        wineboot --init >/dev/null 2>&1
        # Sound through PulseAudio only: the tests' private server, or none.
        wine reg add 'HKCU\Software\Wine\Drivers' /v Audio /d pulse /f >/dev/null 2>&1
        wineserver --wait
        touch "$WINEPREFIX/.brimvale-ready"
    fi
    exec 9>&-
fi
# The prefix's server, started here with no inherited output, so that it
# never holds a caller's pipe open after the program has ended (CTest and
# command substitutions wait for those). It ends with its last client: Wine's
# helper processes (services, device manager...) inherit the first program's
# output and live as long as the server, so a lingering server kept CTest
# waiting after every test; and every run gets a session of its own, so a
# window test never meets a desktop made without its display.
wineserver -p0 </dev/null >/dev/null 2>&1 || true
exec wine "$@"
