#!/usr/bin/env bash
# A private, headless PulseAudio for the live tests and the QA programs; the
# verbs, sinks, layouts and files are those of qa/servers/common.sh.
#
# Usage: qa/servers/pulseaudio.sh start|start-probe|stop|env [DIR]
# DIR defaults to $BRIMVALE_AUDIO_DIR, else /tmp/brimvale-audio-$UID.
#
# In CTest the fixtures of cmake/SoundServerFixtures.cmake start and stop it.
set -euo pipefail
top=$(dirname "$0")
dir=${2:-${BRIMVALE_AUDIO_DIR:-/tmp/brimvale-audio-$(id -u)}}
server_name=PulseAudio
processes=(pulseaudio)
# norewinds: without it the first milliseconds of a stream never reach the monitor.
null_sink_options=norewinds=1
# With shared memory the server aborts while forwarding a client's stream to a
# monitor recorder; plain socket transport is fast enough at this rate.
client_conf=("autospawn = no" "enable-shm = no" "enable-memfd = no")

client_env() {
    # No PipeWire socket here: a program choosing its path by itself finds
    # this server, whatever daemon the session runs.
    echo "PIPEWIRE_RUNTIME_DIR=$dir"
    echo "PULSE_SERVER=unix:$dir/native"
    echo "PULSE_COOKIE=$dir/cookie"
    echo "PULSE_CLIENTCONFIG=$dir/client.conf"
    echo "ALSA_CONFIG_PATH=/usr/share/alsa/alsa.conf:$dir/asound.conf"
}

server_env() {
    echo "HOME=$dir"
    echo "XDG_RUNTIME_DIR=$dir"
    echo "PULSE_RUNTIME_PATH=$dir"
    echo "PULSE_STATE_PATH=$dir"
    echo "PULSE_CONFIG=$dir/daemon.conf"
}

write_config() {
    cat >"$dir/daemon.conf" <<CONF
default-sample-format = s16le
default-sample-rate = 22050
alternate-sample-rate = 22050
default-sample-channels = 1
avoid-resampling = yes
flat-volumes = no
exit-idle-time = -1
realtime-scheduling = yes
enable-shm = no
enable-memfd = no
CONF
    cat >"$dir/server.pa" <<CONF
load-module module-native-protocol-unix socket=$dir/native auth-anonymous=1
CONF
}

launch_server() {
    launch pulseaudio pulseaudio -n --daemonize=no --use-pid-file=no --exit-idle-time=-1 \
        --log-target=stderr -F "$dir/server.pa"
    wait_for "the server" answers
}

raise_priority() {
    # All threads real-time: the main thread carries client data, and without
    # this a client connecting under load makes the others' output drop out.
    chrt -a -r -p 5 "$(pid_of pulseaudio)" >/dev/null 2>&1 ||
        echo "PulseAudio runs without real-time priority" >&2
}

source "$top/common.sh"
serve
