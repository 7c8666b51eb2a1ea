#include "event_detector.h"

#include <algorithm>
#include <cmath>

#include "analysis/level_meter.h"

namespace brimvale {
namespace {

// Whole blocks, at least one; a day at most (the caller checks the rule's
// figures; this keeps a wrong one from costing more than a day's storage).
int blocksOf(double seconds) noexcept {
    constexpr double kDay = 86'400.0;
    if (!(seconds > 0.0)) return 1;
    return std::max(1, int(std::lround(std::min(seconds, kDay) * kBlocksPerSecond)));
}

}  // namespace

EventDetector::EventDetector(EventRule rule)
    : rule_(rule),
      holdBlocks_(blocksOf(rule.holdSeconds)),
      leastBaselineBlocks_(
          std::min(blocksOf(kLeastBaselineSeconds), blocksOf(rule.baselineSeconds))),
      levels_(std::size_t(blocksOf(rule.baselineSeconds)), kSilenceDb),
      sorted_(levels_.size()) {}

void EventDetector::restart() noexcept {
    newest_ = -1;
    count_ = 0;
    blocksSinceRise_ = -1;
    blocksBelow_ = 0;
    armed_ = true;
}

double EventDetector::baselineDb() noexcept {
    const auto end = sorted_.begin() + count_;
    std::copy(levels_.begin(), levels_.begin() + count_, sorted_.begin());
    const auto middle = sorted_.begin() + count_ / 2;
    std::nth_element(sorted_.begin(), middle, end);
    return *middle;
}

bool EventDetector::addBlock(const Sample* input) noexcept {
    // The block's level as the level meter reads it.
    LevelMeter meter;
    meter.addBlock(input);
    const double level = meter.rmsDb();

    // Compared with the baseline before this block: the rise is not yet part of it.
    const bool ready = count_ >= leastBaselineBlocks_;
    const bool raised = ready && level >= baselineDb() + rule_.riseDb;

    const int capacity = int(levels_.size());
    newest_ = (newest_ + 1) % capacity;
    levels_[std::size_t(newest_)] = level;
    count_ = std::min(count_ + 1, capacity);

    if (!raised) {
        blocksSinceRise_ = -1;
        // Armed again once the level has stayed down as long as a rise must stay up.
        if (!armed_ && ++blocksBelow_ >= holdBlocks_) armed_ = true;
        return false;
    }
    blocksBelow_ = 0;
    ++blocksSinceRise_;
    if (armed_ && blocksSinceRise_ + 1 >= holdBlocks_) {
        armed_ = false;
        return true;
    }
    return false;
}

}  // namespace brimvale
