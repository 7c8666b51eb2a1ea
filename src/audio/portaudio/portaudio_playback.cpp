#include "portaudio_playback.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "audio/buffer_header_rules.h"
#include "portaudio_device.h"

namespace brimvale {
namespace {

int onOutput(const void*, void* output, unsigned long frames, const PaStreamCallbackTimeInfo* time,
             PaStreamCallbackFlags statusFlags, void* user) {
    static_cast<PortAudioPlayback*>(user)->render(static_cast<Sample*>(output), frames, statusFlags,
                                                  time->outputBufferDacTime, time->currentTime);
    return paContinue;
}

}  // namespace

StreamResult PortAudioPlayback::open(PortAudioPlayback** stream, const StreamFormat& format,
                                     PlaybackCallback callback, std::uintptr_t instance,
                                     LiveStreamCounters& counters,
                                     PlaybackStartMark& startMark) noexcept {
    *stream = nullptr;
    auto* self = new (std::nothrow) PortAudioPlayback(counters, startMark);
    if (self == nullptr) return StreamResult::NoMemory;
    PaStream* opened = nullptr;
    if (const StreamResult result = portaudio_device::openDefault(
            portaudio_device::Direction::Playback, format, &onOutput, self, &opened);
        result != StreamResult::Ok) {
        delete self;
        return result;
    }
    self->stream_ = opened;
    self->finishDelaySamples_ =
        std::chrono::duration_cast<std::chrono::microseconds>(kFinishDelay).count() *
        std::int64_t{format.samplesPerSecond} / 1'000'000;
    if (!self->relay_.start(self, callback, instance)) {
        portaudio_device::abortAndClose(opened);
        delete self;
        return StreamResult::NoMemory;
    }
    if (const StreamResult result = portaudio_device::start(opened); result != StreamResult::Ok) {
        portaudio_device::abortAndClose(opened);
        self->relay_.stop();
        delete self;
        return result;
    }
    portaudio_device::waitUntilSettled(self->framesRendered_, format.samplesPerSecond);
    *stream = self;
    self->relay_.notify(StreamMessage::Opened);
    return StreamResult::Ok;
}

StreamResult PortAudioPlayback::pause() noexcept {
    paused_.store(true, std::memory_order_release);
    return StreamResult::Ok;
}

StreamResult PortAudioPlayback::restart() noexcept {
    counters_.samplesPlayed.store(0, std::memory_order_relaxed);
    counters_.captureLeadMin.store(std::numeric_limits<std::int64_t>::max(),
                                   std::memory_order_relaxed);
    counters_.captureLeadMax.store(std::numeric_limits<std::int64_t>::min(),
                                   std::memory_order_relaxed);
    restartPending_.store(true, std::memory_order_relaxed);
    paused_.store(false, std::memory_order_release);
    return StreamResult::Ok;
}

StreamResult PortAudioPlayback::prepareHeader(BufferHeader& header) noexcept {
    return header_rules::prepare(header);
}

StreamResult PortAudioPlayback::unprepareHeader(BufferHeader& header) noexcept {
    return header_rules::unprepare(header);
}

StreamResult PortAudioPlayback::write(BufferHeader& header) noexcept {
    return header_rules::enqueue(header, queue_);
}

StreamResult PortAudioPlayback::close() noexcept {
    // Why no notification runs once this returns: first the audio callback is
    // cancelled and joined, so nothing is played or posted any more; then the
    // event thread is stopped, which lets a running event complete, discards
    // the ones still waiting and joins the thread. With both threads gone
    // nothing is left that could call the notification callback.
    portaudio_device::abortAndClose(static_cast<PaStream*>(stream_));
    relay_.stop();
    if (playing_ != nullptr) header_rules::giveBack(*playing_);
    played_.giveBackAll();
    while (const auto queued = queue_.pop()) header_rules::giveBack(**queued);
    relay_.notify(StreamMessage::Closed);
    delete this;
    return StreamResult::Ok;
}

void PortAudioPlayback::render(Sample* output, unsigned long frames, unsigned long statusFlags,
                               double dacTime, double now) noexcept {
    framesRendered_.fetch_add(frames, std::memory_order_relaxed);
    if (paused_.load(std::memory_order_acquire)) {
        streaming_ = false;
        std::fill_n(output, frames, Sample{0});
        return;
    }
    if (restartPending_.exchange(false, std::memory_order_relaxed)) {
        counters_.playbackStartDacTime.store(dacTime, std::memory_order_relaxed);
        startMark_.set(now);
    }
    if (streaming_ && (statusFlags & paOutputUnderflow) != 0) {
        counters_.outputUnderflows.fetch_add(1, std::memory_order_relaxed);
    }
    play(output, frames);
    outputTime_ += static_cast<std::int64_t>(frames);
    played_.finishDue(outputTime_, relay_);
}

void PortAudioPlayback::play(Sample* output, unsigned long frames) noexcept {
    unsigned long written = 0;
    while (written < frames) {
        if (playing_ == nullptr) {
            const auto next = queue_.pop();
            if (!next) {
                // Counted once per gap: streaming_ stays false until a buffer plays again.
                if (streaming_) counters_.playbackGaps.fetch_add(1, std::memory_order_relaxed);
                streaming_ = false;
                std::fill_n(output + written, frames - written, Sample{0});
                return;
            }
            playing_ = *next;
            playedSamples_ = 0;
            streaming_ = true;
        }
        const std::uint32_t length = header_rules::samplesOf(*playing_);
        const auto count = static_cast<std::uint32_t>(
            std::min<unsigned long>(frames - written, length - playedSamples_));
        std::memcpy(output + written, playing_->data + playedSamples_, count * sizeof(Sample));
        written += count;
        playedSamples_ += count;
        counters_.samplesPlayed.fetch_add(count, std::memory_order_relaxed);
        if (playedSamples_ == length) {
            const std::int64_t endsAt = outputTime_ + static_cast<std::int64_t>(written);
            played_.add({playing_, endsAt + finishDelaySamples_,
                         counters_.samplesPlayed.load(std::memory_order_relaxed)},
                        relay_);
            playing_ = nullptr;
        }
    }
}

}  // namespace brimvale
