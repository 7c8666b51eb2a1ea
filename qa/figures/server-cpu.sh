#!/usr/bin/env bash
# What the sound server spends on Brimvale: its CPU use while the program
# streams on each path the server offers (PipeWire natively, the pulse
# protocol, PortAudio), and while a plain `parec | pacat` pipe at a like
# latency does the same job, and on PipeWire a `pw-record | pw-play` pipe of
# native clients at 40 ms, all in one run on a private server; the program's
# own CPU use is on the line after each of its rows. Not a test: it reports.
#
# Usage: qa/figures/server-cpu.sh pulseaudio|pipewire|pipewire-48k BUILD_DIR [SECONDS]
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
server=$1
build=$(cd "$2" && pwd)
seconds=${3:-60}
dir=/tmp/brimvale-cpu-$server-$(id -u)
figures=$build/qa/live/brimvale-live-figures
script=$top/qa/servers/$server.sh
ticks_per_second=$(getconf CLK_TCK)

case $server in
    pulseaudio) names=(pulseaudio) ;;
    pipewire | pipewire-48k) names=(pipewire pipewire-pulse wireplumber) ;;
    *) echo "usage: $0 pulseaudio|pipewire|pipewire-48k BUILD_DIR [SECONDS]" >&2; exit 2 ;;
esac

server_pids() {
    local name
    for name in "${names[@]}"; do cat "$dir/$name.pid"; done
}

# utime + stime of a process, in clock ticks.
ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

# Runs "$@" and prints the CPU use of each server process meanwhile, in % of one core.
measure() {
    local label=$1; shift
    local pids before=() after=() start end i
    mapfile -t pids < <(server_pids)
    for i in "${!pids[@]}"; do before[i]=$(ticks "${pids[i]}"); done
    start=$(date +%s.%N)
    "$@"
    end=$(date +%s.%N)
    for i in "${!pids[@]}"; do after[i]=$(ticks "${pids[i]}"); done
    local line="$label:"
    for i in "${!pids[@]}"; do
        line+=$(awk -v t=$((after[i] - before[i])) -v hz="$ticks_per_second" -v s="$start" -v e="$end" \
            -v name="${names[i]}" 'BEGIN { printf " %s %.2f %%", name, 100 * t / hz / (e - s) }')
    done
    echo "$line"
}

program() {
    BRIMVALE_LIVE_PATH=$1 "$figures" stream "$seconds" | grep -E "CPU use|differ"
}

pipe() {
    local noise=$dir/noise.raw
    head -c $((seconds * 44100)) /dev/urandom >"$noise"
    local format=(--format=s16le --rate=22050 --channels=1 --channel-map=mono --raw)
    parec -d out.monitor "${format[@]}" --latency-msec=200 >/dev/null &
    local recorder=$!
    # The pipe through a fifo, so that each end has a pid of its own to stop.
    rm -f "$dir/pipe"
    mkfifo "$dir/pipe"
    parec -d feed.monitor "${format[@]}" --latency-msec=20 >"$dir/pipe" &
    local taker=$!
    pacat -d out "${format[@]}" --latency-msec=80 <"$dir/pipe" &
    local player=$!
    local started
    started=$(date +%s.%N)
    pacat -d feed "${format[@]}" --latency-msec=100 "$noise"
    pipe_clients "parec, pacat" "$started" "$taker" "$player"
    kill "$taker" "$recorder" 2>/dev/null || true
    wait "$taker" "$player" "$recorder" 2>/dev/null || true
    rm -f "$dir/pipe"
}

# The CPU use of a pipe's two ends over their life so far, in % of one core:
# printed before the server's line of the same pipe.
pipe_clients() {
    local label=$1 started=$2; shift 2
    local total=0 pid
    for pid in "$@"; do total=$((total + $(ticks "$pid"))); done
    awk -v t="$total" -v hz="$ticks_per_second" -v s="$started" -v e="$(date +%s.%N)" \
        -v label="$label" 'BEGIN { printf "the pipe'"'"'s own clients (%s): %.2f %% of one core\n", label, 100 * t / hz / (e - s) }'
}

# Native PipeWire clients at the program's block: one records feed's monitor,
# the other plays into out.
native_pipe() {
    local noise=$dir/noise.raw
    head -c $((seconds * 44100)) /dev/urandom >"$noise"
    local format=(--format=s16le --rate=22050 --channels=1 --channel-map=mono --raw)
    local native=(--rate 22050 --channels 1 --format s16 --latency 40ms)
    parec -d out.monitor "${format[@]}" --latency-msec=200 >/dev/null &
    local recorder=$!
    rm -f "$dir/pipe"
    mkfifo "$dir/pipe"
    pw-record --target feed -P '{ stream.capture.sink = true }' "${native[@]}" - >"$dir/pipe" &
    local taker=$!
    pw-play --target out "${native[@]}" - <"$dir/pipe" &
    local player=$!
    local started
    started=$(date +%s.%N)
    pacat -d feed "${format[@]}" --latency-msec=100 "$noise"
    pipe_clients "pw-record, pw-play" "$started" "$taker" "$player"
    kill "$taker" "$recorder" 2>/dev/null || true
    wait "$taker" "$player" "$recorder" 2>/dev/null || true
    rm -f "$dir/pipe"
}

"$script" start "$dir" >/dev/null 2>&1
trap '"$script" stop "$dir" >/dev/null 2>&1' EXIT
eval "$("$script" env "$dir")"
echo "server CPU over ${seconds} s of streaming on $server, in % of one core:"
if [[ $server == pipewire* ]]; then
    measure "Brimvale, PipeWire natively" program pipewire
    measure "Brimvale, pulse protocol" program pulse
    measure "Brimvale, PortAudio path" program portaudio
    measure "parec | pacat pipe" pipe
    measure "pw-record | pw-play pipe, 40 ms" native_pipe
else
    measure "Brimvale, native path" program pulse
    measure "Brimvale, PortAudio path" program portaudio
    measure "parec | pacat pipe" pipe
fi
