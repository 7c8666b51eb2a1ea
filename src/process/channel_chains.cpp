/*
 * Splits interleaved frames into one block per channel, runs each through its own cancellers and
 * the shared settings, and interleaves the results again. Canceller state carries over from call
 * to call, so blocks must arrive in recording order. The scratch blocks are shared by the
 * channels, which are processed one after another.
 */
#include "channel_chains.h"

#include <algorithm>

#include "dsp/block_swell_limit.h"

namespace brimvale {

// settings_ is built on sliders_, so sliders_ must stay declared before it.
ChannelChains::ChannelChains(ProcessingMode mode, int volumePosition, int feedbackPosition,
                             double sampleRate, int channelCount, bool stabilityGuard,
                             CancellerChoice canceller)
    : channelCount_(channelCount),
      sampleRate_(sampleRate),
      feedback_(feedbackFromPosition(feedbackPosition)),
      sliders_(volumePosition, feedbackPosition),
      settings_(sliders_),
      blockIn_(kBlockSamples),
      withoutOtherBuzz_(kBlockSamples),
      blockOut_(kBlockSamples) {
    fillGainTable(gains_);
    settings_.setMode(mode);
    settings_.setCanceller(canceller);
    const bool hum = isHumMode(mode);
    const double humFrequency = humFrequencyOf(mode);
    channels_.reserve(static_cast<std::size_t>(channelCount));
    for (int c = 0; c < channelCount; ++c) {
        auto channel = std::make_unique<Channel>();
        channel->canceller.setGuardEnabled(stabilityGuard);  // before the configure it applies to
        // The live program configures for its own fixed rate; a recording's
        // canceller must follow the recording's rate instead.
        channel->tracking.inUse = canceller;  // chosen for the whole file: never switched
        // Only the chosen canceller is configured. The choice in settings_ and inUse must agree,
        // or the first block would restart the canceller just configured here.
        if (hum && canceller == CancellerChoice::Tracking) {
            channel->tracking.canceller.configure(sampleRate, humFrequency);
        } else if (hum) {
            channel->canceller.configure(sampleRate, humFrequency);
        }
        channels_.push_back(std::move(channel));
    }
}

// One range check serves both cancellers; the build fails if their limits ever differ. A NaN rate
// fails both comparisons and is refused.
bool ChannelChains::acceptsSampleRate(double sampleRate) noexcept {
    static_assert(TrackingCanceller::kMinSampleRate == HumCanceller::kMinSampleRate &&
                  TrackingCanceller::kMaxSampleRate == HumCanceller::kMaxSampleRate);
    return sampleRate >= HumCanceller::kMinSampleRate && sampleRate <= HumCanceller::kMaxSampleRate;
}

// The flag is set only after configureBuzz accepts the values, so processFrames never runs an
// unconfigured series. The series belongs to Channel and is not the one inside its TrackingSlot.
bool ChannelChains::removeOtherBuzz(int channel, double fundamental) noexcept {
    if (channel < 0 || channel >= channelCount_) return false;
    Channel& c = *channels_[std::size_t(channel)];
    if (c.otherBuzz.configureBuzz(sampleRate_, fundamental) != 0) return false;
    c.otherBuzzOn = true;
    return true;
}

// With two channels, frame 3 of channel 1 is at index 3 * 2 + 1 = 7. Each channel's samples are
// read before that channel's are written, so input and output may be the same buffer. Frames
// beyond kBlockSamples are ignored, and a count of zero still runs a silent block through every
// chain.
void ChannelChains::processFrames(const Sample* input, Sample* output, int frameCount) noexcept {
    const int frames = std::clamp(frameCount, 0, kBlockSamples);
    for (int c = 0; c < channelCount_; ++c) {
        for (int i = 0; i < frames; ++i) blockIn_[std::size_t(i)] = input[i * channelCount_ + c];
        // Without this, the tail would still hold samples of the channel or block processed
        // before.
        std::fill(blockIn_.begin() + frames, blockIn_.end(), Sample{0});
        Channel& channel = *channels_[std::size_t(c)];
        if (channel.otherBuzzOn) {
            // Before the chain: the mains canceller, standard or tracking,
            // then meets its own hum alone, and the volume comes after both.
            channel.otherBuzz.process(blockIn_.data(), withoutOtherBuzz_.data(), kBlockSamples,
                                      feedback_, 1.0f);
        }
        processBlock(
            channel.otherBuzzOn ? withoutOtherBuzz_.data() : blockIn_.data(), blockOut_.data(),
            SignalChain{settings_, gains_, channel.canceller, channel.retune, &channel.tracking});
        // processBlock saw only the block without the second buzz, so the limit is applied here
        // against the original input. That is why the removal writes to a separate buffer and
        // leaves blockIn_ intact.
        if (channel.otherBuzzOn) {
            const int volume = settings_.sliders().volumePosition();
            limitBlockSwell(blockIn_.data(), blockOut_.data(), gains_[std::size_t(volume)]);
        }
        for (int i = 0; i < frames; ++i) output[i * channelCount_ + c] = blockOut_[std::size_t(i)];
    }
}

}  // namespace brimvale
