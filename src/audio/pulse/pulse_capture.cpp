#include "pulse_capture.h"

#include <pulse/context.h>
#include <pulse/stream.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "audio/buffer_header_rules.h"
#include "pulse_identity.h"
#include "pulse_stream_rules.h"

namespace brimvale {
namespace {

// Input arrives well within this after it was recorded, and playback begins
// well within this after capture has started.
constexpr double kLongestSkipSeconds = 0.5;

}  // namespace

StreamResult PulseCapture::open(PulseCapture** stream, const StreamFormat& format,
                                const PulseStreamShared& shared) noexcept {
    *stream = nullptr;
    if (!pulse_rules::isStreamFormat(format)) return StreamResult::BadFormat;
    auto* self = new (std::nothrow) PulseCapture(shared);
    if (self == nullptr) return StreamResult::NoMemory;
    self->sampleRate_ = format.samplesPerSecond;

    PulseConnection& connection = shared.connection;
    StreamResult result = StreamResult::Ok;
    {
        const PulseConnection::Lock lock(connection);
        pa_context* context = connection.context();
        if (!connection.ready() || !self->makeStream(context)) {
            result = StreamResult::DeviceError;
        } else {
            connection.waitUntil(
                [self] {
                    return !PA_STREAM_IS_GOOD(pa_stream_get_state(self->stream_)) ||
                           pa_stream_get_state(self->stream_) == PA_STREAM_READY;
                },
                pulse_rules::kOpenTimeout);
            if (pa_stream_get_state(self->stream_) != PA_STREAM_READY) {
                result = PA_STREAM_IS_GOOD(pa_stream_get_state(self->stream_))
                             ? StreamResult::DeviceError
                             : pulse_rules::fromServerError(pa_context_errno(context));
            }
        }
        if (result == StreamResult::Ok) {
            self->established_ = true;
            connection.attach(*self);
        } else {
            self->closing_ = true;
            self->dropStream();
        }
    }
    if (result != StreamResult::Ok) {
        delete self;
        return result;
    }
    *stream = self;
    return StreamResult::Ok;
}

StreamResult PulseCapture::prepareHeader(BufferHeader& header) noexcept {
    return header_rules::prepare(header);
}

StreamResult PulseCapture::unprepareHeader(BufferHeader& header) noexcept {
    const StreamResult result = header_rules::unprepare(header);
    // The pump releases each buffer just before it reads it, so a buffer still
    // queued here has not been filled in time.
    if (result == StreamResult::StillQueued && capturing_.load(std::memory_order_relaxed)) {
        shared_.counters.captureBehind.fetch_add(1, std::memory_order_relaxed);
    }
    return result;
}

StreamResult PulseCapture::addBuffer(BufferHeader& header) noexcept {
    return header_rules::enqueue(header, queue_);
}

StreamResult PulseCapture::start() noexcept {
    // Playback restarts after this and marks when it has begun.
    shared_.startMark.clear();
    shared_.counters.samplesCaptured.store(0, std::memory_order_relaxed);
    startTime_.store(pulse_rules::steadySeconds(), std::memory_order_relaxed);
    startPending_.store(true, std::memory_order_relaxed);
    capturing_.store(true, std::memory_order_release);
    return StreamResult::Ok;
}

StreamResult PulseCapture::stop() noexcept {
    capturing_.store(false, std::memory_order_release);
    return StreamResult::Ok;
}

StreamResult PulseCapture::close() noexcept {
    {
        const PulseConnection::Lock lock(shared_.connection);
        closing_ = true;
        shared_.connection.detach(*this);
        retry_.cancel(shared_.connection);
        dropStream();
        shared_.link.captureLost.store(false, std::memory_order_release);
    }
    // No callback of ours runs any more: the buffers are ours again.
    if (filling_ != nullptr) header_rules::giveBack(*filling_);
    while (const auto queued = queue_.pop()) header_rules::giveBack(**queued);
    delete this;
    return StreamResult::Ok;
}

bool PulseCapture::makeStream(pa_context* context) noexcept {
    const pa_sample_spec samples = pulse_rules::serverSampleFormat(sampleRate_);
    pa_proplist* properties = pulse_identity::streamProperties(pulse_identity::kCaptureName);
    stream_ = pa_stream_new_with_proplist(context, pulse_identity::kCaptureName, &samples, nullptr,
                                          properties);
    pa_proplist_free(properties);
    if (stream_ == nullptr) return false;
    pa_stream_set_state_callback(stream_, &onState, this);
    pa_stream_set_read_callback(stream_, &onReadable, this);
    pa_stream_set_overflow_callback(stream_, &onOverflow, this);
    pa_stream_set_buffer_attr_callback(stream_, &onAttributesChanged, this);
    pa_stream_set_moved_callback(stream_, &onAttributesChanged, this);

    pa_buffer_attr attributes{};
    attributes.maxlength = std::numeric_limits<std::uint32_t>::max();
    attributes.tlength = std::numeric_limits<std::uint32_t>::max();
    attributes.prebuf = std::numeric_limits<std::uint32_t>::max();
    attributes.minreq = std::numeric_limits<std::uint32_t>::max();
    attributes.fragsize = pulse_rules::bytesFor(kCaptureFragment, sampleRate_);
    // Timing, so that each fragment's recording time is known without asking.
    const auto flags = static_cast<pa_stream_flags_t>(
        PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE);
    if (pa_stream_connect_record(stream_, nullptr, &attributes, flags) < 0) {
        dropStream();
        return false;
    }
    return true;
}

void PulseCapture::dropStream() noexcept {
    if (stream_ == nullptr) return;
    pa_stream_set_state_callback(stream_, nullptr, nullptr);
    pa_stream_set_read_callback(stream_, nullptr, nullptr);
    pa_stream_set_overflow_callback(stream_, nullptr, nullptr);
    pa_stream_set_buffer_attr_callback(stream_, nullptr, nullptr);
    pa_stream_set_moved_callback(stream_, nullptr, nullptr);
    if (PA_STREAM_IS_GOOD(pa_stream_get_state(stream_))) pa_stream_disconnect(stream_);
    pa_stream_unref(stream_);
    stream_ = nullptr;
}

void PulseCapture::onContextLost() noexcept {
    shared_.link.captureLost.store(true, std::memory_order_release);
    retry_.cancel(shared_.connection);
    filledSamples_ = 0;  // that buffer is filled again from the start
    dropStream();
}

void PulseCapture::onState(pa_stream* stream, void* user) noexcept {
    auto* self = static_cast<PulseCapture*>(user);
    const pa_stream_state_t state = pa_stream_get_state(stream);
    if (state == PA_STREAM_READY) {
        self->retry_.reset();
        self->readBack();
        if (self->shared_.link.captureLost.exchange(false, std::memory_order_acq_rel) &&
            self->capturing_.load(std::memory_order_acquire)) {
            self->startTime_.store(pulse_rules::steadySeconds(), std::memory_order_relaxed);
            self->startPending_.store(true, std::memory_order_relaxed);
        }
    } else if (!PA_STREAM_IS_GOOD(state) && !self->closing_ && self->established_ &&
               self->shared_.connection.connected()) {
        self->shared_.link.captureLost.store(true, std::memory_order_release);
        self->filledSamples_ = 0;
        self->retryLater();
    }
    self->shared_.connection.signal();
}

void PulseCapture::readBack() noexcept {
    const pa_buffer_attr* granted = pa_stream_get_buffer_attr(stream_);
    if (granted == nullptr) return;
    shared_.figures.captureMaxLength.store(granted->maxlength, std::memory_order_relaxed);
    shared_.figures.captureFragment.store(granted->fragsize, std::memory_order_relaxed);
}

void PulseCapture::onAttributesChanged(pa_stream* stream, void* user) noexcept {
    auto* self = static_cast<PulseCapture*>(user);
    if (self->stream_ == stream) self->readBack();
}

void PulseCapture::onOverflow(pa_stream*, void* user) noexcept {
    auto* self = static_cast<PulseCapture*>(user);
    if (self->capturing_.load(std::memory_order_acquire)) {
        self->shared_.counters.inputOverflows.fetch_add(1, std::memory_order_relaxed);
    }
}

void PulseCapture::onReadable(pa_stream* stream, std::size_t, void* user) noexcept {
    static_cast<PulseCapture*>(user)->readAll(stream);
}

void PulseCapture::readAll(pa_stream* stream) noexcept {
    const bool capturing = capturing_.load(std::memory_order_acquire);
    // Until playback has marked where capture begins, input is left in the
    // client's buffer rather than dropped: the mark, when it comes, may lie
    // before the input that has arrived.
    if (capturing && startPending_.load(std::memory_order_relaxed) && !shared_.startMark.get() &&
        pulse_rules::steadySeconds() - startTime_.load(std::memory_order_relaxed) <=
            kLongestSkipSeconds) {
        return;
    }
    // Everything readable now was recorded back to back, the first of it this
    // long ago; the held remainder just before it.
    pa_usec_t latency = 0;
    int negative = 0;
    double firstTime = std::numeric_limits<double>::quiet_NaN();
    if (pa_stream_get_latency(stream, &latency, &negative) == 0) {
        const double seconds = double(latency) / 1e6;
        firstTime = pulse_rules::steadySeconds() - (negative != 0 ? -seconds : seconds);
        shared_.figures.captureLatencyUs.store(static_cast<std::int64_t>(latency),
                                               std::memory_order_relaxed);
    }
    if (heldCount_ > 0) {
        const std::size_t taken = take(held_.data() + heldFrom_, heldCount_,
                                       firstTime - double(heldCount_) / sampleRate_);
        heldFrom_ += taken;
        heldCount_ -= taken;
        if (heldCount_ > 0) {
            dropBacklog(stream);
            return;
        }
    }
    while (pa_stream_readable_size(stream) > 0) {
        const void* data = nullptr;
        std::size_t bytes = 0;
        if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0) break;
        const std::size_t frames = bytes / sizeof(Sample);
        const auto* input = static_cast<const Sample*>(data);
        const std::size_t taken = take(input, frames, firstTime);
        firstTime += double(frames) / sampleRate_;
        if (taken < frames) hold(input == nullptr ? nullptr : input + taken, frames - taken);
        pa_stream_drop(stream);
        if (taken < frames) {
            // No buffer is queued: the rest waits in the client's buffer
            // until the pump has queued one.
            dropBacklog(stream);
            return;
        }
    }
}

