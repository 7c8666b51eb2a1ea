#pragma once
// Turns one captured block into one output block according to the current mode.

#include "block.h"
#include "gain_table.h"
#include "hum_canceller.h"
#include "hum_retune_request.h"
#include "live_settings.h"

namespace brimvale {

// Everything processBlock reads besides the two blocks.
struct SignalChain {
    const LiveSettings& settings;
    const GainTable& gains;
    HumCanceller& canceller;
    HumRetuneRequest& retune;  // applied before the next hum-mode block
};

// Reads the mode once; in the hum modes first applies a pending retune, then
// reads the Volume and then the Feedback position once each. Writes all kBlockSamples samples of
// output. input and output are different buffers. Never allocates or blocks.
void processBlock(const Sample* input, Sample* output, const SignalChain& chain) noexcept;

// The Feedback position (0..100) as the canceller's feedback factor.
float feedbackFromPosition(int position) noexcept;

}  // namespace brimvale
