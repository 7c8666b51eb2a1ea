/*
 * Hands each block, stamped with the clock, to the writer thread's queue; refused blocks are
 * counted and the count travels with the next block that fits.
 */
#include "recording_tap.h"

#include "analysis/analysis_tap.h"

namespace brimvale {

void RecordingTap::blockProcessed(const Sample* input, const Sample* output,
                                  const SignalChain& chain) noexcept {
    if (!listening_.load(std::memory_order_acquire)) {
        lostSinceLast_ = 0;
        return;
    }
    staging_.clockMicros = clock_.nowMicros();
    tapBlock(staging_.tapped, input, output, chain);
    staging_.lostBefore = lostSinceLast_;
    if (queue_.push(staging_)) {
        lostSinceLast_ = 0;
    } else {
        // Two refusals in a row make the next accepted block carry lostBefore 2.
        ++lostSinceLast_;
        blocksLost_.fetch_add(1, std::memory_order_relaxed);
    }
}

}  // namespace brimvale
