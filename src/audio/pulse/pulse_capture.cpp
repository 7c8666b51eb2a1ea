/*
 * Moves recorded fragments from a PulseAudio record stream into input_, each with the time it was
 * recorded. open makes the stream under the connection's lock and attaches the object to the
 * connection; after that the mainloop thread drives it, with onReadable feeding readAll and
 * onStreamState following the stream's health. A loss sets link.captureLost, and the next stream
 * to become ready clears it and resumes a capture in progress. close detaches and drops the stream
 * under the same lock before it gives the buffers back and deletes the object.
 */
#include "pulse_capture.h"

#include <pulse/context.h>
#include <pulse/stream.h>

#include <limits>
#include <new>

#include "pulse_stream_rules.h"

namespace brimvale {
StreamResult PulseCapture::open(PulseCapture** stream, const StreamFormat& format,
                                const PulseStreamShared& shared) noexcept {
    *stream = nullptr;
    if (!pulse_rules::isStreamFormat(format)) return StreamResult::BadFormat;
    auto* self = new (std::nothrow) PulseCapture(shared, format.samplesPerSecond);
    if (self == nullptr) return StreamResult::NoMemory;

    PulseConnection& connection = shared.connection;
    StreamResult result = StreamResult::Ok;
    {
        const PulseConnection::Lock lock(connection);
        result =
            connection.ready() ? self->makeReady(connection.context()) : StreamResult::DeviceError;
        if (result == StreamResult::Ok) {
            // Until this is set onStreamState schedules no retry, so a failure while opening goes
            // to the caller instead.
            self->established_ = true;
            connection.attach(*self);
        } else {
            self->closing_ = true;
        }
    }
    if (result != StreamResult::Ok) {
        delete self;
        return result;
    }
    *stream = self;
    return StreamResult::Ok;
}

StreamResult PulseCapture::start() noexcept {
    // The stream has been running since open, so starting needs no request to the server.
    input_.start(pulse_rules::steadySeconds());
    return StreamResult::Ok;
}

StreamResult PulseCapture::close() noexcept {
    {
        const PulseConnection::Lock lock(shared_.connection);
        // Set before the stream is dropped, so that no state change seen from here on schedules a
        // retry for an object about to be deleted.
        closing_ = true;
        shared_.connection.detach(*this);
        retry_.cancel(shared_.connection);
        dropStream();
        shared_.link.captureLost.store(false, std::memory_order_release);
    }
    // No callback of ours runs any more: the buffers are ours again.
    input_.giveBackAll();
    delete this;
    return StreamResult::Ok;
}

bool PulseCapture::connectStream(pa_stream* stream) noexcept {
    pa_stream_set_read_callback(stream, &onReadable, this);
    pa_stream_set_overflow_callback(stream, &onOverflow, this);
    pa_buffer_attr attributes{};
    // The largest 32-bit value leaves a field to the server's default; only the fragment size is
    // asked for.
    attributes.maxlength = std::numeric_limits<std::uint32_t>::max();
    attributes.tlength = std::numeric_limits<std::uint32_t>::max();
    attributes.prebuf = std::numeric_limits<std::uint32_t>::max();
    attributes.minreq = std::numeric_limits<std::uint32_t>::max();
    attributes.fragsize = pulse_rules::bytesFor(kCaptureFragment, sampleRate_);
    // Timing, so that each fragment's recording time is known without asking.
    const auto flags = static_cast<pa_stream_flags_t>(
        PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE);
    // True means only that the request went out; whether the stream comes up is learnt in
    // onStreamState.
    return pa_stream_connect_record(stream, nullptr, &attributes, flags) >= 0;
}

void PulseCapture::onServerLost() noexcept {
    shared_.link.captureLost.store(true, std::memory_order_release);
    // Retrying the stream is no use without a server, and the connection has its own retry.
    retry_.cancel(shared_.connection);
    dropStream();
}

void PulseCapture::onStreamState(pa_stream* stream) noexcept {
    PulseCapture* self = this;
    const pa_stream_state_t state = pa_stream_get_state(stream);
    if (state == PA_STREAM_READY) {
        self->retry_.reset();
        self->readBack();
        // The exchange reads and clears the mark in one step, so one loss leads to one resume, and
        // a stream that was never lost to none.
        if (self->shared_.link.captureLost.exchange(false, std::memory_order_acq_rel) &&
            self->input_.capturing()) {
            self->input_.resume(pulse_rules::steadySeconds());
        }
    } else if (!PA_STREAM_IS_GOOD(state) && !self->closing_ && self->established_ &&
               self->shared_.connection.connected()) {
        // Reached only when the stream failed while the connection still stands; a lost connection
        // is onServerLost's case.
        self->shared_.link.captureLost.store(true, std::memory_order_release);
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

void PulseCapture::onStreamAttributes(pa_stream* stream) noexcept {
    // A notice from a stream since replaced must not overwrite the figures of the current one.
    if (stream_ == stream) readBack();
}

void PulseCapture::onOverflow(pa_stream*, void* user) noexcept {
    auto* self = static_cast<PulseCapture*>(user);
    self->input_.countOverflow();
}

void PulseCapture::onReadable(pa_stream* stream, std::size_t, void* user) noexcept {
    static_cast<PulseCapture*>(user)->readAll(stream);
}

void PulseCapture::readAll(pa_stream* stream) noexcept {
    // Everything readable now was recorded back to back, the first of it this long ago.
    const double now = pulse_rules::steadySeconds();
    pa_usec_t latency = 0;
    int negative = 0;
    // Stays NaN, through the additions below too, when the server gives no latency, so input_.take
    // gets no made-up time.
    double firstTime = std::numeric_limits<double>::quiet_NaN();
    if (pa_stream_get_latency(stream, &latency, &negative) == 0) {
        const double seconds = double(latency) / 1e6;
        // With now at 100.000 s, a latency of 30000 us gives 99.970; a negative one of 5000 us
        // gives 100.005.
        firstTime = now - (negative != 0 ? -seconds : seconds);
        shared_.figures.captureLatencyUs.store(static_cast<std::int64_t>(latency),
                                               std::memory_order_relaxed);
    }
    while (pa_stream_readable_size(stream) > 0) {
        const void* data = nullptr;
        std::size_t bytes = 0;
        // Zero bytes means there is nothing to take, and then pa_stream_drop must not be called.
        if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0) break;
        const std::size_t frames = bytes / sizeof(Sample);
        input_.take(static_cast<const Sample*>(data), frames, firstTime, now);
        // The next fragment follows on directly: 200 frames at 8000 per second move the time on by
        // 0.025 s.
        firstTime += double(frames) / sampleRate_;
        // Only after take, since the peeked data is valid no longer than this.
        pa_stream_drop(stream);
    }
}

}  // namespace brimvale
