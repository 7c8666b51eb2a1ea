#pragma once
// A live capture stream whose buffers the shared capture part looks after:
// the backend adds only what its device needs — start (with the device's
// clock), close, and feeding input_.take() from its device thread.

#include <cstdint>

#include "audio/capture_input.h"
#include "audio/stream_layer.h"

namespace brimvale {

class CaptureInputStream : public CaptureStream {
public:
    StreamResult prepareHeader(BufferHeader& header) noexcept override {
        return input_.prepareHeader(header);
    }
    StreamResult unprepareHeader(BufferHeader& header) noexcept override {
        return input_.unprepareHeader(header);
    }
    StreamResult addBuffer(BufferHeader& header) noexcept override {
        return input_.addBuffer(header);
    }
    StreamResult stop() noexcept override {
        input_.stop();
        return StreamResult::Ok;
    }

protected:
    CaptureInputStream(LiveStreamCounters& counters, PlaybackStartMark* startMark,
                       std::uint32_t sampleRate) noexcept
        : input_(counters, startMark, sampleRate) {}
    ~CaptureInputStream() = default;

    CaptureInput input_;
};

}  // namespace brimvale
