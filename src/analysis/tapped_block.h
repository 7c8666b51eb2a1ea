#pragma once
// One block as the spectrum window receives it from the block event: what was
// heard (the input), what was played (the output), and what the chain did.

#include <array>
#include <cstdint>

#include "dsp/block.h"
#include "dsp/canceller_choice.h"
#include "dsp/processing_mode.h"

namespace brimvale {

struct TappedBlock {
    std::array<Sample, kBlockSamples> input{};
    std::array<Sample, kBlockSamples> output{};
    ProcessingMode mode = ProcessingMode::StraightThru;
    CancellerChoice canceller = CancellerChoice::Standard;
    float gain = 1.0f;  // the Volume gain the hum modes applied to the output
    // Times the standard canceller's stability guard acted since its last
    // restart (a hum box ticked, or the canceller chosen again).
    std::uint64_t guardActions = 0;
    // The second buzz the hum modes removed, Hz; 0 when none was.
    double otherBuzzHz = 0.0;
};

}  // namespace brimvale
