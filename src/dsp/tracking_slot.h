#pragma once
// The tracking canceller's place in a signal chain.

#include "block.h"
#include "canceller_choice.h"
#include "tracking_canceller.h"

namespace brimvale {

// The tracking canceller of one chain, with the choice the chain's last
// hum-mode block ran: a block that finds another choice in the settings
// restarts the chosen canceller before it runs it. Block-event thread only.
struct TrackingSlot {
    TrackingCanceller canceller;
    CancellerChoice inUse = CancellerChoice::Standard;

    // The second series, run on the input before either mains canceller, and
    // the fundamental (millihertz) it was last started for, 0 while off and
    // -1 when it is to start afresh.
    TrackingCanceller otherBuzz;
    int otherBuzzInUse = 0;
    bool otherBuzzRunning = false;  // started: the fundamental was in its range
    Sample withoutOtherBuzz[kBlockSamples] = {};
};

}  // namespace brimvale
