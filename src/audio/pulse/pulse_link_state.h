#pragma once
// Whether sound can flow over the native connection: a stream is lost from
// the moment its server connection or the stream itself fails until it runs
// again on a new one. Written on the mainloop thread, read from any thread
// (the user interface polls it); never waits.

#include <atomic>

namespace brimvale {

enum class PulseLink {
    Flowing,
    PlaybackLost,  // reported first: without playback no block moves at all
    CaptureLost,
};

struct PulseLinkState {
    std::atomic<bool> playbackLost{false};
    std::atomic<bool> captureLost{false};

    PulseLink link() const noexcept {
        if (playbackLost.load(std::memory_order_acquire)) return PulseLink::PlaybackLost;
        if (captureLost.load(std::memory_order_acquire)) return PulseLink::CaptureLost;
        return PulseLink::Flowing;
    }
};

}  // namespace brimvale
