#pragma once
// The recorder's hand-off from the block event: while recording, each block
// event copies its block, input and output, with the system clock's reading,
// into a lock-free queue that the writer thread drains. Nothing here
// allocates, locks, waits or touches the disk.
//
// The queue holds 512 blocks (20.48 s of sound, about 1.8 MB, fixed for the
// run): the writer can be held up by the disk for that long and lose nothing.
// A block that finds it full is counted and handed over as silence with the
// next block that fits, so the recording's timeline never slips.

#include <atomic>
#include <cstdint>
#include <optional>

#include "analysis/tapped_block.h"
#include "audio/spsc_queue.h"
#include "dsp/block_observer.h"
#include "utc_clock.h"

namespace brimvale {

struct RecordedBlock {
    TappedBlock tapped;
    std::int64_t clockMicros = 0;  // the system clock when the block event ran
    std::int64_t lostBefore = 0;   // blocks before this one that found the queue full
};

class RecordingTap final : public BlockObserver {
public:
    static constexpr std::size_t kQueuedBlocks = 512;

    explicit RecordingTap(const UtcClock& clock) noexcept : clock_(clock) {}

    // Block-event thread.
    void blockProcessed(const Sample* input, const Sample* output,
                        const SignalChain& chain) noexcept override;

    // The writer's thread (one consumer).
    void listen(bool on) noexcept { listening_.store(on, std::memory_order_release); }
    bool listening() const noexcept { return listening_.load(std::memory_order_acquire); }
    const RecordedBlock* front() const noexcept { return queue_.front(); }
    void pop() noexcept { queue_.pop(); }
    std::uint64_t blocksLost() const noexcept {
        return blocksLost_.load(std::memory_order_relaxed);
    }

private:
    const UtcClock& clock_;
    std::atomic<bool> listening_{false};
    std::atomic<std::uint64_t> blocksLost_{0};
    std::int64_t lostSinceLast_ = 0;  // the block event's own
    RecordedBlock staging_;           // the block event's own: built here, copied in
    SpscQueue<RecordedBlock, kQueuedBlocks> queue_;
};

}  // namespace brimvale
