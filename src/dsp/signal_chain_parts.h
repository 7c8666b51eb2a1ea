#pragma once
// Everything one signal chain reads, owned together: the slider mirror, the
// settings, the gain table (zero until fillGainTable), the canceller and its
// retune hand-over, the tracking canceller, and the chain that ties them. Not
// copyable or movable: the chain holds references to its neighbours.

#include "block_processor.h"
#include "tracking_slot.h"

namespace brimvale {

struct SignalChainParts {
    // customSliders, when given, stands in for the slider mirror as what the
    // chain reads (a test's instrumented sliders); it must outlive the parts.
    explicit SignalChainParts(const SliderPositions* customSliders = nullptr) noexcept
        : settings(customSliders != nullptr ? *customSliders : sliders) {}
    SignalChainParts(const SignalChainParts&) = delete;
    SignalChainParts& operator=(const SignalChainParts&) = delete;

    AtomicSliderPositions sliders;
    LiveSettings settings;
    GainTable gains{};
    HumCanceller canceller;
    HumRetuneRequest retune;
    TrackingSlot tracking;
    SignalChain chain{settings, gains, canceller, retune, &tracking};

    // The panel's way into a mode: a hum mode first asks for the canceller to
    // start afresh for its frequency, then the mode is stored, so a block that
    // sees the mode also sees the request. User-interface thread.
    void selectMode(ProcessingMode mode) noexcept {
        if (isHumMode(mode)) retune.request(humFrequencyOf(mode));
        settings.setMode(mode);
    }
};

}  // namespace brimvale
