#include "block_pump.h"

#include <algorithm>
#include <thread>

#include "block_header.h"

namespace brimvale {
namespace {

void readyForQueue(BufferHeader& header) noexcept {
    header.flags = 0;
    header.bufferLength = kBlockBytes;
}

}  // namespace

void BlockPump::clearBuffers() noexcept {
    for (int i = 0; i < kCaptureBuffers; ++i) bindBlockHeader(captureHeader(i), captureBuffer(i));
    for (int i = 0; i < kHistorySlots; ++i) bindBlockHeader(playbackHeader(i), ring_.slot(i));
    detours_.bindHeaders();
}

void BlockPump::attachStreams(PlaybackStream* playback, CaptureStream* capture) noexcept {
    playback_ = playback;
    capture_ = capture;
}

void BlockPump::setStartIndices() noexcept {
    captureIndex_ = 2;
    writeIndex_.store(2, std::memory_order_release);
    filledCount_.store(0, std::memory_order_release);
    publishRingState({2, 0});
}

void BlockPump::publishRingState(HistoryState state) noexcept {
    ringState_.store(std::uint32_t(state.writeIndex) << 16 | std::uint32_t(state.filledCount),
                     std::memory_order_release);
}

HistoryState BlockPump::ringState() const noexcept {
    const std::uint32_t packed = ringState_.load(std::memory_order_acquire);
    return {int(packed >> 16), int(packed & 0xFFFFU)};
}

void BlockPump::onPlaybackBlockDone(PlaybackStream*, StreamMessage message, std::uintptr_t instance,
                                    std::uintptr_t, std::uintptr_t) {
    if (message != StreamMessage::BlockDone) return;
    reinterpret_cast<BlockPump*>(instance)->handleBlockDone();
}

// Why a reader never sees a slot being written (with beginHistoryRead):
// the event announces itself (odd eventSequence_) before it reads historyRead_,
// and the reader raises historyRead_ before it reads eventSequence_, all
// sequentially consistent. So either this event sees the read and takes a
// detour, or the reader sees this event running and waits for it to end
// before it touches the ring. Events that begin later see the read.
void BlockPump::handleBlockDone() noexcept {
    const std::uint32_t sequence = eventSequence_.load(std::memory_order_relaxed);
    eventSequence_.store(sequence + 1, std::memory_order_seq_cst);
    const bool reading = historyRead_.load(std::memory_order_seq_cst);

    const int slot = writeIndex_.load(std::memory_order_relaxed);
    const int capture = captureIndex_;
    const int filledAfter =
        std::min(filledCount_.load(std::memory_order_relaxed) + 1, kHistorySlots);
    HistoryDetours::Target target{ring_.slot(slot), &playbackHeader(slot)};
    HistoryState ring{};
    if (reading) {
        target = detours_.divert(slot);
    } else {
        ring = ringState();
        // The ring is the pump's again: put the last read's detours in place
        // before this slot is written.
        if (const auto point = detours_.now(); detours_.pending(point)) {
            ring = detours_.restore(ring_, point, ring);
        }
    }
    BufferHeader& played = *target.header;
    BufferHeader& captured = captureHeader(capture);

    // Results are not examined: a buffer that fails to queue is simply missing.
    // The buffer's previous block finished playing long ago.
    playback_->unprepareHeader(played);
    capture_->unprepareHeader(captured);

    processBlock(captureBuffer(capture), target.samples, chain_);

    readyForQueue(played);
    playback_->prepareHeader(played);
    playback_->write(played);

    readyForQueue(captured);
    capture_->prepareHeader(captured);
    capture_->addBuffer(captured);

    captureIndex_ = (capture + 1) % kCaptureBuffers;
    writeIndex_.store((slot + 1) % kHistorySlots, std::memory_order_release);
    filledCount_.store(filledAfter, std::memory_order_release);
    if (!reading) {
        publishRingState(
            {(slot + 1) % kHistorySlots, std::min(ring.filledCount + 1, kHistorySlots)});
    }

    eventSequence_.store(sequence + 2, std::memory_order_seq_cst);
}

void BlockPump::waitOutEvent() const noexcept {
    const std::uint32_t sequence = eventSequence_.load(std::memory_order_seq_cst);
    if ((sequence & 1U) == 0) return;
    while (eventSequence_.load(std::memory_order_seq_cst) == sequence) std::this_thread::yield();
}

HistoryState BlockPump::beginHistoryRead() noexcept {
    // The pump logs detours only during a read, so this point is stable.
    const HistoryDetours::RestorePoint earlier = detours_.now();
    historyRead_.store(true, std::memory_order_seq_cst);
    waitOutEvent();
    // From here until endHistoryRead the ring is the reader's: put in place
    // the detours of an earlier read that no event has restored yet, so the
    // ring holds the newest block of every slot it had when this read began.
    if (detours_.pending(earlier)) publishRingState(detours_.restore(ring_, earlier, ringState()));
    return ringState();
}

void BlockPump::endHistoryRead() noexcept {
    historyRead_.store(false, std::memory_order_seq_cst);
    // An event that saw the read may still be logging a detour; after this no
    // event does until the next read.
    waitOutEvent();
}

}  // namespace brimvale
