#pragma once
// The input's figures for the log, once per UTC minute: its rms and peak in
// dBFS as the spectrum window's level meter reads them, the mains frequency
// as its mains meter measures it, and how many samples sat at full scale.
// Fed every input block with the UTC time of its first sample; a block
// belongs to the minute its first sample falls in. Runs on the recorder's
// writer thread; no allocation.

#include <cstdint>

#include "analysis/level_meter.h"
#include "analysis/mains_meter.h"
#include "dsp/block.h"

namespace brimvale {

struct MinuteFigures {
    std::int64_t minuteUtcMicros = 0;  // the minute's start
    double rmsDbfs = kSilenceDb;       // over the minute's blocks
    double peakDbfs = kSilenceDb;
    double mainsHz = 0.0;  // the mean of the minute's readings; 0 when none was measured
    long clippedSamples = 0;
    int blocks = 0;  // blocks the figures cover (fewer than 1500 in a minute with a gap)
};

class MinuteSummary {
public:
    // True when this block began a new minute: last() then holds the minute
    // before it. Blocks after a jump in time (a gap) start the mains
    // measurement afresh.
    bool addBlock(const Sample* input, std::int64_t utcMicros) noexcept;
    // Closes the minute under way (when recording stops): true when it held
    // a block, and last() then holds it.
    bool closeMinute() noexcept;
    const MinuteFigures& last() const noexcept { return last_; }

private:
    void startMinute(std::int64_t minute) noexcept;

    MainsMeter mains_;
    MinuteFigures current_;
    MinuteFigures last_;
    double powerSum_ = 0.0;  // of the blocks' mean squares, relative to full scale
    double mainsSum_ = 0.0;
    int mainsReadings_ = 0;
    int blocksSinceReading_ = 0;
    std::int64_t expectedUtcMicros_ = 0;
    bool any_ = false;
};

}  // namespace brimvale
