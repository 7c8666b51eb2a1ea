#pragma once
// Which canceller the hum modes run.

namespace brimvale {

enum class CancellerChoice : int {
    Standard = 0,  // HumCanceller: the canceller of the hum boxes, as defined
    Tracking = 1,  // TrackingCanceller: follows the mains, for buzz and held notes
};

}  // namespace brimvale
