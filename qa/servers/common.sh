# shellcheck shell=bash
# What the private sound servers share; sourced by qa/servers/pulseaudio.sh
# and qa/servers/pipewire.sh, never run by itself.
#
# Usage of either: SCRIPT start|start-probe|stop|env [DIR]
#   start  starts the server with every file in DIR and waits until it answers
#          with both sinks made; harmless when it already runs there.
#   start-probe  the same with the probe layout below, for measuring delay.
#   stop   stops each of its processes by its own pid; harmless when none runs.
#   env    prints the client environment, one `export NAME=VALUE` a line.
# Keep DIR short: the socket paths must fit in 107 bytes.
#
# Both servers have two sinks in the stream format (22050 Hz, mono, s16le):
#   out   the default sink: what a program plays; record it from out.monitor
#   feed  play a test signal into it; feed.monitor is the default source, so a
#         program captures what is fed here
# Both run in real time, so samples pass unchanged and on time.
#
# The probe layout keeps those names but makes "feed" and "out" the left and
# right channels of one stereo null sink, "probe": recording probe.monitor
# gives what the program captured and what it played side by side on the
# server's own clock, so the delay between them is read off the recording.
#
# A client finds the server through the environment that `env` prints:
#   eval "$(qa/servers/pulseaudio.sh env DIR)"; pacat/parec/the program...
# ALSA's default device then reaches the server, and PortAudio's with it.
#
# Every process of a server runs with its output in DIR/NAME.log and its pid
# in DIR/NAME.pid; DIR/layout names the layout it runs.
#
# The script that sources this sets
#   server_name        for messages
#   processes          every process it launches, the one clients talk to first
#   null_sink_options  options every null sink gets beside the format
#   client_conf        the lines of the clients' client.conf
# and defines
#   client_env      NAME=VALUE lines, the one place that says where a client looks
#   server_env      NAME=VALUE lines the server's processes run with
#   write_config    the server's own configuration files in DIR
#   launch_server   launches its processes (with `launch`) and waits until the
#                   pulse protocol answers; non-zero when one did not come up
#   raise_priority  makes the threads that carry client data real-time
# and ends with `serve`.

command=${1:-}
layout=plain
[[ $command == start-probe ]] && layout=probe
sink_format="format=s16le rate=22050 channels=1 channel_map=mono"
ready_timeout_s=15
stop_timeout_s=5

pid_of() {
    local pid
    [[ -r $dir/$1.pid ]] || return 1
    pid=$(tr -dc 0-9 <"$dir/$1.pid")
    [[ -n $pid ]] && kill -0 "$pid" 2>/dev/null || return 1
    echo "$pid"
}

pactl_here() {
    env $(client_env) pactl "$@"
}

answers() {
    pactl_here info >/dev/null 2>&1
}

# Starts one process in the background with the server environment, its
# output in DIR/NAME.log and its pid in DIR/NAME.pid.
launch() {
    local name=$1; shift
    env -u DISPLAY -u DBUS_SESSION_BUS_ADDRESS $(server_env) "$@" \
        </dev/null >>"$dir/$name.log" 2>&1 &
    echo $! >"$dir/$name.pid"
}

wait_for() {
    local what=$1; shift
    local waited=0
    until "$@"; do
        if (( waited >= ready_timeout_s * 10 )); then
            echo "$server_name: $what did not come up; see the logs in $dir" >&2
            return 1
        fi
        sleep 0.1
        waited=$((waited + 1))
    done
}

write_common_config() {
    mkdir -p "$dir"
    chmod 700 "$dir"
    echo "$layout" >"$dir/layout"
    printf '%s\n' "${client_conf[@]}" >"$dir/client.conf"
    cat >"$dir/asound.conf" <<CONF
pcm.!default { type pulse }
ctl.!default { type pulse }
CONF
}

make_sinks() {
    if [[ $layout == probe ]]; then
        local channel="$sink_format remix=no master=probe"
        pactl_here load-module module-null-sink sink_name=probe format=s16le rate=22050 \
            channels=2 channel_map=front-left,front-right $null_sink_options >/dev/null &&
            pactl_here load-module module-remap-sink sink_name=feed $channel \
                master_channel_map=front-left >/dev/null &&
            pactl_here load-module module-remap-sink sink_name=out $channel \
                master_channel_map=front-right >/dev/null
    else
        pactl_here load-module module-null-sink sink_name=out $sink_format \
            $null_sink_options >/dev/null &&
            pactl_here load-module module-null-sink sink_name=feed $sink_format \
                $null_sink_options >/dev/null
    fi
}

has_sinks() {
    local sinks
    sinks=$(pactl_here list short sinks 2>/dev/null) || return 1
    grep -qw out <<<"$sinks" && grep -qw feed <<<"$sinks"
}

start() {
    if pid_of "${processes[0]}" >/dev/null && answers; then
        local running
        running=$(cat "$dir/layout" 2>/dev/null) || running=plain
        if [[ $running != "$layout" ]]; then
            echo "$server_name with another layout runs in $dir; stop it first" >&2
            return 1
        fi
        echo "$server_name already running in $dir" >&2
        return 0
    fi
    stop >/dev/null 2>&1 || true  # whatever is left of one that died
    write_common_config
    write_config
    rm -f "$dir/native"
    launch_server || { stop; return 1; }
    make_sinks || { echo "$server_name: the sinks could not be made" >&2; stop; return 1; }
    wait_for "the sinks" has_sinks || { stop; return 1; }
    pactl_here set-default-sink out
    pactl_here set-default-source feed.monitor
    raise_priority
    echo "$server_name $(pid_of "${processes[0]}") running in $dir" >&2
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
    rm -f "$dir/native"
    echo "$server_name in $dir stopped" >&2
}

serve() {
    case $command in
        start | start-probe) start ;;
        stop) stop ;;
        env) client_env | sed 's/^/export /' ;;
        *) echo "usage: $0 start|start-probe|stop|env [DIR]" >&2; exit 2 ;;
    esac
}
