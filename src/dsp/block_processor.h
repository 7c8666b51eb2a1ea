#pragma once
// Turns one captured block into one output block according to the current mode.

#include "block.h"
#include "block_observer.h"
#include "canceller_choice.h"
#include "gain_table.h"
#include "hum_canceller.h"
#include "hum_retune_request.h"
#include "live_settings.h"

namespace brimvale {

struct TrackingSlot;

// Everything processBlock reads besides the two blocks.
struct SignalChain {
    const LiveSettings& settings;
    const GainTable& gains;
    HumCanceller& canceller;
    HumRetuneRequest& retune;  // applied before the next hum-mode block
    // Where the settings' canceller choice can be honoured; without it the
    // hum modes always run `canceller`.
    TrackingSlot* tracking = nullptr;
    // Sees each block once it is written; set before the streams start, never
    // changed while they run.
    BlockObserver* observer = nullptr;
};

// Reads the mode once; in the hum modes reads the canceller choice, restarts
// the chosen canceller when the choice changed since the last hum-mode block
// or a retune is pending, then reads the Volume and then the Feedback
// position once each, and (with a tracking slot) the second buzz's
// fundamental, whose series it runs on the input first. Writes all
// kBlockSamples samples of
// output, then shows both blocks to the chain's observer, if any. input and
// output are different buffers. Never allocates or blocks.
void processBlock(const Sample* input, Sample* output, const SignalChain& chain) noexcept;

// The Feedback position (0..100) as the canceller's feedback factor.
float feedbackFromPosition(int position) noexcept;

}  // namespace brimvale
