#include "pipewire_capture.h"

#include <algorithm>
#include <new>

#include "audio/buffer_header_rules.h"
#include "pipewire_stream_rules.h"

namespace brimvale {

PipewireCapture::PipewireCapture(const PipewireStreamShared& shared) noexcept
    : PipewireStreamNode(shared.connection, shared.link.capture,
                         pipewire_identity::Direction::Capture),
      shared_(shared) {}

StreamResult PipewireCapture::open(PipewireCapture** stream, const StreamFormat& format,
                                   const PipewireStreamShared& shared) noexcept {
    *stream = nullptr;
    if (!pipewire_rules::isStreamFormat(format)) return StreamResult::BadFormat;
    auto* self = new (std::nothrow) PipewireCapture(shared);
    if (self == nullptr) return StreamResult::NoMemory;
    const StreamResult result = self->openNode(format.samplesPerSecond, true);
    if (result != StreamResult::Ok) {
        delete self;
        return result;
    }
    self->state_.expect(true);
    *stream = self;
    return StreamResult::Ok;
}

StreamResult PipewireCapture::prepareHeader(BufferHeader& header) noexcept {
    return header_rules::prepare(header);
}

StreamResult PipewireCapture::unprepareHeader(BufferHeader& header) noexcept {
    const StreamResult result = header_rules::unprepare(header);
    // The pump releases each buffer just before it reads it, so a buffer still
    // queued here has not been filled in time.
    if (result == StreamResult::StillQueued && capturing_.load(std::memory_order_relaxed)) {
        shared_.counters.captureBehind.fetch_add(1, std::memory_order_relaxed);
    }
    return result;
}

StreamResult PipewireCapture::addBuffer(BufferHeader& header) noexcept {
    return header_rules::enqueue(header, queue_);
}

StreamResult PipewireCapture::start() noexcept {
    // Playback restarts after this and marks when it has begun.
    shared_.startMark.clear();
    shared_.counters.samplesCaptured.store(0, std::memory_order_relaxed);
    shared_.relay.resetCredits();
    startPending_.store(true, std::memory_order_relaxed);
    capturing_.store(true, std::memory_order_release);
    return StreamResult::Ok;
}

StreamResult PipewireCapture::stop() noexcept {
    capturing_.store(false, std::memory_order_release);
    return StreamResult::Ok;
}

StreamResult PipewireCapture::close() noexcept {
    closeNode();
    // No process call of ours runs any more: the buffers are ours again.
    if (filling_ != nullptr) header_rules::giveBack(*filling_);
    while (const auto queued = queue_.pop()) header_rules::giveBack(**queued);
    delete this;
    return StreamResult::Ok;
}

void PipewireCapture::onStreamLost() noexcept {
    refill_.store(true, std::memory_order_relaxed);
    startPending_.store(true, std::memory_order_release);
}

void PipewireCapture::process(Sample* data, std::uint32_t frames, std::uint32_t,
                              pw_stream* stream) noexcept {
    if (!capturing_.load(std::memory_order_acquire)) return;
    if (refill_.exchange(false, std::memory_order_relaxed)) filledSamples_ = 0;
    pw_time time{};
    const bool timed = pw_stream_get_time_n(stream, &time, sizeof time) == 0 && time.now != 0;
    const double cycle = pipewire_rules::cycleSeconds(timed ? time.now : 0);
    if (startPending_.load(std::memory_order_acquire)) {
        const std::optional<double> mark = shared_.startMark.get();
        if (!mark) {
            // Playback may begin later in this very cycle: keep the input
            // until the next one tells.
            heldCount_ = std::min<std::size_t>(frames, held_.size());
            std::copy_n(data, heldCount_, held_.begin());
            heldCycle_ = cycle;
            return;
        }
        startPending_.store(false, std::memory_order_relaxed);
        // Input is kept from the graph cycle in which playback began taking
        // blocks: with both directions on one driver, what was recorded
        // alongside its first block.
        const bool heldCounts = heldCount_ > 0 && heldCycle_ >= *mark;
        const double recorded = heldCounts ? heldCycle_ : cycle;
        shared_.counters.captureStartAdcTime.store(recorded - pipewire_rules::delaySeconds(time),
                                                   std::memory_order_relaxed);
        if (heldCounts) take(held_.data(), static_cast<std::uint32_t>(heldCount_));
        heldCount_ = 0;
        if (cycle < *mark) return;
    }
    take(data, frames);
}

void PipewireCapture::take(const Sample* data, std::uint32_t frames) noexcept {
    LiveStreamCounters& counters = shared_.counters;
    std::uint32_t taken = 0;
    while (taken < frames) {
        if (filling_ == nullptr) {
            const auto next = queue_.pop();
            if (!next) break;
            filling_ = *next;
            filledSamples_ = 0;
        }
        const std::uint32_t length = header_rules::samplesOf(*filling_);
        const std::uint32_t count = std::min(frames - taken, length - filledSamples_);
        std::copy_n(data + taken, count, filling_->data + filledSamples_);
        taken += count;
        filledSamples_ += count;
        counters.samplesCaptured.fetch_add(count, std::memory_order_relaxed);
        if (filledSamples_ == length) {
            filling_->queueState.store(kHeaderDone, std::memory_order_release);
            filling_ = nullptr;
            counters.blocksCaptured.fetch_add(1, std::memory_order_relaxed);
            shared_.relay.captured();
        }
    }
    if (taken < frames) {
        counters.captureDroppedSamples.fetch_add(frames - taken, std::memory_order_relaxed);
    }
}

}  // namespace brimvale
