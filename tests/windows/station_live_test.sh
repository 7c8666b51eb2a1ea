#!/usr/bin/env bash
# brimvale-station.exe under Wine on the tests' private sound server: it
# records for a few seconds in 1-minute WAV files, Ctrl+C (SIGINT, which Wine
# hands the console program as Ctrl+C) ends it with status 0, and the folder
# then holds a Broadcast Wave file whose sizes agree with its length, with
# its bext chunk and its spectrogram, and the day's log saying it was closed.
#
# Usage: station_live_test.sh RUNNER STATION.exe
set -uo pipefail
runner=$1 station=$2
scratch=$(mktemp -d /tmp/brimvale-station-win-XXXXXX)
program=
cleanup() {
    [[ -n $program ]] && kill -KILL "$program" 2>/dev/null
    rm -rf "$scratch"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; echo "--- stderr:"; tr -d '\r' <"$scratch/stderr.txt"; exit 1; }
u32() { od -An -tu4 -j"$2" -N4 "$1" | tr -d ' '; }

mkdir "$scratch/night"
"$runner" "$station" --folder "Z:$scratch/night" --minutes 1 --format wav \
    </dev/null >"$scratch/stdout.txt" 2>"$scratch/stderr.txt" &
program=$!
# Wine's start-up takes a few seconds on a busy machine: wait for the file.
for _ in $(seq 60); do
    grep -q "file-opened" "$scratch/stderr.txt" 2>/dev/null && break
    sleep 0.5
done
grep -q "file-opened" "$scratch/stderr.txt" || fail "no file was opened"
sleep 4
# Ctrl+C to the program itself: the runner, started in the background here,
# ignores INT as every background job of a script does.
pkill -INT -P "$program"
wait "$program"
status=$?
program=
[[ $status -eq 0 ]] || fail "ended with status $status"
grep -q "station-stopped: stopped by Ctrl+C" "$scratch/stderr.txt" || fail "no clean stop"

wavs=("$scratch"/night/*Z.wav)
[[ ${#wavs[@]} -ge 1 && -f ${wavs[0]} ]] || fail "no recording"
for wav in "${wavs[@]}"; do
    size=$(stat -c %s "$wav")
    name=$(basename "$wav")
    [[ $(head -c 16 "$wav" | tail -c 4) == bext ]] || fail "$name has no bext chunk first"
    [[ $(u32 "$wav" 4) -eq $((size - 8)) ]] || fail "$name: the RIFF size disagrees with the file"
    data=$(u32 "$wav" 650)
    [[ $data -eq $((size - 654)) ]] || fail "$name: the data size disagrees with the file"
    [[ $data -ge $((2 * 22050 * 3)) ]] || fail "$name holds less than 3 s ($data bytes)"
    [[ -f ${wav%.wav}.png ]] || fail "$name has no spectrogram"
    grep -q "file-closed,\"${name}" "$scratch"/night/brimvale-*.csv || fail "$name not logged closed"
    echo "$name: $((data / 2)) samples, header agreeing, bext, spectrogram, logged"
done
echo "PASS"
