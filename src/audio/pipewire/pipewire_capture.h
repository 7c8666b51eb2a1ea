#pragma once
// The native PipeWire capture stream. It runs from open; while started, the
// input of each wake-up fills the queued buffers in order, a buffer spanning
// as many wake-ups as it takes; while stopped everything is dropped. Capture
// keeps input from the moment playback begins taking blocks, as on every path.
//
// When the daemon goes away or the stream fails, the buffer being filled is
// begun again on the stream made when it is back, from the moment playback
// begins again.

#include <array>
#include <atomic>
#include <cstdint>

#include "audio/spsc_queue.h"
#include "audio/stream_layer.h"
#include "pipewire_playback.h"

namespace brimvale {

class PipewireCapture final : public CaptureStream, private PipewireStreamNode {
public:
    // Opens the stream on the default source, running but not capturing.
    static StreamResult open(PipewireCapture** stream, const StreamFormat& format,
                             const PipewireStreamShared& shared) noexcept;

    StreamResult prepareHeader(BufferHeader& header) noexcept override;
    StreamResult unprepareHeader(BufferHeader& header) noexcept override;
    StreamResult addBuffer(BufferHeader& header) noexcept override;
    StreamResult start() noexcept override;
    StreamResult stop() noexcept override;
    StreamResult close() noexcept override;

private:
    explicit PipewireCapture(const PipewireStreamShared& shared) noexcept;
    ~PipewireCapture() = default;

    // Data thread.
    void process(Sample* data, std::uint32_t frames, std::uint32_t capacity,
                 pw_stream* stream) noexcept override;
    // Fills the queued buffers with frames samples; what finds none is dropped.
    void take(const Sample* data, std::uint32_t frames) noexcept;
    // Loop thread.
    void onStreamLost() noexcept override;

    static constexpr std::size_t kQueueCapacity = 16;
    static constexpr std::size_t kHeldCapacity = 8192;  // the longest wake-up

    PipewireStreamShared shared_;
    SpscQueue<BufferHeader*, kQueueCapacity> queue_;  // addBuffer -> data thread
    std::atomic<bool> capturing_{false};
    // Set by start (and after a loss while capturing): input taken in before
    // playback began taking blocks is not kept.
    std::atomic<bool> startPending_{false};
    // Set after a loss: the buffer being filled is begun again.
    std::atomic<bool> refill_{false};

    // The data thread's (the closer's once the stream is off the graph).
    BufferHeader* filling_ = nullptr;
    std::uint32_t filledSamples_ = 0;
    // The last wake-up's input before playback began, and its graph cycle.
    std::array<Sample, kHeldCapacity> held_{};
    std::size_t heldCount_ = 0;
    double heldCycle_ = 0.0;
};

}  // namespace brimvale
