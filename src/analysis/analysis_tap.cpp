/*
 * Copies a handled block's samples, together with the chain's state at that moment, into a queue
 * for the reader's thread.
 */
#include "analysis_tap.h"

#include <algorithm>

#include "dsp/block_processor.h"
#include "dsp/tracking_slot.h"

namespace brimvale {

void tapBlock(TappedBlock& block, const Sample* input, const Sample* output,
              const SignalChain& chain) noexcept {
    std::copy_n(input, kBlockSamples, block.input.begin());
    std::copy_n(output, kBlockSamples, block.output.begin());
    block.mode = chain.settings.mode();
    // A chain without a tracking slot is reported as using the standard canceller.
    block.canceller = chain.tracking != nullptr ? chain.tracking->inUse : CancellerChoice::Standard;
    block.gain = chain.gains[static_cast<std::size_t>(chain.settings.sliders().volumePosition())];
    block.guardActions = chain.canceller.guard().actions();
    // Otherwise the field keeps what the caller's block held, so pass a new block each time, as
    // blockProcessed does. The slot's value is in thousandths: 60050 gives 60.05 Hz.
    if (chain.tracking != nullptr && chain.tracking->otherBuzzRunning) {
        block.otherBuzzHz = chain.tracking->otherBuzzInUse * 0.001;
    }
}

void AnalysisTap::blockProcessed(const Sample* input, const Sample* output,
                                 const SignalChain& chain) noexcept {
    // Checked first, so nothing is copied while nobody listens.
    if (!listening_.load(std::memory_order_acquire)) return;
    TappedBlock block;
    tapBlock(block, input, output, chain);
    if (!queue_.push(block)) dropped_.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace brimvale
