#!/usr/bin/env bash
# A private, headless audio server for the live tests and the live tools.
#
# Usage: scripts/audio-server.sh start|start-probe|stop|env [DIR]
#   start  starts a private PulseAudio whose every file lives in DIR and waits
#          until it answers; harmless when it already runs there.
#   start-probe  the same with the probe layout below, for measuring delay.
#   stop   stops the server started in DIR, by its own pid; harmless when none runs.
#   env    prints the client environment, one `export NAME=VALUE` a line.
# DIR defaults to $BRIMVALE_AUDIO_DIR, else /tmp/brimvale-audio-$UID. Keep it
# short: the server's socket path must fit in 107 bytes.
#
# The server has two null sinks in the stream format (22050 Hz, mono, s16le):
#   out   the default sink: what a program plays; record it from out.monitor
#   feed  play a test signal into it; feed.monitor is the default source, so a
#         program captures what is fed here
# Both sinks run in real time, so samples pass unchanged and on time.
#
# The probe layout keeps those names but makes "feed" and "out" the left and
# right channels of one stereo null sink, "probe": recording probe.monitor
# gives what the program captured and what it played side by side on the
# server's own clock, so the delay between them is read off the recording.
#
# A client finds the server through the environment that `env` prints:
#   eval "$(scripts/audio-server.sh env DIR)"; pacat/parec/the program...
# ALSA's default device then reaches the server, and PortAudio's with it.
#
# In CTest (tests/live/CMakeLists.txt) the fixture "audio_server" starts and
# stops the server of the build folder; a test that needs it calls
#   brimvale_use_audio_server(TEST_NAME...)
# which adds FIXTURES_REQUIRED audio_server, a RESOURCE_LOCK on it, and this
# client environment.
set -euo pipefail

command=${1:-}
layout=plain
[[ $command == start-probe ]] && layout=probe
dir=${2:-${BRIMVALE_AUDIO_DIR:-/tmp/brimvale-audio-$(id -u)}}
sink_format="format=s16le rate=22050 channels=1 channel_map=mono"
ready_timeout_s=10
stop_timeout_s=5

client_env() {
    # NAME=VALUE lines, the one place that says where a client looks.
    echo "PULSE_SERVER=unix:$dir/native"
    echo "PULSE_COOKIE=$dir/cookie"
    echo "PULSE_CLIENTCONFIG=$dir/client.conf"
    echo "ALSA_CONFIG_PATH=/usr/share/alsa/alsa.conf:$dir/asound.conf"
}

server_pid() {
    local pid
    [[ -r $dir/pid ]] || return 1
    pid=$(tr -dc 0-9 <"$dir/pid")
    [[ -n $pid ]] && kill -0 "$pid" 2>/dev/null || return 1
    echo "$pid"
}

answers() {
    env $(client_env) pactl info >/dev/null 2>&1
}

write_config() {
    mkdir -p "$dir"
    chmod 700 "$dir"
    cat >"$dir/daemon.conf" <<EOF
default-sample-format = s16le
default-sample-rate = 22050
alternate-sample-rate = 22050
default-sample-channels = 1
avoid-resampling = yes
flat-volumes = no
exit-idle-time = -1
realtime-scheduling = yes
; With shared memory the server aborts while forwarding a client's stream to a
; monitor recorder; plain socket transport is fast enough at this rate.
enable-shm = no
enable-memfd = no
EOF
    # norewinds: without it the first milliseconds of a stream never reach the monitor.
    if [[ $layout == probe ]]; then
        local channel="$sink_format remix=no master=probe"
        cat >"$dir/server.pa" <<EOF
load-module module-native-protocol-unix socket=$dir/native auth-anonymous=1
load-module module-null-sink sink_name=probe format=s16le rate=22050 channels=2 channel_map=front-left,front-right norewinds=1
load-module module-remap-sink sink_name=feed $channel master_channel_map=front-left
load-module module-remap-sink sink_name=out $channel master_channel_map=front-right
set-default-sink out
set-default-source feed.monitor
EOF
    else
        cat >"$dir/server.pa" <<EOF
load-module module-native-protocol-unix socket=$dir/native auth-anonymous=1
load-module module-null-sink sink_name=out $sink_format norewinds=1
load-module module-null-sink sink_name=feed $sink_format norewinds=1
set-default-sink out
set-default-source feed.monitor
EOF
    fi
    echo "$layout" >"$dir/layout"
    cat >"$dir/client.conf" <<EOF
autospawn = no
enable-shm = no
enable-memfd = no
EOF
    cat >"$dir/asound.conf" <<EOF
pcm.!default { type pulse }
ctl.!default { type pulse }
EOF
}

start() {
    if server_pid >/dev/null && answers; then
        local running
        running=$(cat "$dir/layout" 2>/dev/null) || running=plain
        if [[ $running != "$layout" ]]; then
            echo "an audio server with another layout runs in $dir; stop it first" >&2
            return 1
        fi
        echo "audio server already running in $dir" >&2
        return 0
    fi
    write_config
    rm -f "$dir/native" "$dir/pid"
    env -u DISPLAY -u DBUS_SESSION_BUS_ADDRESS \
        HOME="$dir" XDG_RUNTIME_DIR="$dir" PULSE_RUNTIME_PATH="$dir" \
        PULSE_STATE_PATH="$dir" PULSE_CONFIG="$dir/daemon.conf" \
        pulseaudio -n --daemonize=yes --use-pid-file=yes --exit-idle-time=-1 \
        --log-target="file:$dir/server.log" -F "$dir/server.pa" \
        </dev/null >>"$dir/server.log" 2>&1 || {
        echo "audio server failed to start; see $dir/server.log" >&2
        return 1
    }
    local waited=0 pid
    until answers; do
        if (( waited >= ready_timeout_s * 10 )); then
            echo "audio server does not answer; see $dir/server.log" >&2
            stop
            return 1
        fi
        sleep 0.1
        waited=$((waited + 1))
    done
    pid=$(server_pid) || { echo "audio server left no pid in $dir" >&2; return 1; }
    # All threads real-time: the main thread carries client data, and without
    # this a client connecting under load makes the others' output drop out.
    chrt -a -r -p 5 "$pid" >/dev/null 2>&1 ||
        echo "audio server runs without real-time priority" >&2
    echo "audio server $pid running in $dir" >&2
}

stop() {
    local pid waited=0
    pid=$(server_pid) || { rm -f "$dir/pid"; return 0; }
    kill -TERM "$pid" 2>/dev/null || true
    while kill -0 "$pid" 2>/dev/null; do
        if (( waited >= stop_timeout_s * 10 )); then
            kill -KILL "$pid" 2>/dev/null || true
            break
        fi
        sleep 0.1
        waited=$((waited + 1))
    done
    rm -f "$dir/pid" "$dir/native"
    echo "audio server $pid stopped" >&2
}

case $command in
    start | start-probe) start ;;
    stop) stop ;;
    env) client_env | sed 's/^/export /' ;;
    *) echo "usage: $0 start|start-probe|stop|env [DIR]" >&2; exit 2 ;;
esac
