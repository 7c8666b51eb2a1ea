// The road of a block through the running pump, on the simulated device's clock:
// what is played when, and the indices from the first event on.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "audio_rig.h"

namespace brimvale {
namespace {

using test::AudioRig;

// A signal that tells every sample apart and is never zero.
Sample signalAt(std::uint64_t index) { return Sample(1 + index % 30011); }

constexpr int kDelaySamples = 3 * kBlockSamples;  // 120 ms

TEST(BlockPumpTiming, StraightThroughPlaysTheInputDelayedBy2646SamplesAfterSilence) {
    AudioRig rig;
    rig.device.setCaptureSource(signalAt);
    ASSERT_EQ(rig.devices.start(), "");
    constexpr int kTicks = 50;
    rig.device.advance(kTicks);

    const std::vector<Sample> played = rig.device.playedSamples();
    ASSERT_EQ(played.size(), std::size_t{kTicks} * kBlockSamples);
    for (int i = 0; i < kDelaySamples; ++i) ASSERT_EQ(played[std::size_t(i)], 0) << "sample " << i;
    for (std::size_t i = kDelaySamples; i < played.size(); ++i) {
        ASSERT_EQ(played[i], signalAt(i - kDelaySamples)) << "sample " << i;
    }
}

}  // namespace
}  // namespace brimvale
