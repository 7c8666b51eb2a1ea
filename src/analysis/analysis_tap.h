#pragma once
// The spectrum window's tap on the signal chain: while someone listens, each
// block event copies the block it has just handled, input and output, into a
// lock-free queue, and the window drains it on its own thread. The queue is
// fixed for the whole run; a block that finds it full is dropped and counted.

#include <atomic>
#include <cstdint>
#include <optional>

#include "audio/spsc_queue.h"
#include "dsp/block_observer.h"
#include "tapped_block.h"

namespace brimvale {

// Copies one block and what the chain did with it: for every tap on the chain.
void tapBlock(TappedBlock& block, const Sample* input, const Sample* output,
              const SignalChain& chain) noexcept;

class AnalysisTap final : public BlockObserver {
public:
    // About 2.5 s of blocks: the window drains ten times a second.
    static constexpr std::size_t kQueuedBlocks = 64;

    // Block-event thread.
    void blockProcessed(const Sample* input, const Sample* output,
                        const SignalChain& chain) noexcept override;

    // Reader's thread (one reader). Blocks are queued only between listen(true)
    // and listen(false); a reader that stops listening should drain what is left.
    void listen(bool on) noexcept { listening_.store(on, std::memory_order_release); }
    bool listening() const noexcept { return listening_.load(std::memory_order_acquire); }
    std::optional<TappedBlock> next() noexcept { return queue_.pop(); }
    std::uint64_t dropped() const noexcept { return dropped_.load(std::memory_order_relaxed); }

private:
    std::atomic<bool> listening_{false};
    std::atomic<std::uint64_t> dropped_{0};
    SpscQueue<TappedBlock, kQueuedBlocks> queue_;
};

}  // namespace brimvale
