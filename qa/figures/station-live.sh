#!/usr/bin/env bash
# brimvale-station on a private sound server, for the figures: a run of
# MINUTES minutes with 1-minute files while noise is fed in, the output's
# monitor recorded meanwhile; then the files put end to end are compared with
# the played sound sample for sample. Then a kill -9 at a random moment of a
# second run, and what the file being written still holds. Not a test: it reports.
#
# Usage: qa/figures/station-live.sh pulseaudio|pipewire BUILD_DIR [MINUTES] [flac|wav]
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
server=$1
build=$(cd "$2" && pwd)
minutes=${3:-10}
format=${4:-flac}
dir=/tmp/brimvale-station-$server-$(id -u)
script=$top/qa/servers/$server.sh
station=$build/src/station/brimvale-station
check=$build/qa/recording/brimvale-recording-check
work=$dir/work
case $server in
    pulseaudio | pipewire) ;;
    *) echo "usage: $0 pulseaudio|pipewire BUILD_DIR [MINUTES] [flac|wav]" >&2; exit 2 ;;
esac

pids=()
cleanup() {
    local pid
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    "$script" stop "$dir" >/dev/null 2>&1 || true
}
trap cleanup EXIT
"$script" start "$dir" >/dev/null
eval "$("$script" env "$dir")"
rm -rf "$work"
mkdir -p "$work"

# Noise into the feed sink, for as long as the runs last.
head -c $((44100 * 60 * (minutes + 3))) /dev/urandom >"$work/noise.raw"
pacat --playback --raw --device=feed --format=s16le --rate=22050 --channels=1 "$work/noise.raw" &
pids+=($!)
parec --raw --device=out.monitor --format=s16le --rate=22050 --channels=1 >"$work/played.raw" &
pids+=($!)
sleep 1

echo "== $server: $minutes minutes of 1-minute $format files"
"$station" --folder "$work/night" --minutes 1 --format "$format" 2>"$work/station.log" &
station_pid=$!
sleep $((minutes * 60))
kill -TERM "$station_pid"
wait "$station_pid" || true
sleep 1
kill "${pids[1]}"
wait "${pids[1]}" 2>/dev/null || true
"$check" compare "$work/night" "$work/played.raw" || true
grep -c . "$work/station.log" | sed 's/^/station log lines: /'

echo "== $server: kill -9 at a random moment"
"$station" --folder "$work/killed" --minutes 60 --format "$format" 2>"$work/killed.log" &
station_pid=$!
sleep $((20 + RANDOM % 40)).$((RANDOM % 10))
killed_at=$(date +%s.%N)
kill -KILL "$station_pid"
wait "$station_pid" 2>/dev/null || true
for file in "$work"/killed/*."$format"; do
    "$check" held "$file" "$killed_at"
    if [[ $format == flac ]]; then
        flac -s -t "$file" && echo "flac -t: decodes" || echo "flac -t: fails"
    fi
    ffmpeg -v error -i "$file" -f null - && echo "ffmpeg: decodes" || echo "ffmpeg: fails"
done
