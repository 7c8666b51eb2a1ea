#pragma once
// What the live playback streams share besides their device glue. Every one
// answers prepare and unprepare by the buffer-header rules alone
// (RuledPlaybackStream). Those whose device thread may not run the pump
// (PortAudio, pulse, PipeWire) hand each finished buffer to the block-done
// relay, which runs the notification callback on the block-event thread and
// counts late events (RelayedPlaybackStream). WinMM's playback is the
// exception: its block-done events are held for capture and woken by it
// (winmm/capture_pacing.h), so it posts to a block-event thread of its own.

#include "block_done_relay.h"
#include "buffer_header_rules.h"
#include "live_stream_counters.h"
#include "stream_layer.h"

namespace brimvale {

class RuledPlaybackStream : public PlaybackStream {
public:
    StreamResult prepareHeader(BufferHeader& header) noexcept final {
        return header_rules::prepare(header);
    }
    StreamResult unprepareHeader(BufferHeader& header) noexcept final {
        return header_rules::unprepare(header);
    }

protected:
    ~RuledPlaybackStream() = default;
};

class RelayedPlaybackStream : public RuledPlaybackStream {
protected:
    explicit RelayedPlaybackStream(LiveStreamCounters& counters) noexcept : relay_(counters) {}
    ~RelayedPlaybackStream() = default;

    BlockDoneRelay relay_;
};

}  // namespace brimvale
