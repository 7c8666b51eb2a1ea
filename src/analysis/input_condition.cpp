/*
 * Puts the state of the input into words and counts how long its samples have stood still. Each
 * block extends or breaks two runs, one of blocks at a single value and one of blocks within 1 of
 * zero; the verdict compares both with one second of blocks. One block that moves is enough to end
 * a verdict.
 */
#include "input_condition.h"

#include <algorithm>
#include <cstdlib>

#include "level_meter.h"

namespace brimvale {

std::string_view conditionText(InputCondition condition) noexcept {
    switch (condition) {
        case InputCondition::Fine: return "";
        case InputCondition::StreamLost:
            return "The sound stream is lost: waiting for it to come back.";
        case InputCondition::NoBlocks: return "No sound is arriving: the streams have stopped.";
        case InputCondition::Silent:
            return "The input is silent: is the receiver connected, and the input not muted?";
        case InputCondition::StuckAtFullScale:
            return "The input is stuck at full scale: check the receiver, preamp and cable.";
        case InputCondition::Stuck:
            return "The input is stuck at one value: check the input device.";
        case InputCondition::Clipped: return "The input clipped: turn the receiver or preamp down.";
    }
    return "";
}

void StillnessWatch::addBlock(const Sample* block) noexcept {
    const int first = block[0];
    bool still = true;
    bool quiet = true;
    for (int n = 0; n < kBlockSamples; ++n) {
        still = still && block[n] == first;
        quiet = quiet && std::abs(int(block[n])) <= 1;
    }
    // A still block at another value starts a new run: all 5s, then all 7s, takes the count back
    // to 1.
    if (still && stillBlocks_ > 0 && first == stillValue_) {
        stillBlocks_ = std::min(stillBlocks_ + 1, kBlocks);
    } else {
        stillBlocks_ = still ? 1 : 0;
        stillValue_ = first;
    }
    quietBlocks_ = quiet ? std::min(quietBlocks_ + 1, kBlocks) : 0;
}

InputCondition StillnessWatch::condition() const noexcept {
    // Asked first, since an input stuck at 0 fills both counts and must read as silent.
    if (quietBlocks_ >= kBlocks) return InputCondition::Silent;
    if (stillBlocks_ >= kBlocks) {
        return atFullScale(Sample(stillValue_)) ? InputCondition::StuckAtFullScale
                                                : InputCondition::Stuck;
    }
    return InputCondition::Fine;
}

}  // namespace brimvale