void PulseCapture::hold(const Sample* input, std::size_t frames) noexcept {
    const std::size_t kept = std::min(frames, held_.size());
    if (input != nullptr) {
        std::copy_n(input, kept, held_.begin());
    } else {
        std::fill_n(held_.begin(), kept, Sample{0});
    }
    heldFrom_ = 0;
    heldCount_ = kept;
    countDropped(frames - kept);
}

void PulseCapture::dropBacklog(pa_stream* stream) noexcept {
    // Input waiting for a buffer is kept up to a block; more means the pump
    // has stalled, and keeping it would add to the delay for good.
    std::size_t waiting = heldCount_ + pa_stream_readable_size(stream) / sizeof(Sample);
    while (waiting > kLongestBacklog && pa_stream_readable_size(stream) > 0) {
        const void* data = nullptr;
        std::size_t bytes = 0;
        if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0) break;
        countDropped(bytes / sizeof(Sample));
        waiting -= std::min(waiting, bytes / sizeof(Sample));
        pa_stream_drop(stream);
    }
}

void PulseCapture::countDropped(std::size_t frames) noexcept {
    if (frames > 0 && capturing_.load(std::memory_order_relaxed)) {
        shared_.counters.captureDroppedSamples.fetch_add(frames, std::memory_order_relaxed);
    }
}

