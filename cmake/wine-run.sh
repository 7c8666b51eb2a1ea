#!/usr/bin/env bash
# Runs a Windows program under Wine in the build folder's own prefix, made on
# first use (wineboot takes tens of seconds, so once per build folder; a lock
# keeps parallel first uses from racing). Wine's own error lines are kept out
# of a passing run's output and shown whole when the program fails, so that a
# failure says why.
# Usage: wine-run.sh PROGRAM.exe [arguments...]
set -euo pipefail
: "${BRIMVALE_WINE_BUILD_DIR:=$(pwd)}"
build=$(cd "$BRIMVALE_WINE_BUILD_DIR" && pwd)
# CTest runs programs in their own folder; find the build folder above it.
while [[ ! -f $build/CMakeCache.txt && $build != / ]]; do build=$(dirname "$build"); done
[[ -f $build/CMakeCache.txt ]] || { echo "wine-run.sh: no build folder above $(pwd)" >&2; exit 2; }

export WINEPREFIX=$build/wineprefix
# Wine's error channel only, unless a caller asks for other channels by
# BRIMVALE_WINEDEBUG (a WINEDEBUG of the environment is not let through).
export WINEDEBUG=${BRIMVALE_WINEDEBUG:-fixme-all}
export WINEARCH=win64
# No menu entries, file associations or Mono/Gecko prompts from the prefix.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:+$WINEDLLOVERRIDES;}mscoree,mshtml=;winemenubuilder.exe=d"

if [[ ! -f $WINEPREFIX/.brimvale-ready ]]; then
    exec 9>"$build/wineprefix.lock"
    flock 9
    if [[ ! -f $WINEPREFIX/.brimvale-ready ]]; then
        rm -rf "$WINEPREFIX"
        boot_log=$build/wineprefix-boot.log
        # Sound through PulseAudio only: the tests' private server, or none.
        if ! { wineboot --init && wine reg add 'HKCU\Software\Wine\Drivers' /v Audio /d pulse /f &&
               wineserver --wait; } >"$boot_log" 2>&1; then
            echo "wine-run.sh: making the Wine prefix $WINEPREFIX failed:" >&2
            cat "$boot_log" >&2
            exit 125
        fi
        touch "$WINEPREFIX/.brimvale-ready"
    fi
    exec 9>&-
fi
# Every run has a Wine session of its own: a server, and a desktop made with
# the run's own display or none. A session outlives its last program by a few
# seconds (longer while its services wind down), and a program started then
# joins it: a window test after a console test got a desktop made without a
# display, so its window never appeared, and a program that met a server
# winding down could end at once without a word. So runs of one prefix take
# turns: the server is started here holding the session lock (fd 8), which is
# free only once that server has gone, and the session is ended as soon as
# the program has. The server gets no other output of ours, so that it never
# holds a caller's pipe open (CTest and command substitutions wait for those).
exec 8>"$build/wineprefix.session"
flock 8
# (A server started outside these runs, by hand, is joined as it is.)
wineserver -p0 </dev/null >/dev/null 2>&1 || true
exec 8>&-
end_session() { wineserver -k >/dev/null 2>&1 || true; }

# The program runs as a child, so that the session can be ended after it. A
# caller's INT or TERM (Ctrl+C for a console program, a test giving up) is
# passed on to it as if it had been sent to it directly.
run_program() {
    exec 3<&0
    # Started as a job of its own: without job control a child started in the
    # background would ignore INT, and Ctrl+C could not reach the program.
    set -m
    wine "$@" <&3 &
    child=$!
    set +m
    trap 'kill -INT "$child" 2>/dev/null' INT
    trap 'kill -TERM "$child" 2>/dev/null' TERM HUP
    # A KILL cannot be passed on: should this script get one, a watcher ends
    # the session, so that the program does not hold the next run's turn.
    local runner=$$
    (
        while kill -0 "$runner" 2>/dev/null; do sleep 1; done
        end_session
    ) </dev/null >/dev/null 2>&1 &
    local watcher=$!
    local result=0
    while :; do
        result=0
        wait "$child" || result=$?
        kill -0 "$child" 2>/dev/null || break
    done
    trap - INT TERM HUP
    kill "$watcher" 2>/dev/null || true
    end_session
    return "$result"
}

status=0
# A caller that chose Wine's channels reads them itself, as they come.
if [[ -n ${BRIMVALE_WINEDEBUG:-} ]]; then
    run_program "$@" || status=$?
    exit "$status"
fi
# The program's own standard error comes through the same pipe as Wine's
# lines: it is shown as it comes, without them, and they are kept aside and
# shown when the program fails.
wine_lines='^[0-9a-f]{4}:(err|fixme|warn|trace):|^wine: |^it looks like wine32 is missing|^multiarch needs to be enabled|^execute "dpkg --add-architecture|^apt-get install wine32'
scratch=$(mktemp -d /tmp/brimvale-wine-XXXXXX)
trap 'rm -rf "$scratch"' EXIT
mkfifo "$scratch/stderr"
tee "$scratch/stderr.log" <"$scratch/stderr" | grep --line-buffered -Ev "$wine_lines" >&2 &
filter=$!
run_program "$@" 2>"$scratch/stderr" || status=$?
# The session has ended, so nothing holds the pipe open any more.
wait "$filter" || true
if [[ $status -ne 0 ]]; then
    echo "wine-run.sh: $1 ended with status $status; Wine's own lines:" >&2
    grep -E "$wine_lines" "$scratch/stderr.log" >&2 || echo "(none)" >&2
fi
exit "$status"
