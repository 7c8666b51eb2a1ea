#pragma once
// Input whose every sample says where in the input it lies, and the reading
// of the blocks a capture stream hands the pump: each is silence or a whole
// block of that input following on from the last one, with the input left
// out between them added up exactly, however much it was.

#include <algorithm>
#include <cstdint>

#include "dsp/block.h"

namespace brimvale::test {

// Samples at even positions count up through 1..kNumberedSpan, those at odd
// positions count its turns down from -1: never zero, and any two neighbours
// give the position, for the first 2^29 samples.
inline constexpr std::int64_t kNumberedSpan = 16384;

inline Sample numberedSampleAt(std::int64_t position) {
    const std::int64_t pair = position / 2;
    return position % 2 == 0 ? Sample(1 + pair % kNumberedSpan)
                             : Sample(-1 - pair / kNumberedSpan % kNumberedSpan);
}

// Where a block of numbered input begins, read from its first three samples
// (the first even one and its odd neighbour); -1 when they are not numbered input.
inline std::int64_t numberedPositionOf(const Sample* block) {
    const int even = block[0] > 0 ? 0 : 1;
    const Sample low = block[even];
    const Sample high = block[even + 1];
    if (low <= 0 || high >= 0) return -1;
    const std::int64_t pair = (low - 1) + kNumberedSpan * (-1 - high);
    return 2 * pair - even;
}

// Reads the blocks the pump gets, in order, from input numbered from 0.
class NumberedBlocks {
public:
    // Returns whether the block was silence.
    bool read(const Sample* block) {
        if (std::all_of(block, block + kBlockSamples, [](Sample s) { return s == 0; })) {
            ++silent_;
            return true;
        }
        const std::int64_t first = numberedPositionOf(block);
        bool whole = first >= next_;  // never input already heard
        for (int i = 0; whole && i < kBlockSamples; ++i) {
            whole = block[i] == numberedSampleAt(first + std::int64_t(i));
        }
        if (!whole) {
            ++broken_;
            return false;
        }
        skipped_ += first - next_;
        next_ = first + kBlockSamples;
        return false;
    }

    int silent() const { return silent_; }
    // Neither silence nor the whole block that follows on from the last one
    // (or one after it).
    int broken() const { return broken_; }
    // Input samples that came between whole blocks and were never heard.
    std::int64_t skipped() const { return skipped_; }

private:
    std::int64_t next_ = 0;  // the input position the next whole block would start at
    std::int64_t skipped_ = 0;
    int silent_ = 0;
    int broken_ = 0;
};

}  // namespace brimvale::test
