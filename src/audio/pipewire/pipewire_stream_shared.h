#pragma once
// What the backend lends both of its streams: the connection, the counters,
// where capture begins, and whether each direction is woken by the graph.

#include "audio/live_stream_counters.h"
#include "audio/playback_start_mark.h"
#include "pipewire_connection.h"
#include "pipewire_link_state.h"

namespace brimvale {

struct PipewireStreamShared {
    PipewireConnection& connection;
    LiveStreamCounters& counters;
    PlaybackStartMark& startMark;  // steady-clock seconds
    PipewireLinkState& link;
};

}  // namespace brimvale
