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
    // Silent blocks queued on the device ahead of the first buffer (see
    // WinmmPlayback): one, so three blocks (120 ms) wait on the device, more
    // than Wine's driver takes (90 ms). With the input pacing, a deeper
    // cushion only ends up in Wine's own buffer, which then overflows sooner
    // after each time its driver runs dry, and costs 40 ms of delay a block.
    static constexpr int kDefaultCushionBlocks = 1;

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
