#!/usr/bin/env bash
# A private, headless PipeWire with its pulse server, for the live tests and
# the live figures: what a current desktop runs, beside scripts/audio-server.sh.
#
# Usage: scripts/pipewire-server.sh start|start-probe|stop|env [DIR]
#   start  starts a session bus, pipewire, wireplumber and pipewire-pulse whose
#          every file lives in DIR, and waits until the pulse server answers
#          with both sinks made; harmless when they already run there.
#   start-probe  the same with the probe layout of scripts/audio-server.sh:
#          "feed" and "out" are the left and right channels of one stereo
#          null sink "probe", for reading the delay off a recording.
#   stop   stops each of them by its own pid; harmless when none runs.
#   env    prints the client environment, one `export NAME=VALUE` a line.
# DIR defaults to $BRIMVALE_PIPEWIRE_DIR, else /tmp/brimvale-pipewire-$UID.
# Keep it short: the socket paths must fit in 107 bytes.
#
# The sinks are those of scripts/audio-server.sh, null sinks in the stream
# format (22050 Hz, mono, s16le): "out" the default sink, "feed" whose monitor
# is the default source. The graph clock is fixed at 22050 Hz, so nothing is
# resampled and samples pass unchanged.
#
# PipeWire runs its whole graph at the smallest period any client asks for,
# and a real-time stall longer than one period drops that period. On a virtual
# machine such stalls of 5-13 ms come several times a minute, so the period
# is held at 512 samples (23 ms) at the least.
#
# No sound card is touched: the device monitors are off, so this runs beside
# a desktop's own sound server.
set -euo pipefail

command=${1:-}
layout=plain
[[ $command == start-probe ]] && layout=probe
dir=${2:-${BRIMVALE_PIPEWIRE_DIR:-/tmp/brimvale-pipewire-$(id -u)}}
sink_format="format=s16le rate=22050 channels=1 channel_map=mono"
min_quantum=512
ready_timeout_s=15
stop_timeout_s=5
processes=(pipewire-pulse wireplumber pipewire dbus)

