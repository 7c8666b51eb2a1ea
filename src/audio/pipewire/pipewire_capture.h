#pragma once
// The native PipeWire capture stream. It runs from open and hands the input
// of each wake-up to the shared capture part, which fills the queued buffers
// and keeps input from the graph cycle in which playback began taking blocks:
// each piece of input is dated by the cycle that brought it, the clock the
// playback marks its start in.
//
// When the daemon goes away or the stream fails, capture begins afresh on the
// stream made when it is back, from where playback begins again.

#include <atomic>
#include <cstdint>

#include "audio/capture_input_stream.h"
#include "audio/stream_layer.h"
#include "pipewire_stream_node.h"
#include "pipewire_stream_shared.h"

namespace brimvale {

class PipewireCapture final : public CaptureInputStream, private PipewireStreamNode {
public:
    // Opens the stream on the default source, running but not capturing.
    static StreamResult open(PipewireCapture** stream, const StreamFormat& format,
                             const PipewireStreamShared& shared) noexcept;

    StreamResult start() noexcept override;
    StreamResult close() noexcept override;

private:
    PipewireCapture(const PipewireStreamShared& shared, std::uint32_t sampleRate) noexcept;
    ~PipewireCapture() = default;

    // Data thread.
    void process(Sample* data, std::uint32_t frames, std::uint32_t capacity,
                 pw_stream* stream) noexcept override;
    // Loop thread.
    void onStreamLost() noexcept override;

    PipewireStreamShared shared_;
    // Set after a loss: capture begins afresh on the stream made again.
    std::atomic<bool> resumePending_{false};
};

}  // namespace brimvale
