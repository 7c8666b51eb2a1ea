#include "minute_summary.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace brimvale {
namespace {

constexpr std::int64_t kMicrosPerMinute = 60'000'000;
constexpr std::int64_t kBlockMicros = std::int64_t(kBlockSamples) * 1'000'000 / kSampleRate;
// A block that comes later than this after the one before follows a gap (a
// re-anchored clock moves a block by less).
constexpr std::int64_t kGapMicros = 3 * kBlockMicros / 2;

std::int64_t minuteOf(std::int64_t utcMicros) noexcept {
    return utcMicros >= 0 ? utcMicros / kMicrosPerMinute
                          : -((-utcMicros - 1) / kMicrosPerMinute) - 1;
}

}  // namespace

void MinuteSummary::startMinute(std::int64_t minute) noexcept {
    current_ = MinuteFigures{};
    current_.minuteUtcMicros = minute * kMicrosPerMinute;
    powerSum_ = 0.0;
    mainsSum_ = 0.0;
    mainsReadings_ = 0;
}

bool MinuteSummary::addBlock(const Sample* input, std::int64_t utcMicros) noexcept {
    const std::int64_t minute = minuteOf(utcMicros);
    bool closed = false;
    if (!any_) {
        startMinute(minute);
    } else if (minute > minuteOf(current_.minuteUtcMicros)) {
        closed = closeMinute();
        startMinute(minute);
    }
    // A block dated back over the minute's start (a clock re-anchored by a
    // block) stays in the minute under way: no minute is reported twice.
    if (any_ && std::llabs(utcMicros - expectedUtcMicros_) > kGapMicros) {
        mains_.restart();
        blocksSinceReading_ = 0;
    }
    any_ = true;
    expectedUtcMicros_ = utcMicros + kBlockMicros;

    // The level meter's own figures for this block alone.
    LevelMeter meter;
    meter.addBlock(input);
    powerSum_ += std::pow(10.0, meter.rmsDb() / 10.0);
    current_.peakDbfs = std::max(current_.peakDbfs, meter.peakDb());
    current_.clippedSamples += long(std::count_if(input, input + kBlockSamples, atFullScale));
    ++current_.blocks;

    // The mains meter reads the newest few seconds: a reading each time they
    // are all new, averaged over the minute.
    mains_.addBlock(input, input, 1.0f, false);
    if (++blocksSinceReading_ >= MainsMeter::kHistoryBlocks) {
        blocksSinceReading_ = 0;
        if (const auto reading = mains_.measure()) {
            mainsSum_ += reading->frequencyHz;
            ++mainsReadings_;
        }
    }
    return closed;
}

bool MinuteSummary::closeMinute() noexcept {
    if (current_.blocks == 0) return false;
    // The mean of the blocks' powers, in dBFS as the meter reads it.
    const double meanPower = powerSum_ / current_.blocks;
    current_.rmsDbfs = std::max(10.0 * std::log10(meanPower), kSilenceDb);
    current_.mainsHz = mainsReadings_ > 0 ? mainsSum_ / mainsReadings_ : 0.0;
    last_ = current_;
    startMinute(minuteOf(current_.minuteUtcMicros));
    return true;
}

}  // namespace brimvale
