#include "portaudio_capture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "audio/buffer_header_rules.h"
#include "portaudio_device.h"

namespace brimvale {
namespace {

// Input arrives well within this after it reached the device, and playback
// begins well within this after capture has started.
constexpr double kLongestSkipSeconds = 0.5;

int onInput(const void* input, void*, unsigned long frames, const PaStreamCallbackTimeInfo* time,
            PaStreamCallbackFlags statusFlags, void* user) {
    static_cast<PortAudioCapture*>(user)->capture(static_cast<const Sample*>(input), frames,
                                                  statusFlags, time->inputBufferAdcTime);
    return paContinue;
}

}  // namespace

StreamResult PortAudioCapture::open(PortAudioCapture** stream, const StreamFormat& format,
                                    LiveStreamCounters& counters,
                                    PlaybackStartMark& startMark) noexcept {
    *stream = nullptr;
    auto* self = new (std::nothrow) PortAudioCapture(counters, startMark);
    if (self == nullptr) return StreamResult::NoMemory;
    PaStream* opened = nullptr;
    if (const StreamResult result = live_device::openDefault(live_device::Direction::Capture,
                                                             format, &onInput, self, &opened);
        result != StreamResult::Ok) {
        delete self;
        return result;
    }
    self->stream_ = opened;
    self->sampleRate_ = format.samplesPerSecond;
    // Running from open, so that start only has to let input into the buffers:
    // capture then begins within one callback period, in step with playback.
    if (const StreamResult result = live_device::start(opened); result != StreamResult::Ok) {
        live_device::abortAndClose(opened);
        delete self;
        return result;
    }
    live_device::waitUntilSettled(self->framesArrived_, format.samplesPerSecond);
    *stream = self;
    return StreamResult::Ok;
}

StreamResult PortAudioCapture::prepareHeader(BufferHeader& header) noexcept {
    return header_rules::prepare(header);
}

StreamResult PortAudioCapture::unprepareHeader(BufferHeader& header) noexcept {
    const StreamResult result = header_rules::unprepare(header);
    // The pump releases each buffer just before it reads it, so a buffer still
    // queued here has not been filled in time.
    if (result == StreamResult::StillQueued && capturing_.load(std::memory_order_relaxed)) {
        counters_.captureBehind.fetch_add(1, std::memory_order_relaxed);
    }
    return result;
}

StreamResult PortAudioCapture::addBuffer(BufferHeader& header) noexcept {
    return header_rules::enqueue(header, queue_);
}

StreamResult PortAudioCapture::start() noexcept {
    // Playback restarts after this and marks when it has begun.
    startMark_.clear();
    counters_.samplesCaptured.store(0, std::memory_order_relaxed);
    startTime_.store(Pa_GetStreamTime(static_cast<PaStream*>(stream_)), std::memory_order_relaxed);
    startPending_.store(true, std::memory_order_relaxed);
    capturing_.store(true, std::memory_order_release);
    return StreamResult::Ok;
}

StreamResult PortAudioCapture::stop() noexcept {
    capturing_.store(false, std::memory_order_release);
    return StreamResult::Ok;
}

StreamResult PortAudioCapture::close() noexcept {
    // After the abort the callback has been joined: the buffers are ours again.
    live_device::abortAndClose(static_cast<PaStream*>(stream_));
    if (filling_ != nullptr) header_rules::giveBack(*filling_);
    while (const auto queued = queue_.pop()) header_rules::giveBack(**queued);
    delete this;
    return StreamResult::Ok;
}

std::optional<double> PortAudioCapture::captureFrom(double adcTime) const noexcept {
    if (const std::optional<double> mark = startMark_.get()) return mark;
    // Playback has not begun: all this input came before it. A playback that
    // never begins, or a device that tells no times, leaves the start itself.
    const double start = startTime_.load(std::memory_order_relaxed);
    if (adcTime <= 0.0 || adcTime - start > kLongestSkipSeconds) return start;
    return std::nullopt;
}

void PortAudioCapture::capture(const Sample* input, unsigned long frames, unsigned long statusFlags,
                               double adcTime) noexcept {
    framesArrived_.fetch_add(frames, std::memory_order_relaxed);
    if (!capturing_.load(std::memory_order_acquire)) return;
    if (startPending_.load(std::memory_order_relaxed)) {
        const std::optional<double> from = captureFrom(adcTime);
        if (!from) return;
        // Skip what reached the device before that, where the device says when
        // that was; a time it does not know, or one far off, skips nothing.
        double early = (*from - adcTime) * sampleRate_;
        if (adcTime <= 0.0 || early > kLongestSkipSeconds * sampleRate_) early = 0.0;
        const auto skip =
            static_cast<unsigned long>(std::clamp(std::ceil(early), 0.0, double(frames)));
        if (skip == frames) return;
        startPending_.store(false, std::memory_order_relaxed);
        counters_.captureStartAdcTime.store(adcTime + double(skip) / sampleRate_,
                                            std::memory_order_relaxed);
        if (input != nullptr) input += skip;
        frames -= skip;
    }
    if ((statusFlags & paInputOverflow) != 0) {
        counters_.inputOverflows.fetch_add(1, std::memory_order_relaxed);
    }
    counters_.samplesCaptured.fetch_add(static_cast<std::int64_t>(frames),
                                        std::memory_order_relaxed);
    unsigned long taken = 0;
    while (taken < frames) {
        if (filling_ == nullptr) {
            const auto next = queue_.pop();
            if (!next) {
                counters_.captureDroppedSamples.fetch_add(frames - taken,
                                                          std::memory_order_relaxed);
                return;
            }
            filling_ = *next;
            filledSamples_ = 0;
        }
        const std::uint32_t length = header_rules::samplesOf(*filling_);
        const auto count = static_cast<std::uint32_t>(
            std::min<unsigned long>(frames - taken, length - filledSamples_));
        if (input != nullptr) {
            std::memcpy(filling_->data + filledSamples_, input + taken, count * sizeof(Sample));
        } else {
            std::fill_n(filling_->data + filledSamples_, count, Sample{0});
        }
        taken += count;
        filledSamples_ += count;
        if (filledSamples_ == length) {
            filling_->queueState.store(kHeaderDone, std::memory_order_release);
            filling_ = nullptr;
            counters_.blocksCaptured.fetch_add(1, std::memory_order_relaxed);
        }
    }
}

}  // namespace brimvale
