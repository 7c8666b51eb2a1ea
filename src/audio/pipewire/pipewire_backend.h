#pragma once
// The stream layer over PipeWire, spoken natively (libpipewire): both streams
// on one connection, each woken by the graph once a block. Mixers, settings
// panels and patchbays see the program as Brimvale with its icon, and the
// session manager remembers the devices the user picks for it. When the
// daemon goes away the program runs on; the backend connects again by itself,
// and sound flows again once the daemon is back. libpipewire stays inside
// this folder: its connection and streams are the backend's own parts.

#include <chrono>
#include <memory>

#include "audio/live_stream_counters.h"
#include "audio/stream_layer.h"

namespace brimvale {

class PipewireBackend final : public AudioBackend {
public:
    // Connects to the daemon the environment names (or the session's own),
    // never starting one. Opens fail with DeviceError if none answered within
    // the timeout.
    explicit PipewireBackend(std::chrono::milliseconds timeout = kAnswerTimeout) noexcept;
    // All streams must be closed by now.
    ~PipewireBackend();
    PipewireBackend(const PipewireBackend&) = delete;
    PipewireBackend& operator=(const PipewireBackend&) = delete;

    // Whether a daemon answered when the backend was made.
    bool answered() const noexcept { return answered_; }

    StreamResult openPlayback(PlaybackStream** stream, const StreamFormat& format,
                              PlaybackCallback callback, std::uintptr_t instance) noexcept override;
    StreamResult openCapture(CaptureStream** stream, const StreamFormat& format) noexcept override;

    // Any thread, never waiting.
    StreamHealth streamHealth() const noexcept override;
    const LiveStreamCounters& counters() const noexcept { return counters_; }
    std::uint64_t reconnects() const noexcept;

    static constexpr std::chrono::milliseconds kAnswerTimeout{2000};

private:
    struct Parts;

    LiveStreamCounters counters_;
    std::unique_ptr<Parts> parts_;
    bool answered_ = false;
};

}  // namespace brimvale
