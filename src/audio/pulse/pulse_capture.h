#pragma once
// The native capture stream. It runs from open; while started, the server's
// fragments fill the queued buffers in order, a buffer spanning as many
// fragments as it takes; while stopped everything is dropped. Input that
// finds no buffer queued waits, up to a block, in the client's own buffer
// until the pump queues one: the server hands input over in fragments whose
// rhythm is not the pump's, and a fragment arriving just before the pump's
// event would otherwise be lost. Only beyond a block is input dropped. As on every path, capture
// keeps input from the moment playback begins taking blocks: the server says how long ago each
// fragment was recorded, and what came before that moment is skipped.
//
// When the connection or the stream fails, the buffer being filled is begun
// again on the stream made when the server is back, from the moment playback
// begins again.

#include <array>
#include <atomic>
#include <cstdint>

#include "audio/spsc_queue.h"
#include "audio/stream_layer.h"
#include "pulse_playback.h"

namespace brimvale {

class PulseCapture final : public CaptureStream, private PulseEndpoint {
public:
    // Opens the stream on the default source, running but not capturing.
    static StreamResult open(PulseCapture** stream, const StreamFormat& format,
                             const PulseStreamShared& shared) noexcept;

    StreamResult prepareHeader(BufferHeader& header) noexcept override;
    StreamResult unprepareHeader(BufferHeader& header) noexcept override;
    StreamResult addBuffer(BufferHeader& header) noexcept override;
    StreamResult start() noexcept override;
    StreamResult stop() noexcept override;
    StreamResult close() noexcept override;

private:
    explicit PulseCapture(const PulseStreamShared& shared) noexcept
        : PulseEndpoint(shared.connection), shared_(shared) {}
    ~PulseCapture() = default;

    // Mainloop thread.
    void onContextLost() noexcept override;
    bool makeStream(pa_context* context) noexcept override;
    void dropStream() noexcept override;
    void readAll(pa_stream* stream) noexcept;
    // frames samples of input (null: a hole, taken as silence), the first of
    // them recorded at firstTime (steady-clock seconds; NaN when unknown).
    // How many it took or skipped: fewer when no buffer is queued for the rest.
    std::size_t take(const Sample* input, std::size_t frames, double firstTime) noexcept;
    // Keeps the rest of a fragment that found no buffer, for the next read.
    void hold(const Sample* input, std::size_t frames) noexcept;
    void dropBacklog(pa_stream* stream) noexcept;
    void countDropped(std::size_t frames) noexcept;
    void readBack() noexcept;
    static void onState(pa_stream* stream, void* user) noexcept;
    static void onReadable(pa_stream* stream, std::size_t bytes, void* user) noexcept;
    static void onOverflow(pa_stream* stream, void* user) noexcept;
    static void onAttributesChanged(pa_stream* stream, void* user) noexcept;

    static constexpr std::size_t kQueueCapacity = 16;
    // Input kept waiting for a buffer: a block at most.
    static constexpr std::size_t kLongestBacklog = kBlockSamples;
    static constexpr std::size_t kHeldCapacity = 8192;

    PulseStreamShared shared_;
    SpscQueue<BufferHeader*, kQueueCapacity> queue_;  // addBuffer -> mainloop thread
    std::atomic<bool> capturing_{false};
    // Set by start (and by a reconnect while capturing): input recorded before
    // playback began taking blocks is not kept.
    std::atomic<bool> startPending_{false};
    std::atomic<double> startTime_{0.0};
    std::uint32_t sampleRate_ = 0;

    // The mainloop thread's (or the opener's and closer's, holding the lock).
    pa_stream* stream_ = nullptr;
    bool established_ = false;
    BufferHeader* filling_ = nullptr;
    std::uint32_t filledSamples_ = 0;
    std::array<Sample, kHeldCapacity> held_{};
    std::size_t heldFrom_ = 0;
    std::size_t heldCount_ = 0;
};

}  // namespace brimvale
