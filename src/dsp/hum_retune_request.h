#pragma once
// Hands a new mains frequency from the user-interface thread to the block-event
// thread, which restarts the canceller with it before the next hum-mode block.
// This keeps configure and process on one thread, so they can never overlap,
// and neither side ever waits for the other.

#include <atomic>

namespace brimvale {

class HumRetuneRequest {
public:
    // User-interface thread. Call before storing the hum mode, so that a block
    // that sees the new mode also sees the request.
    void request(int humFrequency) noexcept {
        pending_.store(humFrequency, std::memory_order_release);
    }

    // Block-event thread: the requested frequency, or 0 when none is pending.
    int take() noexcept { return pending_.exchange(0, std::memory_order_acq_rel); }

    // The request still waiting, 0 for none, without taking it; for checks from outside.
    int pending() const noexcept { return pending_.load(std::memory_order_acquire); }

private:
    std::atomic<int> pending_{0};
};

}  // namespace brimvale
