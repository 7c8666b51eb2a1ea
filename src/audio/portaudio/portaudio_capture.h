#pragma once
// The live capture stream: a PortAudio callback stream on the default input.
// It runs from open; while started, the callback hands its input to the
// shared capture part (capture_input.h), which fills the queued
// buffers; while stopped everything is dropped.

#include <atomic>
#include <cstdint>

#include "audio/capture_input_stream.h"
#include "audio/live_stream_counters.h"
#include "audio/playback_start_mark.h"
#include "audio/stream_layer.h"

namespace brimvale {

class PortAudioCapture final : public CaptureInputStream {
public:
    // Opens the stream on the default input, running but not capturing.
    static StreamResult open(PortAudioCapture** stream, const StreamFormat& format,
                             LiveStreamCounters& counters, PlaybackStartMark& startMark) noexcept;

    StreamResult start() noexcept override;
    StreamResult close() noexcept override;

    // The audio callback's work: takes frames samples of input. adcTime is
    // when the first of them reached the device and now the time of the
    // callback, in PortAudio's time.
    void capture(const Sample* input, unsigned long frames, unsigned long statusFlags,
                 double adcTime, double now) noexcept;

private:
    PortAudioCapture(LiveStreamCounters& counters, PlaybackStartMark& startMark,
                     std::uint32_t sampleRate) noexcept
        : CaptureInputStream(counters, &startMark, sampleRate) {}
    ~PortAudioCapture() = default;

    void* stream_ = nullptr;                       // PortAudio's
    std::atomic<std::uint64_t> framesArrived_{0};  // since open, captured or not
};

}  // namespace brimvale
