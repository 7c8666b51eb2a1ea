#pragma once
// Where capture begins after a start: the moment playback begins taking the
// queued blocks, as the playback backend tells it (the time of its first
// callback, or what the server has taken) since the restart. Capture keeps nothing that reached its
// device earlier, so the program's delay from input to output is its three blocks plus the output's
// own latency, whatever the phase of the two streams' callbacks. Set by the
// playback callback, read by the capture callback; never waits.

#include <atomic>
#include <optional>

namespace brimvale {

class PlaybackStartMark {
public:
    // Before playback restarts.
    void clear() noexcept { time_.store(kUnset, std::memory_order_release); }
    void set(double time) noexcept { time_.store(time, std::memory_order_release); }
    std::optional<double> get() const noexcept {
        const double time = time_.load(std::memory_order_acquire);
        if (time == kUnset) return std::nullopt;
        return time;
    }

private:
    static constexpr double kUnset = -1.0;
    std::atomic<double> time_{kUnset};
};

}  // namespace brimvale
