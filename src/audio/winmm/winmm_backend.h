#pragma once
// The live stream layer on Windows: the waveform-audio interface's default
// devices (WAVE_MAPPER), playback with a done notification and capture
// without one, as the stream contract describes them.

#include "audio/stream_layer.h"
#include "capture_pacing.h"
#include "winmm_counters.h"

namespace brimvale {

class WinmmBackend final : public AudioBackend {
public:
    // Silent blocks queued on the device ahead of the first buffer: 3 (120 ms)
    // kept Wine's sound-server path free of gaps; see WinmmPlayback.
    static constexpr int kDefaultCushionBlocks = 3;

    explicit WinmmBackend(int cushionBlocks = kDefaultCushionBlocks) noexcept
        : cushionBlocks_(cushionBlocks) {}
    WinmmBackend(const WinmmBackend&) = delete;
    WinmmBackend& operator=(const WinmmBackend&) = delete;

    StreamResult openPlayback(PlaybackStream** stream, const StreamFormat& format,
                              PlaybackCallback callback, std::uintptr_t instance) noexcept override;
    StreamResult openCapture(CaptureStream** stream, const StreamFormat& format) noexcept override;

    const WinmmCounters& counters() const noexcept { return counters_; }
    int cushionBlocks() const noexcept { return cushionBlocks_; }

private:
    int cushionBlocks_;
    WinmmCounters counters_;
    CapturePacing pacing_;
};

}  // namespace brimvale
