#pragma once
// Whether sound can flow on the native PipeWire path. A direction carries no
// sound while the daemon is away, and also while its stream, though expected
// to run, is not woken by the graph: its node or device was removed, the
// stream failed and waits to be made again, or the session manager has not
// linked it yet. The process callbacks note each wake-up; the user
// interface reads the state from its own thread; nothing here waits.

#include <atomic>
#include <cstdint>

#include "audio/stream_health.h"
#include "pipewire_stream_rules.h"

namespace brimvale {

class PipewireDirectionState {
public:
    // Open (capture) or open and playing (playback): the graph should wake it.
    void expect(bool expected) noexcept {
        if (expected) lastWakeNs_.store(pipewire_rules::steadyNs(), std::memory_order_relaxed);
        expected_.store(expected, std::memory_order_release);
    }
    // Loop thread: the stream is gone; it counts as silent until woken again.
    void lost() noexcept { lost_.store(true, std::memory_order_release); }
    // Data thread, each process call.
    void woke(std::int64_t nowNs) noexcept {
        lastWakeNs_.store(nowNs, std::memory_order_relaxed);
        if (lost_.load(std::memory_order_relaxed)) lost_.store(false, std::memory_order_release);
    }
    bool silent(std::int64_t nowNs) const noexcept {
        if (!expected_.load(std::memory_order_acquire)) return false;
        if (lost_.load(std::memory_order_acquire)) return true;
        const std::int64_t bound =
            std::chrono::duration_cast<std::chrono::nanoseconds>(pipewire_rules::kSilentBound)
                .count();
        return nowNs - lastWakeNs_.load(std::memory_order_relaxed) > bound;
    }
    bool expected() const noexcept { return expected_.load(std::memory_order_acquire); }

private:
    std::atomic<bool> expected_{false};
    std::atomic<bool> lost_{false};
    std::atomic<std::int64_t> lastWakeNs_{0};
};

struct PipewireLinkState {
    PipewireDirectionState playback;
    PipewireDirectionState capture;

    StreamHealth health(bool connected) const noexcept {
        const std::int64_t now = pipewire_rules::steadyNs();
        if (playback.expected() && (!connected || playback.silent(now)))
            return StreamHealth::PlaybackLost;
        if (capture.expected() && (!connected || capture.silent(now)))
            return StreamHealth::CaptureLost;
        return StreamHealth::Flowing;
    }
};

}  // namespace brimvale