client_env() {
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

pid_of() {
    local pid
    [[ -r $dir/$1.pid ]] || return 1
    pid=$(tr -dc 0-9 <"$dir/$1.pid")
    [[ -n $pid ]] && kill -0 "$pid" 2>/dev/null || return 1
    echo "$pid"
}

answers() {
    env $(client_env) pactl info >/dev/null 2>&1
}

pactl_here() {
    env $(client_env) pactl "$@"
}

write_config() {
    mkdir -p "$dir" "$dir/run" "$dir/config/pipewire/pipewire.conf.d" \
        "$dir/config/pipewire/pipewire-pulse.conf.d" "$dir/config/wireplumber/main.lua.d" \
        "$dir/config/wireplumber/bluetooth.lua.d" "$dir/state" "$dir/data"
    chmod 700 "$dir" "$dir/run"
    cat >"$dir/config/pipewire/pipewire.conf.d/50-brimvale.conf" <<CONF
context.properties = {
    default.clock.rate          = 22050
    default.clock.allowed-rates = [ 22050 ]
    default.clock.quantum       = $min_quantum
    default.clock.min-quantum   = $min_quantum
    default.clock.max-quantum   = 2048
}
CONF
    cat >"$dir/config/pipewire/pipewire-pulse.conf.d/50-brimvale.conf" <<CONF
pulse.properties = {
    server.address = [ "unix:$dir/native" ]
    pulse.min.quantum = $min_quantum/22050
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
    cat >"$dir/client.conf" <<CONF
autospawn = no
CONF
    cat >"$dir/asound.conf" <<CONF
pcm.!default { type pulse }
ctl.!default { type pulse }
CONF
}

# Starts one process in the background with the server environment, its
# output in DIR/NAME.log and its pid in DIR/NAME.pid.
launch() {
    local name=$1; shift
    env $(server_env) "$@" </dev/null >>"$dir/$name.log" 2>&1 &
    echo $! >"$dir/$name.pid"
}

wait_for() {
    local what=$1; shift
    local waited=0
    until "$@"; do
        if (( waited >= ready_timeout_s * 10 )); then
            echo "PipeWire: $what did not come up; see the logs in $dir" >&2
            return 1
        fi
        sleep 0.1
        waited=$((waited + 1))
    done
}

has_sinks() {
    local sinks
    sinks=$(pactl_here list short sinks 2>/dev/null) || return 1
    grep -qw out <<<"$sinks" && grep -qw feed <<<"$sinks"
}

start() {
    if pid_of pipewire-pulse >/dev/null && answers; then
        echo "PipeWire already running in $dir" >&2
        return 0
    fi
    stop >/dev/null 2>&1 || true
    # Every start from a clean slate: WirePlumber remembers where streams were
    # moved (state/wireplumber/restore-stream), and a test that moved the
    # program's streams must not decide where a later start sends them.
    rm -rf "$dir/state"
    write_config
    rm -f "$dir/native" "$dir/bus"
    launch dbus dbus-daemon --session --nofork --nopidfile --address="unix:path=$dir/bus"
    wait_for "the session bus" test -S "$dir/bus" || { stop; return 1; }
    launch pipewire pipewire
    wait_for "pipewire" test -S "$dir/run/pipewire-0" || { stop; return 1; }
    launch wireplumber wireplumber
    launch pipewire-pulse pipewire-pulse
    wait_for "the pulse server" answers || { stop; return 1; }
    if [[ $layout == probe ]]; then
        local channel="$sink_format remix=no master=probe"
        pactl_here load-module module-null-sink sink_name=probe format=s16le rate=22050 \
            channels=2 channel_map=front-left,front-right >/dev/null
        pactl_here load-module module-remap-sink sink_name=feed $channel \
            master_channel_map=front-left >/dev/null
        pactl_here load-module module-remap-sink sink_name=out $channel \
            master_channel_map=front-right >/dev/null
    else
        pactl_here load-module module-null-sink sink_name=out $sink_format >/dev/null
        pactl_here load-module module-null-sink sink_name=feed $sink_format >/dev/null
    fi
    wait_for "the null sinks" has_sinks || { stop; return 1; }
    pactl_here set-default-sink out
    pactl_here set-default-source feed.monitor
    # The pulse server's main thread carries every client's data, and with
    # the machine loaded an ordinary thread waits for a core long enough to
    # leave capture behind: real-time like the graph's own thread, but below
    # it (only the main thread; the graph thread keeps its priority).
    chrt -r -p 5 "$(pid_of pipewire-pulse)" >/dev/null 2>&1 ||
        echo "PipeWire's pulse server runs without real-time priority" >&2
    echo "PipeWire $(pid_of pipewire) with pulse server $(pid_of pipewire-pulse) running in $dir" >&2
}

stop_one() {
    local name=$1 pid waited=0
    pid=$(pid_of "$name") || { rm -f "$dir/$name.pid"; return 0; }
    kill -TERM "$pid" 2>/dev/null || true
    while kill -0 "$pid" 2>/dev/null; do
        if (( waited >= stop_timeout_s * 10 )); then
            kill -KILL "$pid" 2>/dev/null || true
            break
        fi
        sleep 0.1
        waited=$((waited + 1))
    done
    rm -f "$dir/$name.pid"
}

stop() {
    local name
    for name in "${processes[@]}"; do stop_one "$name"; done
    rm -f "$dir/native" "$dir/bus"
    echo "PipeWire in $dir stopped" >&2
}

case $command in
    start | start-probe) start ;;
    stop) stop ;;
    env) client_env | sed 's/^/export /' ;;
    pid) pid_of "${3:-pipewire-pulse}" ;;
    *) echo "usage: $0 start|start-probe|stop|env [DIR]" >&2; exit 2 ;;
esac
