#include "block_processor.h"

#include <cstring>

#include "block_swell_limit.h"
#include "tracking_slot.h"

namespace brimvale {
namespace {

constexpr int kHalfBlock = kBlockSamples / 2;  // 441

// 40 ms of input squeezed into 20 ms and played twice: every frequency doubles.
void doubleFrequency(const Sample* input, Sample* output) noexcept {
    for (int i = 0; i < kHalfBlock; ++i) {
        output[kHalfBlock + i] = input[2 * i];
        output[i] = output[kHalfBlock + i];
    }
}

// The first 20 ms of input, each sample twice: every frequency halves.
void halfFrequency(const Sample* input, Sample* output) noexcept {
    for (int i = 0; i < kHalfBlock; ++i) {
        output[2 * i + 1] = input[i];
        output[2 * i] = output[2 * i + 1];
    }
}

void writeBlock(const Sample* input, Sample* output, const SignalChain& chain) noexcept;

// The input with the second buzz taken out, when one is chosen: the second
// series runs first so either mains canceller meets its own hum alone.
const Sample* withoutOtherBuzz(const Sample* input, TrackingSlot& slot, int millihertz,
                               float feedback) noexcept {
    if (millihertz != slot.otherBuzzInUse) {
        slot.otherBuzzInUse = millihertz;
        slot.otherBuzzRunning = millihertz > 0 && slot.otherBuzz.configureBuzz(
                                                      double{kSampleRate}, millihertz * 0.001) == 0;
    }
    if (!slot.otherBuzzRunning) return input;
    slot.otherBuzz.process(input, slot.withoutOtherBuzz, kBlockSamples, feedback, 1.0f);
    return slot.withoutOtherBuzz;
}

}  // namespace

float feedbackFromPosition(int position) noexcept {
    constexpr float kPositionScale = 0.01f;
    return static_cast<float>(static_cast<double>(position) * double{kPositionScale});
}

void processBlock(const Sample* input, Sample* output, const SignalChain& chain) noexcept {
    writeBlock(input, output, chain);
    if (chain.observer != nullptr) chain.observer->blockProcessed(input, output, chain);
}

namespace {

void writeBlock(const Sample* input, Sample* output, const SignalChain& chain) noexcept {
    switch (chain.settings.mode()) {
        case ProcessingMode::StraightThru: std::memcpy(output, input, kBlockBytes); return;
        case ProcessingMode::DoubleFrequency: doubleFrequency(input, output); return;
        case ProcessingMode::HalfFrequency: halfFrequency(input, output); return;
        case ProcessingMode::HumNull60:
        case ProcessingMode::HumNull50: {
            // The mode was read first: a retune requested before this mode was
            // stored is visible here and is applied before the block.
            const CancellerChoice choice =
                chain.tracking != nullptr ? chain.settings.canceller() : CancellerChoice::Standard;
            int humFrequency = chain.retune.take();
            if (chain.tracking != nullptr && choice != chain.tracking->inUse) {
                // A clean start for the canceller taken up, as a hum box gives.
                chain.tracking->inUse = choice;
                humFrequency = humFrequencyOf(chain.settings.mode());
            }
            const bool tracking = choice == CancellerChoice::Tracking;
            if (humFrequency != 0) {
                // The second series starts afresh with the mains canceller: blocks
                // of other modes have broken its phase.
                if (chain.tracking != nullptr) chain.tracking->otherBuzzInUse = -1;
                if (tracking) {
                    chain.tracking->canceller.configure(double{kSampleRate}, double(humFrequency));
                } else {
                    chain.canceller.configure(double{kSampleRate}, double(humFrequency));
                }
            }
            const int volume = chain.settings.sliders().volumePosition();
            const int feedback = chain.settings.sliders().feedbackPosition();
            const float feedbackFactor = feedbackFromPosition(feedback);
            const float gain = chain.gains[static_cast<std::size_t>(volume)];
            const Sample* source =
                chain.tracking != nullptr
                    ? withoutOtherBuzz(input, *chain.tracking, chain.settings.otherBuzzMillihertz(),
                                       feedbackFactor)
                    : input;
            if (tracking) {
                chain.tracking->canceller.process(source, output, kBlockSamples, feedbackFactor,
                                                  gain);
            } else {
                chain.canceller.process(source, output, kBlockSamples, feedbackFactor, gain);
            }
            if (source != input) limitBlockSwell(input, output, gain);
            return;
        }
    }
    // Unreachable for a stored mode; keep the output defined all the same.
    std::memset(output, 0, kBlockBytes);
}

}  // namespace

}  // namespace brimvale
