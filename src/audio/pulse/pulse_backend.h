#pragma once
// The stream layer over the desktop's sound server, spoken natively (the
// PulseAudio protocol, which PipeWire's pulse server speaks as well): both
// streams on one connection and one mainloop thread. The server sees the
// program as Brimvale with its icon, and remembers the devices the user picks
// for it. When the server goes away the program runs on; the backend
// connects again by itself, and sound flows again once the server is back.

#include <chrono>

#include "audio/live_stream_counters.h"
#include "audio/playback_start_mark.h"
#include "audio/stream_layer.h"
#include "pulse_buffer_plan.h"
#include "pulse_connection.h"
#include "pulse_link_state.h"

namespace brimvale {

class PulseBackend final : public AudioBackend {
public:
    // Connects to the server the environment names (or the session's own),
    // never starting one. Opens fail with DeviceError if it did not answer
    // within the timeout.
    explicit PulseBackend(std::chrono::milliseconds timeout = kAnswerTimeout) noexcept;
    // All streams must be closed by now.
    ~PulseBackend() = default;
    PulseBackend(const PulseBackend&) = delete;
    PulseBackend& operator=(const PulseBackend&) = delete;

    // Whether a server answered when the backend was made.
    bool answered() const noexcept { return answered_; }

    StreamResult openPlayback(PlaybackStream** stream, const StreamFormat& format,
                              PlaybackCallback callback, std::uintptr_t instance) noexcept override;
    StreamResult openCapture(CaptureStream** stream, const StreamFormat& format) noexcept override;

    // Any thread, never waiting.
    StreamHealth streamHealth() const noexcept override { return link_.health(); }
    const LiveStreamCounters& counters() const noexcept { return counters_; }
    const PulseBufferFigures& bufferFigures() const noexcept { return figures_; }
    std::uint64_t reconnects() const noexcept { return connection_.reconnects(); }

    static constexpr std::chrono::milliseconds kAnswerTimeout{2000};

private:
    PulseConnection connection_;
    bool answered_ = false;
    LiveStreamCounters counters_;
    PlaybackStartMark startMark_;
    PulseBufferFigures figures_;
    PulseLinkState link_;
};

}  // namespace brimvale
