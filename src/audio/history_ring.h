#pragma once
// The last 300 seconds of processed output. Slot i is also playback buffer i:
// a block is written here once and played straight from this memory.
// Slots are contiguous in slot order, so any run of consecutive slots is one
// contiguous run of samples.

#include <array>

#include "dsp/block.h"

namespace brimvale {

inline constexpr int kHistorySlots = 7500;  // 300 s
inline constexpr int kCaptureBuffers = 3;

struct HistoryRing {
    std::array<Sample, std::size_t{kHistorySlots} * kBlockSamples> samples;

    Sample* slot(int index) noexcept { return samples.data() + std::size_t(index) * kBlockSamples; }
    const Sample* slot(int index) const noexcept {
        return samples.data() + std::size_t(index) * kBlockSamples;
    }
};

static_assert(sizeof(HistoryRing) == 13'230'000);

}  // namespace brimvale
