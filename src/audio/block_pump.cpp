#include "block_pump.h"

#include <algorithm>

namespace brimvale {
namespace {

void bindHeader(BufferHeader& header, Sample* buffer) noexcept {
    std::fill_n(buffer, kBlockSamples, Sample{0});
    header.data = buffer;
    header.bytesRecorded = 0;
    header.user = 0;
    header.flags = 0;
    header.loops = 0;
}

void readyForQueue(BufferHeader& header) noexcept {
    header.flags = 0;
    header.bufferLength = kBlockBytes;
}

}  // namespace

void BlockPump::clearBuffers() noexcept {
    for (int i = 0; i < kCaptureBuffers; ++i) bindHeader(captureHeader(i), captureBuffer(i));
    for (int i = 0; i < kHistorySlots; ++i) bindHeader(playbackHeader(i), ring_.slot(i));
}

void BlockPump::attachStreams(PlaybackStream* playback, CaptureStream* capture) noexcept {
    playback_ = playback;
    capture_ = capture;
}

void BlockPump::setStartIndices() noexcept {
    captureIndex_ = 2;
    writeIndex_.store(2, std::memory_order_release);
    filledCount_.store(0, std::memory_order_release);
}

void BlockPump::onPlaybackBlockDone(PlaybackStream*, StreamMessage message, std::uintptr_t instance,
                                    std::uintptr_t, std::uintptr_t) {
    if (message != StreamMessage::BlockDone) return;
    reinterpret_cast<BlockPump*>(instance)->handleBlockDone();
}

void BlockPump::handleBlockDone() noexcept {
    const int slot = writeIndex_.load(std::memory_order_relaxed);
    const int capture = captureIndex_;
    BufferHeader& played = playbackHeader(slot);
    BufferHeader& captured = captureHeader(capture);

    // Results are not examined: a buffer that fails to queue is simply missing.
    // The slot's previous block finished playing long ago (7500 events back).
    playback_->unprepareHeader(played);
    capture_->unprepareHeader(captured);

    processBlock(captureBuffer(capture), ring_.slot(slot), chain_);

    readyForQueue(played);
    playback_->prepareHeader(played);
    playback_->write(played);

    readyForQueue(captured);
    capture_->prepareHeader(captured);
    capture_->addBuffer(captured);

    captureIndex_ = (capture + 1) % kCaptureBuffers;
    writeIndex_.store((slot + 1) % kHistorySlots, std::memory_order_release);
    const int filled = filledCount_.load(std::memory_order_relaxed);
    filledCount_.store(std::min(filled + 1, kHistorySlots), std::memory_order_release);
}

}  // namespace brimvale
