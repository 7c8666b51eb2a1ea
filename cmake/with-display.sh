#!/usr/bin/env bash
# Runs a command on a virtual display of its own: Xvfb picks a display number
# it can listen on itself (-displayfd) and says which once it accepts clients.
# A number guessed from lock files (xvfb-run -a) can belong to a display the
# lock files do not show (another /tmp, an abstract socket of another
# namespace), and the program would then open its windows there.
# Usage: with-display.sh COMMAND [arguments...]
set -uo pipefail
work=$(mktemp -d /tmp/brimvale-display-XXXXXX)
xvfb=
cleanup() {
    [[ -n $xvfb ]] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb=$!
# The number is written once the server listens; it is gone if it failed.
for _ in $(seq 100); do
    [[ -s $work/display ]] && break
    kill -0 "$xvfb" 2>/dev/null || break
    sleep 0.1
done
if [[ ! -s $work/display ]]; then
    echo "with-display.sh: Xvfb did not start:" >&2
    cat "$work/xvfb.log" >&2
    exit 1
fi
export DISPLAY=:$(head -n1 "$work/display")
unset WAYLAND_DISPLAY
echo "with-display.sh: display $DISPLAY" >&2
"$@"
