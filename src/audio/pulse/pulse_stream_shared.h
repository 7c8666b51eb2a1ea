#pragma once
// What the backend lends both of its streams: the connection, the counters,
// where capture begins, the figures the server granted, and which stream the
// server has taken away.

#include "audio/live_stream_counters.h"
#include "audio/playback_start_mark.h"
#include "pulse_buffer_plan.h"
#include "pulse_connection.h"
#include "pulse_link_state.h"

namespace brimvale {

struct PulseStreamShared {
    PulseConnection& connection;
    LiveStreamCounters& counters;
    PlaybackStartMark& startMark;  // steady-clock seconds
    PulseBufferFigures& figures;
    PulseLinkState& link;
};

}  // namespace brimvale
