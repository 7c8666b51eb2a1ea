#pragma once
// Two buzz series in one chain, each kept within about 0.8 dB of its own
// input, can add their swells where their harmonics meet (300 Hz belongs to
// 50, 60 and 75 Hz alike). This holds a whole block to its input instead.

#include "block.h"

namespace brimvale {

// When the block of output is louder than the input times gain by more than
// kMostSwellDb, it becomes the input times gain plus the largest share of the
// difference that keeps it within that; otherwise it is left as it is.
// Arithmetic in IEEE double with +, -, *, / and sqrt only; samples truncated
// toward zero, as the cancellers write them.
inline constexpr double kMostSwellDb = 0.9;
void limitBlockSwell(const Sample* input, Sample* output, float gain) noexcept;

}  // namespace brimvale
