#!/usr/bin/env bash
# Runs the built program on a private headless audio server and a virtual X
# display, and reports: time from process start to the panel shown, resident
# memory while streaming, and CPU use over a minute. With --shot FILE it also
# saves a screenshot of the panel.
# Usage: qa/figures/panel.sh BUILD_DIR [--shot FILE] [--seconds N]
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "$1" && pwd); shift
shot= seconds=60
while [[ $# -gt 0 ]]; do
    case $1 in
        --shot) shot=$(realpath -m "$2"); shift 2 ;;
        --seconds) seconds=$2; shift 2 ;;
        *) echo "unknown argument $1" >&2; exit 2 ;;
    esac
done
program=$build/src/app/qt/brimvale
wait_limit_s=20
work=$(mktemp -d /tmp/brimvale-figures.XXXXXX)
audio_dir=$work/audio

xvfb_pid= program_pid=
cleanup() {
    [[ -n $program_pid ]] && kill "$program_pid" 2>/dev/null || true
    [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null || true
    "$top/qa/servers/pulseaudio.sh" stop "$audio_dir" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

"$top/qa/servers/pulseaudio.sh" start "$audio_dir"
eval "$("$top/qa/servers/pulseaudio.sh" env "$audio_dir")"
# Xvfb picks a free display itself and writes its number once it accepts clients.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for ((i = 0; i < wait_limit_s * 20; i++)); do [[ -s $work/display ]] && break; sleep 0.05; done
[[ -s $work/display ]] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$(tr -dc 0-9 <"$work/display")

shown() { xwininfo -name Brimvale 2>/dev/null | grep -q 'Map State: IsViewable'; }
alive() { kill -0 "$program_pid" 2>/dev/null; }
cpu_ticks() { local s; read -r -a s <"/proc/$1/stat"; echo $((s[13] + s[14])); }

cd "$work"
start_ns=$(date +%s%N)
"$program" >"$work/program.log" 2>&1 &
program_pid=$!
deadline=$(( $(date +%s) + wait_limit_s ))
until shown; do
    if ! alive || (( $(date +%s) > deadline )); then
        echo "the panel did not appear; the program said:" >&2
        cat "$work/program.log" >&2
        exit 1
    fi
    sleep 0.002
done
echo "panel shown after $(( ($(date +%s%N) - start_ns) / 1000000 )) ms"

sleep 2
if [[ -n $shot ]]; then
    import -window "$(xwininfo -name Brimvale | awk '/Window id/ {print $4}')" "$shot"
    echo "screenshot in $shot"
fi
ticks0=$(cpu_ticks "$program_pid"); t0=$(date +%s%N)
sleep "$seconds"
ticks1=$(cpu_ticks "$program_pid"); t1=$(date +%s%N)
echo "resident while streaming: $(awk '/VmRSS/ {print $2, $3}' "/proc/$program_pid/status")"
awk -v t="$((ticks1 - ticks0))" -v hz="$(getconf CLK_TCK)" -v ns="$((t1 - t0))" \
    'BEGIN { printf "CPU over %.1f s: %.2f %% of one core\n", ns / 1e9, 100 * t / hz / (ns / 1e9) }'
