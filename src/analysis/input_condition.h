#pragma once
// What is wrong with the input, if anything, in words for the window: a
// stream that is lost or has stopped delivering, an input that is silent or
// stuck at one value (at full scale, typically a disconnected or overdriven
// converter), or one that clipped in the last few seconds.

#include <string_view>

#include "dsp/block.h"

namespace brimvale {

enum class InputCondition {
    Fine,
    StreamLost,  // the sound server or device went away
    NoBlocks,    // no block has arrived for a while
    Silent,      // digital silence, or all but
    StuckAtFullScale,
    Stuck,  // one value throughout, not zero and not full scale
    Clipped,
};

std::string_view conditionText(InputCondition condition) noexcept;

// Follows the input block by block: whether it has been silent or stuck for
// the last second.
class StillnessWatch {
public:
    static constexpr int kBlocks = kBlocksPerSecond;  // one second

    void addBlock(const Sample* block) noexcept;
    // Silent, StuckAtFullScale, Stuck, or Fine.
    InputCondition condition() const noexcept;

private:
    int stillBlocks_ = 0;  // blocks in a row all at stillValue_
    int stillValue_ = 0;
    int quietBlocks_ = 0;  // blocks in a row no louder than +-1
};

}  // namespace brimvale
