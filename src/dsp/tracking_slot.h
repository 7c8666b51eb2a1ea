#pragma once
// The tracking canceller's place in a signal chain.

#include "canceller_choice.h"
#include "tracking_canceller.h"

namespace brimvale {

// The tracking canceller of one chain, with the choice the chain's last
// hum-mode block ran: a block that finds another choice in the settings
// restarts the chosen canceller before it runs it. Block-event thread only.
struct TrackingSlot {
    TrackingCanceller canceller;
    CancellerChoice inUse = CancellerChoice::Standard;
};

}  // namespace brimvale
