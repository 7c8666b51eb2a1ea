#pragma once
// Which canceller the hum modes run, and the tracking canceller's place in a
// signal chain.

#include "tracking_canceller.h"

namespace brimvale {

enum class CancellerChoice : int {
    Standard = 0,  // HumCanceller: the canceller of the hum boxes, as defined
    Tracking = 1,  // TrackingCanceller: follows the mains, for buzz and held notes
};

// The tracking canceller of one chain, with the choice the chain's last
// hum-mode block ran: a block that finds another choice in the settings
// restarts the chosen canceller before it runs it. Block-event thread only.
struct TrackingSlot {
    TrackingCanceller canceller;
    CancellerChoice inUse = CancellerChoice::Standard;
};

}  // namespace brimvale
