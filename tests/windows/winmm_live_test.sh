#!/usr/bin/env bash
# The Windows program's audio side (qa/winmm's winmm_live_probe.exe under Wine)
# against the private PulseAudio of the live tests: the server's own clients feed
# "feed" and record out.monitor while the program captures and plays through
# Wine's waveform audio.
#
# Usage: winmm_live_test.sh RUNNER PROBE.exe straight SECONDS [CUSHION]
#        winmm_live_test.sh RUNNER PROBE.exe count SECONDS [CUSHION]
#        winmm_live_test.sh RUNNER PROBE.exe hum60 SECONDS [CUSHION]
#        winmm_live_test.sh RUNNER PROBE.exe no-server
# RUNNER is the Wine runner (cmake/wine-run.sh). The client environment
# (PULSE_SERVER...) comes from CTest's fixture, or from qa/figures/winmm-gaps.sh.
#
# straight: SECONDS of noise fed once; what comes out must be the same bit for
#   bit with no gap. The machine can stall for ~100 ms now and then, and the
#   feeder and recorder are affected as much as the program, so as on Linux a
#   failed run is tried once more before it counts; both runs are reported.
# count: straight once, for figures: the gaps are reported, never judged.
# hum60: a 60 Hz hum fed; it must come out at least 35 dB down after a second.
# no-server: the program's start must say "Can't open wave out device!".
set -uo pipefail
runner=$1 probe=$2 mode=$3 seconds=${4:-0} cushion=${5:-}
[[ -n $cushion ]] || cushion=$(grep -o 'kDefaultCushionBlocks = [0-9]*' \
    "$(dirname "$0")/../../src/audio/winmm/winmm_backend.h" | grep -o '[0-9]*$')

scratch=$(mktemp -d /tmp/brimvale-winmm-XXXXXX)
recorder=
program=
cleanup() {
    [[ -n $recorder ]] && kill "$recorder" 2>/dev/null
    [[ -n $program ]] && kill "$program" 2>/dev/null
    rm -rf "$scratch"
}
trap cleanup EXIT
win() { echo "Z:$1"; }  # Wine's drive Z: is the Linux root

if [[ $mode == no-server ]]; then
    # The program's words alone: none of Wine's lines.
    BRIMVALE_WINEDEBUG=-all "$runner" "$probe" start-only >"$scratch/start.txt" 2>&1 </dev/null
    text=$(tr -d '\r' <"$scratch/start.txt")
    echo "start: $text"
    [[ $text == "Can't open wave out device!" ]]
    exit
fi

# pacat/parec's stream format. Started directly, never through a function, so
# that $! is the client itself and a kill ends it (a recorder left running
# would go on loading the server through every later run).
format=(--format=s16le --rate=22050 --channels=1 --channel-map=mono --raw)

one_run() {
    rm -f "$scratch"/{ready,stop,recorded.raw,VLF001.WAV}
    parec --device=out.monitor "${format[@]}" --latency-msec=200 >"$scratch/recorded.raw" &
    recorder=$!
    for _ in $(seq 500); do [[ -s $scratch/recorded.raw ]] && break; sleep 0.01; done
    [[ -s $scratch/recorded.raw ]] || { echo "parec recorded nothing"; return 2; }

    # Wine's sound driver says when the server ran out of its sound: a gap
    # then comes from the driver's own feeding, however far ahead the program is.
    BRIMVALE_WINEDEBUG=-all,warn+pulse \
        "$runner" "$probe" run "$mode" "$cushion" "$(win "$scratch/ready")" "$(win "$scratch/stop")" "$(win "$scratch")" \
        >"$scratch/run.txt" 2>&1 &
    program=$!
    for _ in $(seq 3000); do [[ -e $scratch/ready ]] && break; kill -0 $program 2>/dev/null || break; sleep 0.01; done
    [[ -e $scratch/ready ]] || { echo "the program did not start streaming:"; tr -d '\r' <"$scratch/run.txt"; return 2; }

    local began=$SECONDS
    if [[ $mode != hum60 ]]; then
        pacat --device=feed "${format[@]}" --playback <"$scratch/fed.raw" || { echo "pacat failed"; return 2; }
        sleep 1
    else
        pacat --device=feed "${format[@]}" --playback <"$scratch/fed.raw" &
        local feeder=$!
        sleep 2.5
        kill $feeder 2>/dev/null
    fi
    touch "$scratch/stop"
    wait $program
    program=
    local ran=$((SECONDS - began))
    kill $recorder
    wait $recorder 2>/dev/null
    recorder=
    tr -d '\r' <"$scratch/run.txt" | grep -v ':warn:pulse:'
    echo "Wine's sound driver ran dry $(grep -c 'pulse_underflow_callback' "$scratch/run.txt") times"
    # What the program heard (its history) tells a gap in the capture from
    # one in the playback. The history holds the newest 300 s, so a longer run
    # is compared from where that begins, with a few seconds to spare.
    if [[ $mode != hum60 ]]; then
        local skip=$((seconds > 290 ? seconds - 290 : 0))
        if ((skip > 0)); then echo -n "heard by the program, after ${skip} s: "
        else echo -n "heard by the program: "; fi
        "$runner" "$probe" check-straight "$(win "$scratch/fed.raw")" "$(win "$scratch/VLF001.WAV")" \
            "$((ran - skip))" "$skip"
        echo -n "played: "
    fi
    if [[ $mode == count ]]; then
        "$runner" "$probe" check-straight "$(win "$scratch/fed.raw")" "$(win "$scratch/recorded.raw")" "$ran"
        [[ $? -le 1 ]]  # a gap is a figure here, not a failure
    elif [[ $mode == straight ]]; then
        "$runner" "$probe" check-straight "$(win "$scratch/fed.raw")" "$(win "$scratch/recorded.raw")" "$ran"
    else
        "$runner" "$probe" check-hum "$(win "$scratch/fed.raw")" "$(win "$scratch/recorded.raw")" 35
    fi
}

case $mode in
    straight | count) "$runner" "$probe" make-noise "$(win "$scratch/fed.raw")" "$seconds" </dev/null >/dev/null || exit 2 ;;
    hum60) "$runner" "$probe" make-hum "$(win "$scratch/fed.raw")" 4 60 </dev/null >/dev/null || exit 2 ;;
    *) echo "unknown mode $mode"; exit 2 ;;
esac

attempts=2
[[ $mode == count ]] && attempts=1
for attempt in $(seq $attempts); do
    # Into a file, not a pipe: Wine's server outlives the run and would hold a pipe open.
    one_run >"$scratch/attempt.txt" 2>&1 </dev/null
    status=$?
    out=$(tr -d '\r' <"$scratch/attempt.txt")
    echo "attempt $attempt: $out"
    [[ $status -eq 0 ]] && exit 0
done
exit 1
