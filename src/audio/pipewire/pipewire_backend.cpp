#include "pipewire_backend.h"

#include "pipewire_capture.h"
#include "pipewire_playback.h"

namespace brimvale {

PipewireBackend::PipewireBackend(std::chrono::milliseconds timeout) noexcept
    : answered_(connection_.connect(timeout)) {}

StreamResult PipewireBackend::openPlayback(PlaybackStream** stream, const StreamFormat& format,
                                           PlaybackCallback callback,
                                           std::uintptr_t instance) noexcept {
    *stream = nullptr;
    if (!answered_) return StreamResult::DeviceError;
    PipewirePlayback* opened = nullptr;
    const StreamResult result =
        PipewirePlayback::open(&opened, format, callback, instance,
                               PipewireStreamShared{connection_, counters_, startMark_, link_});
    *stream = opened;
    return result;
}

StreamResult PipewireBackend::openCapture(CaptureStream** stream,
                                          const StreamFormat& format) noexcept {
    *stream = nullptr;
    if (!answered_) return StreamResult::DeviceError;
    PipewireCapture* opened = nullptr;
    const StreamResult result = PipewireCapture::open(
        &opened, format, PipewireStreamShared{connection_, counters_, startMark_, link_});
    *stream = opened;
    return result;
}

}  // namespace brimvale
