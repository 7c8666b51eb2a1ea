#pragma once
// The engine of the running program: once per finished playback block it takes
// the capture buffer that has waited longest, processes it into the next
// history slot, queues that slot for playback and the capture buffer for
// capture, and advances. All storage is fixed for the life of the object;
// handling an event never allocates, locks or waits.

#include <array>
#include <atomic>
#include <cstdint>

#include "dsp/block_processor.h"
#include "history_detours.h"
#include "history_ring.h"
#include "stream_layer.h"

namespace brimvale {

class BlockPump {
public:
    explicit BlockPump(const SignalChain& chain) noexcept : chain_(chain) {}
    BlockPump(const BlockPump&) = delete;
    BlockPump& operator=(const BlockPump&) = delete;

    // Zeroes the capture buffers and every history slot and binds each header
    // to its buffer. Before either stream is opened.
    void clearBuffers() noexcept;

    // The streams the pump queues buffers on; set by start-up before the first
    // event, cleared after the streams are closed.
    void attachStreams(PlaybackStream* playback, CaptureStream* capture) noexcept;

    // writeIndex 2, captureIndex 2, filledCount 0: the state after priming
    // slots 0 and 1 and capture buffers 0 and 1. Before the streams start.
    void setStartIndices() noexcept;

    // The playback stream's notification entry; instance is the BlockPump*.
    // Handles BlockDone; every other kind returns at once.
    static void onPlaybackBlockDone(PlaybackStream* stream, StreamMessage message,
                                    std::uintptr_t instance, std::uintptr_t param1,
                                    std::uintptr_t param2);

    // One block event.
    void handleBlockDone() noexcept;

    // For the history export: read filledCount first, then writeIndex. The
    // pump publishes writeIndex before filledCount, so every slot counted has
    // been written.
    int filledCount() const noexcept { return filledCount_.load(std::memory_order_acquire); }
    int writeIndex() const noexcept { return writeIndex_.load(std::memory_order_acquire); }
    int captureIndex() const noexcept { return captureIndex_; }
    const HistoryRing& ring() const noexcept { return ring_; }

    // For the history export, on the user-interface thread: between these two
    // calls the pump writes no ring slot (new blocks take detours, see
    // history_detours.h), so the ring may be read without tearing a block.
    // beginHistoryRead waits out an event that is running (at most one
    // block's processing); the pump never waits for the reader. One reader.
    // It answers the extent of the history that the slots hold for the whole
    // read: filledCount and writeIndex as they stood when the read began.
    // (The live counters above keep running during a read, ahead of the
    // slots' content.)
    HistoryState beginHistoryRead() noexcept;
    void endHistoryRead() noexcept;
    // Blocks played but lost from the history because a read outlasted the
    // detour pool.
    std::uint64_t historyBlocksLost() const noexcept { return detours_.blocksLost(); }

    BufferHeader& playbackHeader(int slot) noexcept { return playbackHeaders_[std::size_t(slot)]; }
    BufferHeader& captureHeader(int index) noexcept { return captureHeaders_[std::size_t(index)]; }
    Sample* captureBuffer(int index) noexcept { return captureBuffers_[std::size_t(index)].data(); }

private:
    void waitOutEvent() const noexcept;

    const SignalChain& chain_;
    PlaybackStream* playback_ = nullptr;
    CaptureStream* capture_ = nullptr;

    std::array<std::array<Sample, kBlockSamples>, kCaptureBuffers> captureBuffers_{};
    std::array<BufferHeader, kCaptureBuffers> captureHeaders_{};
    HistoryRing ring_{};
    std::array<BufferHeader, kHistorySlots> playbackHeaders_{};

    std::atomic<int> writeIndex_{0};
    int captureIndex_ = 0;  // the event thread's alone once the streams run
    std::atomic<int> filledCount_{0};

    void publishRingState(HistoryState state) noexcept;
    HistoryState ringState() const noexcept;

    HistoryDetours detours_;
    std::atomic<bool> historyRead_{false};
    // The extent of the history in the slots, packed writeIndex << 16 | filledCount;
    // behind the live counters while a read runs.
    std::atomic<std::uint32_t> ringState_{0};
    // Odd while an event runs: lets a reader wait for the running event only.
    std::atomic<std::uint32_t> eventSequence_{0};
};

}  // namespace brimvale
