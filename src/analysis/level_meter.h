#pragma once
// The input level as the meter shows it, block by block: the rms over the last
// few blocks and the newest block's peak in dBFS (a full-scale sine's rms
// reads -3 dB, its peak 0 dB), the highest peak held for a while, and the clip
// warning, lit for a few seconds after any sample at full scale.

#include <array>
#include <cstdint>

#include "dsp/block.h"

namespace brimvale {

inline constexpr double kSilenceDb = -120.0;  // what a level of digital zero reads

class LevelMeter {
public:
    static constexpr int kRmsBlocks = 8;                          // 320 ms
    static constexpr int kPeakHoldBlocks = 2 * kBlocksPerSecond;  // 2 s
    static constexpr int kClipLitBlocks = 3 * kBlocksPerSecond;   // 3 s

    void addBlock(const Sample* block) noexcept;

    double rmsDb() const noexcept;
    double peakDb() const noexcept;
    double peakHoldDb() const noexcept;
    bool clipLit() const noexcept { return blocksSinceClip_ < kClipLitBlocks; }

private:
    std::array<double, kRmsBlocks> squares_{};  // sums of squares of the newest blocks
    int next_ = 0;
    int seen_ = 0;
    int peak_ = 0;
    int heldPeak_ = 0;
    int blocksSinceHold_ = 0;
    int blocksSinceClip_ = kClipLitBlocks;
};

// Whether a sample sits at full scale, where a converter clips.
constexpr bool atFullScale(Sample s) noexcept { return s == 32767 || s == -32768; }

}  // namespace brimvale
