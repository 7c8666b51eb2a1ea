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

    BufferHeader& playbackHeader(int slot) noexcept { return playbackHeaders_[std::size_t(slot)]; }
    BufferHeader& captureHeader(int index) noexcept { return captureHeaders_[std::size_t(index)]; }
    Sample* captureBuffer(int index) noexcept { return captureBuffers_[std::size_t(index)].data(); }

private:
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
};

}  // namespace brimvale
