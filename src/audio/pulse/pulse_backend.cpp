/*
 * Opens playback and capture streams over one connection, giving both the same counters, start
 * mark, buffer figures and link state. These are the backend's own members, so it must outlive its
 * streams.
 */
#include "pulse_backend.h"

#include "pulse_capture.h"
#include "pulse_playback.h"

namespace brimvale {

PulseBackend::PulseBackend(std::chrono::milliseconds timeout) noexcept
    : answered_(connection_.connect(timeout)) {}

StreamResult PulseBackend::openPlayback(PlaybackStream** stream, const StreamFormat& format,
                                        PlaybackCallback callback,
                                        std::uintptr_t instance) noexcept {
    *stream = nullptr;
    if (!answered_) return StreamResult::DeviceError;
    PulsePlayback* opened = nullptr;
    const StreamResult result =
        PulsePlayback::open(&opened, format, callback, instance,
                            PulseStreamShared{connection_, counters_, startMark_, figures_, link_});
    *stream = opened;
    return result;
}

StreamResult PulseBackend::openCapture(CaptureStream** stream,
                                       const StreamFormat& format) noexcept {
    *stream = nullptr;
    // answered_ is settled once in the constructor, so a server lost since then passes this test;
    // PulseCapture::open catches that case itself by asking the connection whether it is ready.
    if (!answered_) return StreamResult::DeviceError;
    PulseCapture* opened = nullptr;
    const StreamResult result = PulseCapture::open(
        &opened, format, PulseStreamShared{connection_, counters_, startMark_, figures_, link_});
    *stream = opened;
    return result;
}

}  // namespace brimvale
