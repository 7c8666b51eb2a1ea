#pragma once
// One signal chain per channel of a recording: interleaved frames go through
// processBlock a block at a time, exactly as the live program processes its
// capture blocks.

#include <memory>
#include <vector>

#include "dsp/block.h"
#include "dsp/block_processor.h"
#include "dsp/gain_table.h"
#include "dsp/hum_canceller.h"
#include "dsp/hum_retune_request.h"
#include "dsp/live_settings.h"
#include "dsp/tracking_slot.h"

namespace brimvale {

class ChannelChains {
public:
    // sampleRate matters only in the hum modes, where every channel's canceller
    // is configured for it; check it with acceptsSampleRate first. Without
    // stabilityGuard the standard cancellers run their literal arithmetic.
    ChannelChains(ProcessingMode mode, int volumePosition, int feedbackPosition, double sampleRate,
                  int channelCount, bool stabilityGuard = true,
                  CancellerChoice canceller = CancellerChoice::Standard);

    static bool acceptsSampleRate(double sampleRate) noexcept;

    // From now on the channel also loses a second buzz of the given
    // fundamental (TrackingCanceller::configureBuzz's range), by a second
    // tracked series run on its input before the chain. Returns false (and
    // changes nothing) when the fundamental or the rate is out of range.
    bool removeOtherBuzz(int channel, double fundamental) noexcept;

    // Processes frameCount (at most kBlockSamples) interleaved frames into output,
    // also interleaved. A shorter run is processed as a block padded with
    // silence and only its own frames are written: call it so only for the last
    // block of a recording.
    void processFrames(const Sample* input, Sample* output, int frameCount) noexcept;

    int channelCount() const noexcept { return channelCount_; }

private:
    struct Channel {
        HumCanceller canceller;
        HumRetuneRequest retune;  // never requested: configured for the file's rate up front
        TrackingSlot tracking;
        TrackingCanceller otherBuzz;
        bool otherBuzzOn = false;
    };

    int channelCount_;
    double sampleRate_;
    float feedback_;
    AtomicSliderPositions sliders_;
    LiveSettings settings_;
    GainTable gains_{};
    std::vector<std::unique_ptr<Channel>> channels_;
    std::vector<Sample> blockIn_;
    std::vector<Sample> withoutOtherBuzz_;  // the block with the second buzz taken out
    std::vector<Sample> blockOut_;
};

}  // namespace brimvale