std::size_t PulseCapture::take(const Sample* input, std::size_t frames, double firstTime) noexcept {
    if (!capturing_.load(std::memory_order_acquire)) return frames;
    const std::size_t offered = frames;
    LiveStreamCounters& counters = shared_.counters;
    if (startPending_.load(std::memory_order_relaxed)) {
        std::optional<double> from = shared_.startMark.get();
        const double start = startTime_.load(std::memory_order_relaxed);
        if (!from) {
            // Playback has not begun: all this input came before it. A
            // playback that never begins leaves the start itself.
            if (pulse_rules::steadySeconds() - start <= kLongestSkipSeconds) return offered;
            from = start;
        }
        // Skip what was recorded before that, where the server says when that
        // was; a time it does not know, or one far off, skips nothing.
        double early = std::isnan(firstTime) ? 0.0 : (*from - firstTime) * sampleRate_;
        if (early > kLongestSkipSeconds * sampleRate_) early = 0.0;
        const auto skip =
            static_cast<std::size_t>(std::clamp(std::ceil(early), 0.0, double(frames)));
        if (skip == frames) return offered;
        startPending_.store(false, std::memory_order_relaxed);
        counters.captureStartAdcTime.store(
            std::isnan(firstTime) ? *from : firstTime + double(skip) / sampleRate_,
            std::memory_order_relaxed);
        if (input != nullptr) input += skip;
        frames -= skip;
    }
    const std::size_t skipped = offered - frames;
    std::size_t taken = 0;
    while (taken < frames) {
        if (filling_ == nullptr) {
            const auto next = queue_.pop();
            if (!next) break;
            filling_ = *next;
            filledSamples_ = 0;
        }
        const std::uint32_t length = header_rules::samplesOf(*filling_);
        const auto count = static_cast<std::uint32_t>(
            std::min<std::size_t>(frames - taken, length - filledSamples_));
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
            counters.blocksCaptured.fetch_add(1, std::memory_order_relaxed);
        }
    }
    counters.samplesCaptured.fetch_add(static_cast<std::int64_t>(taken), std::memory_order_relaxed);
    return skipped + taken;
}

}  // namespace brimvale
