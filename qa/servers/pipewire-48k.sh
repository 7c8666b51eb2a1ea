#!/usr/bin/env bash
# The private PipeWire of qa/servers/pipewire.sh with its graph at 48 kHz, as
# desktops run it: every stream of 22050 Hz goes through PipeWire's resampler.
# Usage and files as there.
BRIMVALE_PIPEWIRE_GRAPH_RATE=48000 exec "$(dirname "$0")/pipewire.sh" "$@"
