/*
 * Turns PortAudio's output callbacks into playback of the program's queued buffers. onOutput runs
 * on PortAudio's callback thread and passes to render, which takes samples from queue_ and moves
 * each buffer that ran out to played_, where it waits for a due time counted in output samples
 * before it goes to relay_. The other methods run on the caller's side and reach the callback
 * through the queue and the atomics paused_ and restartPending_. The object is made by open and
 * deletes itself in close, so the pointer is dead once close returns.
 */
#include "portaudio_playback.h"

#include <algorithm>
#include <cstring>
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
    // Rounded down to whole samples: 5 ms is 5000 us, so 8000 samples per second give 40 and 11025
    // give 55.
    self->finishDelaySamples_ =
        std::chrono::duration_cast<std::chrono::microseconds>(kFinishDelay).count() *
        std::int64_t{format.samplesPerSecond} / 1'000'000;
    // The relay runs before the callbacks do, since render hands it finished buffers; the failure
    // paths below likewise end the callbacks before the object goes.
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
    counters_.restartPlaybackCounts();
    // Set before paused_ is cleared: when render's acquire load sees the release store below, it
    // also sees this flag, so the first unpaused callback records the start.
    restartPending_.store(true, std::memory_order_relaxed);
    paused_.store(false, std::memory_order_release);
    return StreamResult::Ok;
}

StreamResult PortAudioPlayback::write(BufferHeader& header) noexcept {
    return queue_.write(header);
}

StreamResult PortAudioPlayback::close() noexcept {
    // Why no notification runs once this returns: first the audio callback is
    // cancelled and joined, so nothing is played or posted any more; then the
    // event thread is stopped, which lets a running event complete, discards
    // the ones still waiting and joins the thread. With both threads gone
    // nothing is left that could call the notification callback.
    portaudio_device::abortAndClose(static_cast<PaStream*>(stream_));
    relay_.stop();
    queue_.giveBackAll();
    played_.giveBackAll();
    relay_.notify(StreamMessage::Closed);
    delete this;
    return StreamResult::Ok;
}

void PortAudioPlayback::render(Sample* output, unsigned long frames, unsigned long statusFlags,
                               double dacTime, double now) noexcept {
    framesRendered_.fetch_add(frames, std::memory_order_relaxed);
    if (paused_.load(std::memory_order_acquire)) {
        // Returning from here leaves outputTime_ where it is, so finish delays do not run down
        // during a pause.
        queue_.endStreaming();
        std::fill_n(output, frames, Sample{0});
        return;
    }
    if (restartPending_.exchange(false, std::memory_order_relaxed)) {
        counters_.playbackStartDacTime.store(dacTime, std::memory_order_relaxed);
        startMark_.set(now);
    }
    if (queue_.streaming() && (statusFlags & paOutputUnderflow) != 0) {
        counters_.outputUnderflows.fetch_add(1, std::memory_order_relaxed);
    }
    play(output, frames);
    // Moved on only after play, which counts from the time of this callback's first sample.
    outputTime_ += static_cast<std::int64_t>(frames);
    played_.finishDue(outputTime_, relay_);
}

void PortAudioPlayback::play(Sample* output, unsigned long frames) noexcept {
    queue_.play(output, frames,
                [this](BufferHeader& done, std::size_t given, std::int64_t samplesPlayed) {
                    // given is an offset into this callback's output: with outputTime_ 800, given
                    // 160 and a delay of 40, the buffer is due at 1000.
                    const std::int64_t endsAt = outputTime_ + static_cast<std::int64_t>(given);
                    played_.add({&done, endsAt + finishDelaySamples_, samplesPlayed}, relay_);
                });
}

}  // namespace brimvale
