#pragma once
// Finds the moments worth an event clip: the input's level, block by block,
// risen riseDb over the median level of the last baselineSeconds and staying
// there for holdSeconds. One event per rise: the detector is armed again
// once the level has stayed below the threshold for holdSeconds. A slow
// rise never triggers, as the median follows it. Runs on the recorder's
// writer thread; storage fixed at construction.

#include <vector>

#include "dsp/block.h"

namespace brimvale {

struct EventRule {
    double riseDb = 10;
    double holdSeconds = 0.5;
    double baselineSeconds = 60;
};

class EventDetector {
public:
    // Before this much input the baseline means little, and nothing triggers.
    static constexpr double kLeastBaselineSeconds = 5.0;

    explicit EventDetector(EventRule rule);

    // One block of input. True on the block where an event is confirmed.
    bool addBlock(const Sample* input) noexcept;
    // How many blocks ago the rise under way began (0: on the newest block);
    // -1 when the level is not raised.
    int blocksSinceRise() const noexcept { return blocksSinceRise_; }
    // Forgets the baseline (after a gap in the input).
    void restart() noexcept;

private:
    double baselineDb() noexcept;

    EventRule rule_;
    int holdBlocks_;
    int leastBaselineBlocks_;
    std::vector<double> levels_;  // a ring of the last baselineSeconds' levels, dBFS
    std::vector<double> sorted_;  // scratch for the median
    int newest_ = -1;
    int count_ = 0;
    int blocksSinceRise_ = -1;
    int blocksBelow_ = 0;
    bool armed_ = true;
};

}  // namespace brimvale
