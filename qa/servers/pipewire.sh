#!/usr/bin/env bash
# A private, headless PipeWire with its pulse server (a session bus, pipewire,
# wireplumber and pipewire-pulse): what a current desktop runs. The verbs,
# sinks, layouts and files are those of qa/servers/common.sh.
#
# Usage: qa/servers/pipewire.sh start|start-probe|stop|env [DIR]
# DIR defaults to $BRIMVALE_PIPEWIRE_DIR, else /tmp/brimvale-pipewire-$UID.
#
# The graph clock is fixed at 22050 Hz, so nothing is resampled and samples
# pass unchanged; BRIMVALE_PIPEWIRE_GRAPH_RATE=48000 (qa/servers/pipewire-48k.sh)
# runs it at 48 kHz instead, as desktops do, and every stream is resampled.
#
# Native PipeWire clients find it through PIPEWIRE_RUNTIME_DIR, pulse clients
# through PULSE_SERVER.
#
# PipeWire runs its whole graph at the smallest period any client asks for,
# and a real-time stall longer than one period drops that period. On a virtual
# machine such stalls of 5-13 ms come several times a minute, so the period
# is held at 512 samples (23 ms) at the least.
#
# No sound card is touched: the device monitors are off, so this runs beside
# a desktop's own sound server.
set -euo pipefail
top=$(dirname "$0")
dir=${2:-${BRIMVALE_PIPEWIRE_DIR:-/tmp/brimvale-pipewire-$(id -u)}}
server_name=PipeWire
processes=(pipewire-pulse wireplumber pipewire dbus)
null_sink_options=
client_conf=("autospawn = no")
min_quantum=512
graph_rate=${BRIMVALE_PIPEWIRE_GRAPH_RATE:-22050}

client_env() {
    echo "PIPEWIRE_RUNTIME_DIR=$dir/run"
    echo "PULSE_SERVER=unix:$dir/native"
    echo "PULSE_CLIENTCONFIG=$dir/client.conf"
    echo "ALSA_CONFIG_PATH=/usr/share/alsa/alsa.conf:$dir/asound.conf"
}

server_env() {
    echo "XDG_RUNTIME_DIR=$dir/run"
    echo "XDG_CONFIG_HOME=$dir/config"
    echo "XDG_STATE_HOME=$dir/state"
    echo "XDG_DATA_HOME=$dir/data"
    echo "HOME=$dir"
    echo "DBUS_SESSION_BUS_ADDRESS=unix:path=$dir/bus"
}

write_config() {
    # Every start from a clean slate: WirePlumber remembers where streams were
    # moved (state/wireplumber/restore-stream), and a test that moved the
    # program's streams must not decide where a later start sends them.
    rm -rf "$dir/state"
    mkdir -p "$dir/run" "$dir/config/pipewire/pipewire.conf.d" \
        "$dir/config/pipewire/pipewire-pulse.conf.d" "$dir/config/wireplumber/main.lua.d" \
        "$dir/config/wireplumber/bluetooth.lua.d" "$dir/state" "$dir/data"
    chmod 700 "$dir/run"
    cat >"$dir/config/pipewire/pipewire.conf.d/50-brimvale.conf" <<CONF
context.properties = {
    default.clock.rate          = $graph_rate
    default.clock.allowed-rates = [ $graph_rate ]
    default.clock.quantum       = $min_quantum
    default.clock.min-quantum   = $min_quantum
    default.clock.max-quantum   = 2048
}
CONF
    cat >"$dir/config/pipewire/pipewire-pulse.conf.d/50-brimvale.conf" <<CONF
pulse.properties = {
    server.address = [ "unix:$dir/native" ]
    pulse.min.quantum = $min_quantum/$graph_rate
}
CONF
    cat >"$dir/config/wireplumber/main.lua.d/90-brimvale.lua" <<CONF
alsa_monitor.enabled = false
v4l2_monitor.enabled = false
libcamera_monitor.enabled = false
CONF
    cat >"$dir/config/wireplumber/bluetooth.lua.d/90-brimvale.lua" <<CONF
bluez_monitor.enabled = false
CONF
}

launch_server() {
    rm -f "$dir/bus"
    launch dbus dbus-daemon --session --nofork --nopidfile --address="unix:path=$dir/bus"
    wait_for "the session bus" test -S "$dir/bus" || return 1
    launch pipewire pipewire
    wait_for "pipewire" test -S "$dir/run/pipewire-0" || return 1
    launch wireplumber wireplumber
    launch pipewire-pulse pipewire-pulse
    wait_for "the pulse server" answers
}

raise_priority() {
    # The pulse server's main thread carries every client's data, and with
    # the machine loaded an ordinary thread waits for a core long enough to
    # leave capture behind: real-time like the graph's own thread, but below
    # it (only the main thread; the graph thread keeps its priority).
    chrt -r -p 5 "$(pid_of pipewire-pulse)" >/dev/null 2>&1 ||
        echo "PipeWire's pulse server runs without real-time priority" >&2
}

source "$top/common.sh"
serve
