#pragma once
// The native PipeWire playback stream. Each wake-up the graph asks for about
// a block; the queued buffers go to it back to back. A buffer counts as
// finished when the graph has taken its last sample: the graph plays what it
// takes within the same cycle. It goes to the block-done relay, whose thread
// runs the notification callback: the process callback never runs the pump.
// Paused, it gives the graph silence: the session manager links a stream only
// while it runs, and one made active again is woken once more besides its
// regular wake-up, which would leave playback a wake-up ahead of capture.
//
// When the daemon goes away or the stream fails, the buffer being played and
// those queued wait, in order, for the stream made when it is back.

#include <atomic>
#include <cstdint>

#include "audio/playback_queue.h"
#include "audio/ruled_playback_stream.h"
#include "audio/stream_layer.h"
#include "pipewire_stream_node.h"
#include "pipewire_stream_shared.h"

namespace brimvale {

class PipewirePlayback final : public RelayedPlaybackStream, private PipewireStreamNode {
public:
    // Opens the stream on the default sink, paused; delivers Opened before returning.
    static StreamResult open(PipewirePlayback** stream, const StreamFormat& format,
                             PlaybackCallback callback, std::uintptr_t instance,
                             const PipewireStreamShared& shared) noexcept;

    StreamResult pause() noexcept override;
    StreamResult restart() noexcept override;
    StreamResult write(BufferHeader& header) noexcept override;
    StreamResult close() noexcept override;

private:
    explicit PipewirePlayback(const PipewireStreamShared& shared) noexcept;
    ~PipewirePlayback() = default;

    // Data thread.
    void process(Sample* data, std::uint32_t frames, std::uint32_t capacity,
                 pw_stream* stream) noexcept override;
    void markStart(pw_stream* stream) noexcept;
    // Loop thread.
    void onStreamLost() noexcept override;

    PipewireStreamShared shared_;
    PlaybackQueue queue_{shared_.counters};
    std::atomic<bool> paused_{true};
    // Set by restart and after a loss: the first buffer the graph takes marks
    // where capture begins.
    std::atomic<bool> restartPending_{false};
};

}  // namespace brimvale
