/*
 * Gives both stream directions one set of shared parts. Construction allocates the parts and tries
 * to connect; each open then hands the same connection, counters, start mark and link state to the
 * playback or capture class, which makes the stream. Opens are refused unless that first connect
 * succeeded.
 */
#include "pipewire_backend.h"

#include <new>

#include "audio/playback_start_mark.h"
#include "pipewire_capture.h"
#include "pipewire_connection.h"
#include "pipewire_link_state.h"
#include "pipewire_playback.h"

namespace brimvale {

struct PipewireBackend::Parts {
    PipewireConnection connection;
    PlaybackStartMark startMark;
    PipewireLinkState link;
};

PipewireBackend::PipewireBackend(std::chrono::milliseconds timeout) noexcept
    : parts_(new (std::nothrow) Parts) {
    // When the allocation fails parts_ is null and answered_ stays false, so both opens return
    // before they touch parts_.
    answered_ = parts_ != nullptr && parts_->connection.connect(timeout);
}

// Defined here because unique_ptr needs the complete Parts to delete it.
PipewireBackend::~PipewireBackend() = default;

StreamHealth PipewireBackend::streamHealth() const noexcept {
    if (parts_ == nullptr) return StreamHealth::Flowing;
    return parts_->link.health(parts_->connection.connected());
}

std::uint64_t PipewireBackend::reconnects() const noexcept {
    return parts_ != nullptr ? parts_->connection.reconnects() : 0;
}

StreamResult PipewireBackend::openPlayback(PlaybackStream** stream, const StreamFormat& format,
                                           PlaybackCallback callback,
                                           std::uintptr_t instance) noexcept {
    *stream = nullptr;
    // answered_ is set only in the constructor, so a daemon that turns up later does not make
    // opens succeed.
    if (!answered_) return StreamResult::DeviceError;
    // A PipewirePlayback** does not convert to a PlaybackStream**, so the open fills a local of
    // the derived type first.
    PipewirePlayback* opened = nullptr;
    const StreamResult result = PipewirePlayback::open(
        &opened, format, callback, instance,
        PipewireStreamShared{parts_->connection, counters_, parts_->startMark, parts_->link});
    *stream = opened;
    return result;
}

StreamResult PipewireBackend::openCapture(CaptureStream** stream,
                                          const StreamFormat& format) noexcept {
    *stream = nullptr;
    if (!answered_) return StreamResult::DeviceError;
    PipewireCapture* opened = nullptr;
    const StreamResult result = PipewireCapture::open(
        &opened, format,
        PipewireStreamShared{parts_->connection, counters_, parts_->startMark, parts_->link});
    *stream = opened;
    return result;
}

}  // namespace brimvale
