#pragma once
// Where the block pump puts new blocks while the history export reads the
// ring. The export must never read a slot while the pump writes it, and the
// pump must never wait for the export. So, while a save reads the ring, each
// new block goes to a detour buffer from a fixed pool instead of its slot; the
// detour is queued for playback in the slot's place, so what is heard does not
// change, and the slot keeps its older block for the save to read. Once the
// save has ended, the detoured blocks are copied into their slots, oldest
// first, by whichever side owns the ring at that moment: the pump at its first
// event after the save, or the export at the start of its next save, if it
// comes first (see BlockPump::beginHistoryRead).
//
// The pool holds kDetourBlocks (30 s of blocks); a save's file writes finish in
// milliseconds unless the disk stalls. If a save outlasts the pool, further
// blocks are played from a small spill set and are lost from the history:
// their slots become silence when restored, so the history never holds a block
// out of its place. If a save outlasts the whole history (7500 pending
// blocks), the restore clears the whole ring to silence.
//
// Threads: divert runs on the block-event thread; restore runs on whichever
// thread owns the ring, never at the same time as another restore. The
// counters below carry the hand-over between them.

#include <array>
#include <atomic>
#include <cstdint>

#include "history_ring.h"
#include "stream_layer.h"

namespace brimvale {

inline constexpr int kDetourBlocks = 750;  // 30 s
inline constexpr int kSpillBlocks = 4;     // more than the two blocks in flight

// The extent of the history that the ring's slots hold: the slot after the
// newest block, and how many blocks count (as writeIndex and filledCount).
struct HistoryState {
    int writeIndex = 0;
    int filledCount = 0;
};

class HistoryDetours {
public:
    struct Target {
        Sample* samples;
        BufferHeader* header;
    };

    // What a restore may cover: the detours logged up to a moment, and the
    // wipe requests made up to it.
    struct RestorePoint {
        std::uint64_t logged;
        std::uint64_t wipeRequests;
    };

    HistoryDetours() = default;
    HistoryDetours(const HistoryDetours&) = delete;
    HistoryDetours& operator=(const HistoryDetours&) = delete;

    // Zeroes the buffers and binds each header to its buffer. Before the streams open.
    void bindHeaders() noexcept;

    // Pump, during a save: the buffer and header for the block of this slot.
    // The slot is left as it is.
    Target divert(int slot) noexcept;

    // Everything logged so far. Stable while no save is running.
    RestorePoint now() const noexcept;
    bool pending(const RestorePoint& point) const noexcept;

    // Copies the detours logged before point into their slots (silence for the
    // lost ones) and frees their buffers. Only the current owner of the ring.
    // current is the extent the ring holds before; the answer is the extent
    // after (each logged block follows the one before it).
    HistoryState restore(HistoryRing& ring, const RestorePoint& point,
                         HistoryState current) noexcept;

    // Blocks played but lost from the history since start: diagnostics and tests.
    std::uint64_t blocksLost() const noexcept { return lost_.load(std::memory_order_relaxed); }

private:
    static constexpr int kLogEntries = kHistorySlots;
    static constexpr std::int16_t kNoBuffer = -1;

    struct Entry {
        std::int16_t slot;
        std::int16_t buffer;  // pool index, or kNoBuffer when the block was lost
    };

    Target spill() noexcept;

    std::array<std::array<Sample, kBlockSamples>, kDetourBlocks> pool_{};
    std::array<BufferHeader, kDetourBlocks> poolHeaders_{};
    std::array<std::array<Sample, kBlockSamples>, kSpillBlocks> spill_{};
    std::array<BufferHeader, kSpillBlocks> spillHeaders_{};
    std::array<Entry, kLogEntries> log_{};

    // Written by the pump only.
    std::atomic<std::uint64_t> logged_{0};
    std::atomic<std::uint64_t> wipeRequests_{0};
    std::uint64_t poolTaken_ = 0;
    int nextSpill_ = 0;
    std::atomic<std::uint64_t> lost_{0};

    // Written by the restorer only.
    std::atomic<std::uint64_t> restored_{0};
    std::atomic<std::uint64_t> poolFreed_{0};
    std::atomic<std::uint64_t> wipesDone_{0};
};

}  // namespace brimvale
