/*
 * Keeps the figures behind the level meter. Each block leaves its sum of squares in a ring, its
 * peak, and the ages of the held peak and the last clip; the readers turn these into decibels on
 * demand.
 */
#include "level_meter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace brimvale {
namespace {

constexpr double kFullScale = 32768.0;

double decibelsOf(double amplitude) noexcept {
    return amplitude > 0.0 ? std::max(20.0 * std::log10(amplitude / kFullScale), kSilenceDb)
                           : kSilenceDb;
}

}  // namespace

void LevelMeter::addBlock(const Sample* block) noexcept {
    double sum = 0.0;
    int peak = 0;
    bool clipped = false;
    for (int n = 0; n < kBlockSamples; ++n) {
        const int s = block[n];
        // In double, as two squares of -32768 already reach 2^31, past a 32-bit int.
        sum += double(s) * double(s);
        peak = std::max(peak, std::abs(s));
        clipped = clipped || atFullScale(block[n]);
    }
    squares_[std::size_t(next_)] = sum;
    next_ = (next_ + 1) % kRmsBlocks;
    seen_ = std::min(seen_ + 1, kRmsBlocks);
    peak_ = peak;
    // When the hold runs out, the held peak drops to this block's peak, not to the highest since.
    if (peak >= heldPeak_ || ++blocksSinceHold_ >= kPeakHoldBlocks) {
        heldPeak_ = peak;
        blocksSinceHold_ = 0;
    }
    blocksSinceClip_ = clipped ? 0 : std::min(blocksSinceClip_ + 1, kClipLitBlocks);
}

double LevelMeter::rmsDb() const noexcept {
    if (seen_ == 0) return kSilenceDb;
    double sum = 0.0;
    // Until the ring is full, only its first seen_ slots have been written.
    for (int i = 0; i < seen_; ++i) sum += squares_[std::size_t(i)];
    // The rms of a full-scale sine is full scale / sqrt 2: it reads -3 dB.
    return decibelsOf(std::sqrt(sum / (double(seen_) * kBlockSamples)));
}

double LevelMeter::peakDb() const noexcept { return decibelsOf(peak_); }
double LevelMeter::peakHoldDb() const noexcept { return decibelsOf(heldPeak_); }

}  // namespace brimvale
