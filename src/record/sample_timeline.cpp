/*
 * Converts between sample numbers and UTC time along a straight line from one anchor, and keeps a
 * ring of clock offsets by which the drift is judged. observe() fills the ring, the queries share
 * its lowest entry, and reanchor() moves the line and the ring together.
 */
#include "sample_timeline.h"

#include <algorithm>
#include <cstdlib>

namespace brimvale {

void SampleTimeline::start(std::int64_t utcMicros) noexcept {
    anchorSample_ = 0;
    anchorMicros_ = utcMicros;
    offsets_.fill(0);
    observed_ = 0;
}

void SampleTimeline::observe(std::int64_t sample, std::int64_t clockMicros) noexcept {
    offsets_[std::size_t(observed_ % kWindow)] = clockMicros - timeOf(sample);
    ++observed_;
}

std::int64_t SampleTimeline::lowestOffset() const noexcept {
    if (observed_ == 0) return 0;
    // Until the ring has filled, its unused zeros must not count as readings.
    const auto end = offsets_.begin() + std::min(observed_, kWindow);
    return *std::min_element(offsets_.begin(), end);
}

bool SampleTimeline::driftPastBlock() const noexcept {
    return std::llabs(lowestOffset()) > kBlockMicros;
}

std::int64_t SampleTimeline::correctedTimeOf(std::int64_t sample) const noexcept {
    return timeOf(sample) + (driftPastBlock() ? lowestOffset() : 0);
}

std::int64_t SampleTimeline::sampleAt(std::int64_t utcMicros) const noexcept {
    const std::int64_t correction = driftPastBlock() ? lowestOffset() : 0;
    const std::int64_t since = utcMicros - correction - anchorMicros_;
    if (since >= 0) return anchorSample_ + samplesCovering(since);
    // Dividing the positive distance rounds it down, so the result is the first sample not before
    // the time.
    return anchorSample_ - (-since) * kSampleRate / kMicrosPerSecond;
}

std::int64_t SampleTimeline::reanchor(std::int64_t sample) noexcept {
    if (!driftPastBlock()) return 0;
    const std::int64_t jump = lowestOffset();
    // timeOf() still needs the old anchorSample_, so that changes only afterwards.
    anchorMicros_ = timeOf(sample) + jump;
    anchorSample_ = sample;
    const int kept = std::min(observed_, kWindow);
    for (int i = 0; i < kept; ++i) offsets_[std::size_t(i)] -= jump;
    return jump;
}

}  // namespace brimvale
