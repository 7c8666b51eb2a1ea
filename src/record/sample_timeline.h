#pragma once
// The UTC time of every recorded sample. It is carried by the sample count
// from an anchor taken from the system clock, so consecutive samples are
// always exactly one sample period apart; the system clock is only watched.
// The sound card's clock and the system clock drift apart (a card is commonly
// tens of ppm off); the drift is estimated from the clock readings taken as
// blocks come, and once it passes one block the caller re-anchors at the next
// file boundary, so that a file's named start is never more than about a
// block from the system clock and no sample is ever dropped or repeated.

#include <array>
#include <cstdint>

#include "utc_time.h"

namespace brimvale {

class SampleTimeline {
public:
    // Sample 0 is at utcMicros.
    void start(std::int64_t utcMicros) noexcept;

    // The carried time of a sample.
    std::int64_t timeOf(std::int64_t sample) const noexcept {
        return anchorMicros_ + microsOfSamples(sample - anchorSample_);
    }

    // The system clock's reading of when `sample` came in. Readings come late
    // now and then (a busy machine, a server handing input over in bursts),
    // never early, so the estimate keeps the lowest of the last second's.
    void observe(std::int64_t sample, std::int64_t clockMicros) noexcept;

    // How far the carried time runs ahead of the system clock (negative: behind).
    std::int64_t drift() const noexcept { return -lowestOffset(); }
    // Whether the drift has passed one block, so the next boundary re-anchors.
    bool driftPastBlock() const noexcept;

    // The time of a sample as the clock sees it: carried time corrected by the
    // drift once that has passed one block.
    std::int64_t correctedTimeOf(std::int64_t sample) const noexcept;
    // The first sample whose corrected time is at or after utcMicros.
    std::int64_t sampleAt(std::int64_t utcMicros) const noexcept;

    // Takes the correction into the carried time from `sample` on; returns the
    // jump in microseconds (0 when the drift was within one block).
    std::int64_t reanchor(std::int64_t sample) noexcept;

private:
    std::int64_t lowestOffset() const noexcept;

    static constexpr int kWindow = kBlocksPerSecond;  // a second of blocks
    std::int64_t anchorSample_ = 0;
    std::int64_t anchorMicros_ = 0;
    std::array<std::int64_t, kWindow> offsets_{};  // clock minus carried time
    int observed_ = 0;
};

}  // namespace brimvale
