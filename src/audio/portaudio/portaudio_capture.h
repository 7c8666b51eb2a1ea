#pragma once
// The live capture stream: a PortAudio callback stream on the default input.
// It runs from open; while started, the callback fills the queued buffers in
// order, a buffer spanning as many callbacks as it takes, and drops input when
// none is queued; while stopped it drops everything. Capture begins with the
// sound that reached the device when start was called, not with whatever the
// next callback brings: input comes in bursts, and the pump relies on capture
// and playback keeping step from the moment both start.

#include <atomic>
#include <cstdint>
#include <optional>

#include "audio/live_stream_counters.h"
#include "audio/playback_start_mark.h"
#include "audio/spsc_queue.h"
#include "audio/stream_layer.h"

namespace brimvale {

class PortAudioCapture final : public CaptureStream {
public:
    // Opens the stream on the default input, running but not capturing.
    static StreamResult open(PortAudioCapture** stream, const StreamFormat& format,
                             LiveStreamCounters& counters, PlaybackStartMark& startMark) noexcept;

    StreamResult prepareHeader(BufferHeader& header) noexcept override;
    StreamResult unprepareHeader(BufferHeader& header) noexcept override;
    StreamResult addBuffer(BufferHeader& header) noexcept override;
    StreamResult start() noexcept override;
    StreamResult stop() noexcept override;
    StreamResult close() noexcept override;

    // The audio callback's work: takes frames samples of input.
    // adcTime is when the first of them reached the device, in PortAudio's time.
    void capture(const Sample* input, unsigned long frames, unsigned long statusFlags,
                 double adcTime) noexcept;

private:
    PortAudioCapture(LiveStreamCounters& counters, PlaybackStartMark& startMark) noexcept
        : counters_(counters), startMark_(startMark) {}
    ~PortAudioCapture() = default;

    // PortAudio's time from which input is kept after a start, or nothing yet.
    std::optional<double> captureFrom(double adcTime) const noexcept;

    static constexpr std::size_t kQueueCapacity = 16;

    void* stream_ = nullptr;  // PortAudio's
    LiveStreamCounters& counters_;
    PlaybackStartMark& startMark_;
    SpscQueue<BufferHeader*, kQueueCapacity> queue_;  // addBuffer -> audio callback
    std::atomic<bool> capturing_{false};
    std::atomic<std::uint64_t> framesArrived_{0};  // since open, captured or not
    // Set by start: input that reached the device before playback began taking
    // blocks (startMark_) is not captured, however late it arrives. startTime_
    // is PortAudio's time of the start itself.
    std::atomic<bool> startPending_{false};
    std::atomic<double> startTime_{0.0};
    double sampleRate_ = 0.0;

    // The audio callback's alone.
    BufferHeader* filling_ = nullptr;
    std::uint32_t filledSamples_ = 0;
};

}  // namespace brimvale
