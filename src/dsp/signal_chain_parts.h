#pragma once
// Everything one signal chain reads, owned together: the slider mirror, the
// settings, the gain table (zero until fillGainTable), one canceller and its
// retune hand-over, and the chain that ties them. Not copyable or movable:
// the chain holds references to its neighbours.

#include "block_processor.h"

namespace brimvale {

struct SignalChainParts {
    SignalChainParts() = default;
    SignalChainParts(const SignalChainParts&) = delete;
    SignalChainParts& operator=(const SignalChainParts&) = delete;

    AtomicSliderPositions sliders;
    LiveSettings settings{sliders};
    GainTable gains{};
    HumCanceller canceller;
    HumRetuneRequest retune;
    SignalChain chain{settings, gains, canceller, retune};
};

}  // namespace brimvale
