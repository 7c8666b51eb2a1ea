#pragma once
// Whether sound can flow over the native connection: a stream is lost from
// the moment its server connection or the stream itself fails until it runs
// again on a new one. Written on the mainloop thread, read from any thread
// (the user interface polls it); never waits.

#include <atomic>

#include "audio/stream_health.h"

namespace brimvale {

struct PulseLinkState {
    std::atomic<bool> playbackLost{false};
    std::atomic<bool> captureLost{false};

    StreamHealth health() const noexcept {
        if (playbackLost.load(std::memory_order_acquire)) return StreamHealth::PlaybackLost;
        if (captureLost.load(std::memory_order_acquire)) return StreamHealth::CaptureLost;
        return StreamHealth::Flowing;
    }
};

}  // namespace brimvale
