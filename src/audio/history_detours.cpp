#include "history_detours.h"

#include <algorithm>

#include "block_header.h"

namespace brimvale {

void HistoryDetours::bindHeaders() noexcept {
    for (std::size_t i = 0; i < pool_.size(); ++i) {
        bindBlockHeader(poolHeaders_[i], pool_[i].data());
    }
    for (std::size_t i = 0; i < spill_.size(); ++i) {
        bindBlockHeader(spillHeaders_[i], spill_[i].data());
    }
}

HistoryDetours::Target HistoryDetours::spill() noexcept {
    // A spill buffer comes round again kSpillBlocks events later, long after
    // it finished playing (a block finishes two events after it was queued).
    const int index = nextSpill_;
    nextSpill_ = (nextSpill_ + 1) % kSpillBlocks;
    lost_.fetch_add(1, std::memory_order_relaxed);
    return {spill_[std::size_t(index)].data(), &spillHeaders_[std::size_t(index)]};
}

HistoryDetours::Target HistoryDetours::divert(int slot) noexcept {
    const std::uint64_t logged = logged_.load(std::memory_order_relaxed);
    if (logged - restored_.load(std::memory_order_acquire) >= kLogEntries) {
        // Every slot already has a pending block and this one is newer still:
        // the history cannot be put back in order, so the restore clears it.
        wipeRequests_.fetch_add(1, std::memory_order_release);
        return spill();
    }

    Entry& entry = log_[logged % kLogEntries];
    entry.slot = static_cast<std::int16_t>(slot);
    Target target{};
    // Buffers are taken and freed in the same order, so the one taken now is
    // free when fewer than kDetourBlocks are out. It was last queued at least
    // kDetourBlocks events ago and has long finished playing.
    if (poolTaken_ - poolFreed_.load(std::memory_order_acquire) < kDetourBlocks) {
        const auto index = static_cast<std::int16_t>(poolTaken_ % kDetourBlocks);
        ++poolTaken_;
        entry.buffer = index;
        target = {pool_[std::size_t(index)].data(), &poolHeaders_[std::size_t(index)]};
    } else {
        entry.buffer = kNoBuffer;
        target = spill();
    }
    // A restorer only covers entries of events that have completed (it owns
    // the ring only then), so publishing before the block is written is safe.
    logged_.store(logged + 1, std::memory_order_release);
    return target;
}

HistoryDetours::RestorePoint HistoryDetours::now() const noexcept {
    return {logged_.load(std::memory_order_acquire), wipeRequests_.load(std::memory_order_acquire)};
}

bool HistoryDetours::pending(const RestorePoint& point) const noexcept {
    return restored_.load(std::memory_order_relaxed) != point.logged ||
           wipesDone_.load(std::memory_order_relaxed) != point.wipeRequests;
}

HistoryState HistoryDetours::restore(HistoryRing& ring, const RestorePoint& point,
                                     HistoryState current) noexcept {
    const bool wipe = wipesDone_.load(std::memory_order_relaxed) != point.wipeRequests;
    std::uint64_t freed = poolFreed_.load(std::memory_order_relaxed);
    // Oldest first, so a slot detoured twice ends with its newer block.
    for (std::uint64_t i = restored_.load(std::memory_order_relaxed); i < point.logged; ++i) {
        const Entry& entry = log_[i % kLogEntries];
        Sample* slot = ring.slot(entry.slot);
        current = {(entry.slot + 1) % kHistorySlots,
                   std::min(current.filledCount + 1, kHistorySlots)};
        if (entry.buffer == kNoBuffer) {
            std::fill_n(slot, kBlockSamples, Sample{0});
        } else {
            if (!wipe) std::copy_n(pool_[std::size_t(entry.buffer)].data(), kBlockSamples, slot);
            ++freed;
        }
    }
    if (wipe) {
        std::fill(ring.samples.begin(), ring.samples.end(), Sample{0});
        wipesDone_.store(point.wipeRequests, std::memory_order_relaxed);
        current.filledCount = 0;  // nothing of it is left
    }
    poolFreed_.store(freed, std::memory_order_release);
    restored_.store(point.logged, std::memory_order_release);
    return current;
}

}  // namespace brimvale
