#pragma once
// The stream layer over PipeWire, spoken natively (libpipewire): both streams
// on one connection, each woken by the graph once a block. Mixers, settings
// panels and patchbays see the program as Brimvale with its icon, and the
// session manager remembers the devices the user picks for it. When the
// daemon goes away the program runs on; the backend connects again by itself,
// and sound flows again once the daemon is back.

#include <chrono>

#include "audio/live_stream_counters.h"
#include "audio/playback_start_mark.h"
#include "audio/stream_layer.h"
#include "pipewire_connection.h"
#include "pipewire_link_state.h"

namespace brimvale {

class PipewireBackend final : public AudioBackend {
public:
    // Connects to the daemon the environment names (or the session's own),
    // never starting one. Opens fail with DeviceError if none answered within
    // the timeout.
    explicit PipewireBackend(std::chrono::milliseconds timeout = kAnswerTimeout) noexcept;
    // All streams must be closed by now.
    ~PipewireBackend() = default;
    PipewireBackend(const PipewireBackend&) = delete;
    PipewireBackend& operator=(const PipewireBackend&) = delete;

    // Whether a daemon answered when the backend was made.
    bool answered() const noexcept { return answered_; }

    StreamResult openPlayback(PlaybackStream** stream, const StreamFormat& format,
                              PlaybackCallback callback, std::uintptr_t instance) noexcept override;
    StreamResult openCapture(CaptureStream** stream, const StreamFormat& format) noexcept override;

    // Any thread, never waiting.
    StreamHealth streamHealth() const noexcept override {
        return link_.health(connection_.connected());
    }
    const LiveStreamCounters& counters() const noexcept { return counters_; }
    std::uint64_t reconnects() const noexcept { return connection_.reconnects(); }

    static constexpr std::chrono::milliseconds kAnswerTimeout{2000};

private:
    PipewireConnection connection_;
    bool answered_ = false;
    LiveStreamCounters counters_;
    PlaybackStartMark startMark_;
    PipewireLinkState link_;
};

}  // namespace brimvale
