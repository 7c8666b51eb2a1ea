/*
 * Opens the playback and capture streams, handing both the same pacing object, through which
 * filled capture buffers release held playback events.
 */
#include "winmm_backend.h"

#include "winmm_capture.h"
#include "winmm_playback.h"

namespace brimvale {

StreamResult WinmmBackend::openPlayback(PlaybackStream** stream, const StreamFormat& format,
                                        PlaybackCallback callback,
                                        std::uintptr_t instance) noexcept {
    WinmmPlayback* opened = nullptr;
    const StreamResult result = WinmmPlayback::open(&opened, format, callback, instance,
                                                    cushionBlocks_, pacing_, counters_);
    *stream = opened;
    return result;
}

StreamResult WinmmBackend::openCapture(CaptureStream** stream,
                                       const StreamFormat& format) noexcept {
    // Stays null if the open fails, and the caller's pointer with it.
    WinmmCapture* opened = nullptr;
    // The capture uses pacing_ until its destructor detaches, so the backend must outlive it.
    const StreamResult result = WinmmCapture::open(&opened, format, pacing_, counters_);
    *stream = opened;
    return result;
}

}  // namespace brimvale
