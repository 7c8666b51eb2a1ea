#include "pulse_playback.h"

#include <pulse/context.h>
#include <pulse/mainloop-api.h>
#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <limits>
#include <new>

#include "audio/buffer_header_rules.h"
#include "pulse_stream_rules.h"

namespace brimvale {
namespace {

void ignoreResult(pa_operation* operation) noexcept {
    if (operation != nullptr) pa_operation_unref(operation);
}

}  // namespace

PulsePlayback::PulsePlayback(PlaybackCallback callback, std::uintptr_t instance,
                             const PulseStreamShared& shared) noexcept
    : RelayedPlaybackStream(shared.counters),
      PulseStreamNode(shared.connection, stream_identity::kPlaybackName),
      callback_(callback),
      instance_(instance),
      shared_(shared),
      queue_(shared.counters) {}

StreamResult PulsePlayback::open(PulsePlayback** stream, const StreamFormat& format,
                                 PlaybackCallback callback, std::uintptr_t instance,
                                 const PulseStreamShared& shared) noexcept {
    *stream = nullptr;
    if (!pulse_rules::isStreamFormat(format)) return StreamResult::BadFormat;
    auto* self = new (std::nothrow) PulsePlayback(callback, instance, shared);
    if (self == nullptr) return StreamResult::NoMemory;
    self->sampleRate_ = format.samplesPerSecond;
    self->wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (self->wakeFd_ < 0 || !self->relay_.start(self, callback, instance)) {
        if (self->wakeFd_ >= 0) ::close(self->wakeFd_);
        delete self;
        return StreamResult::NoMemory;
    }

    PulseConnection& connection = shared.connection;
    StreamResult result = StreamResult::Ok;
    {
        const PulseConnection::Lock lock(connection);
        pa_context* context = connection.context();
        if (!connection.ready()) {
            result = StreamResult::DeviceError;
        } else {
            pa_mainloop_api* api = pa_threaded_mainloop_get_api(connection.mainloop());
            self->wake_ = api->io_new(api, self->wakeFd_, PA_IO_EVENT_INPUT, &onWake, self);
            result = self->wake_ != nullptr ? self->makeReady(context) : StreamResult::DeviceError;
            if (result == StreamResult::Ok) {
                connection.attach(*self);
            } else {
                if (self->wake_ != nullptr) api->io_free(self->wake_);
                self->wake_ = nullptr;
            }
        }
    }
    if (result != StreamResult::Ok) {
        self->relay_.stop();
        ::close(self->wakeFd_);
        delete self;
        return result;
    }
    *stream = self;
    self->relay_.notify(StreamMessage::Opened);
    return StreamResult::Ok;
}

StreamResult PulsePlayback::pause() noexcept {
    const PulseConnection::Lock lock(shared_.connection);
    paused_.store(true, std::memory_order_release);
    streaming_ = false;
    if (stream_ != nullptr && pa_stream_get_state(stream_) == PA_STREAM_READY) {
        ignoreResult(pa_stream_cork(stream_, 1, nullptr, nullptr));
    }
    return StreamResult::Ok;
}

StreamResult PulsePlayback::restart() noexcept {
    shared_.counters.restartPlaybackCounts();
    const PulseConnection::Lock lock(shared_.connection);
    paused_.store(false, std::memory_order_release);
    if (stream_ != nullptr && pa_stream_get_state(stream_) == PA_STREAM_READY) {
        // What is queued goes to the server before it starts, so it starts with it.
        feed();
        restartPending_.store(true, std::memory_order_relaxed);
        ignoreResult(pa_stream_cork(stream_, 0, nullptr, nullptr));
    }
    return StreamResult::Ok;
}

StreamResult PulsePlayback::write(BufferHeader& header) noexcept {
    const StreamResult result = queue_.write(header);
    // Both sides swap the flag, so one of the two swaps reads the other's
    // value: either the mainloop thread, after its swap, sees this buffer, or
    // this swap sees that it went hungry and wakes it.
    if (result == StreamResult::Ok && starved_.exchange(false, std::memory_order_acq_rel)) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(wakeFd_, &one, sizeof one);
    }
    return result;
}

StreamResult PulsePlayback::close() noexcept {
    // Why no notification runs once this returns: under the lock the stream
    // and the wake-up are taken off the mainloop, so no callback of ours runs
    // any more and nothing is posted; then the event thread is stopped, which
    // lets a running event complete, discards the ones still waiting and
    // joins the thread. Only then is the wake-up descriptor closed, which a
    // running event may still write to.
    {
        const PulseConnection::Lock lock(shared_.connection);
        closing_ = true;
        shared_.connection.detach(*this);
        retry_.cancel(shared_.connection);
        dropStream();
        if (wake_ != nullptr) {
            pa_mainloop_api* api = pa_threaded_mainloop_get_api(shared_.connection.mainloop());
            api->io_free(wake_);
        }
        wake_ = nullptr;
        shared_.link.playbackLost.store(false, std::memory_order_release);
    }
    relay_.stop();
    ::close(wakeFd_);
    sent_.giveBackAll();
    for (std::size_t i = keptNext_; i < keptCount_; ++i) header_rules::giveBack(*kept_[i]);
    queue_.giveBackAll();
    relay_.notify(StreamMessage::Closed);
    delete this;
    return StreamResult::Ok;
}

bool PulsePlayback::connectStream(pa_stream* stream) noexcept {
    pa_stream_set_write_callback(stream, &onWritable, this);
    pa_stream_set_underflow_callback(stream, &onUnderflow, this);
    pa_buffer_attr attributes{};
    attributes.maxlength = std::numeric_limits<std::uint32_t>::max();
    attributes.tlength = pulse_rules::bytesFor(playbackTargetOn(connection_.server()), sampleRate_);
    attributes.prebuf = pulse_rules::bytesFor(kPlaybackStartThreshold, sampleRate_);
    attributes.minreq = pulse_rules::bytesFor(playbackRequestOn(connection_.server()), sampleRate_);
    attributes.fragsize = std::numeric_limits<std::uint32_t>::max();
    const auto flags = static_cast<pa_stream_flags_t>(
        PA_STREAM_ADJUST_LATENCY |
        (paused_.load(std::memory_order_acquire) ? PA_STREAM_START_CORKED : PA_STREAM_NOFLAGS));
    position_ = 0;
    return pa_stream_connect_playback(stream, nullptr, &attributes, flags, nullptr, nullptr) >= 0;
}

void PulsePlayback::keepUnfinished() noexcept {
    // Oldest first: sent but not played, the one half sent, those kept from
    // an earlier loss and not yet sent again. The queue stays behind them.
    std::array<BufferHeader*, kKeptCapacity> order{};
    std::size_t count = 0;
    for (std::size_t i = 0; i < sent_.size(); ++i) order[count++] = sent_[i].header;
    BufferHeader* const partly = queue_.takePartlyGiven();
    if (partly != nullptr && count < order.size()) order[count++] = partly;
    for (std::size_t i = keptNext_; i < keptCount_ && count < order.size(); ++i)
        order[count++] = kept_[i];
    kept_ = order;
    keptCount_ = count;
    keptNext_ = 0;
    sent_.clear();
    streaming_ = false;
}

void PulsePlayback::onServerLost() noexcept {
    shared_.link.playbackLost.store(true, std::memory_order_release);
    shared_.startMark.clear();
    retry_.cancel(shared_.connection);
    keepUnfinished();
    dropStream();
}

void PulsePlayback::onStreamState(pa_stream* stream) noexcept {
    PulsePlayback* self = this;
    const pa_stream_state_t state = pa_stream_get_state(stream);
    PulseConnection& connection = self->shared_.connection;
    if (state == PA_STREAM_READY) {
        self->retry_.reset();
        self->readBack();
        if (self->shared_.link.playbackLost.exchange(false, std::memory_order_acq_rel)) {
            // Back after a loss: the kept buffers go first, and capture starts
            // again from the moment playback does.
            self->restartPending_.store(true, std::memory_order_relaxed);
            self->feed();
        }
    } else if (!PA_STREAM_IS_GOOD(state) && !self->closing_ && connection.connected()) {
        // The stream alone failed (its device went away and the server had
        // nowhere to move it): try again on whatever the default is then.
        const bool established = self->stream_ == stream && self->targetSamples_ != 0;
        if (established) {
            self->shared_.link.playbackLost.store(true, std::memory_order_release);
            self->shared_.startMark.clear();
            self->keepUnfinished();
            self->retryLater();
        }
    }
    connection.signal();
}

void PulsePlayback::readBack() noexcept {
    const pa_buffer_attr* granted = pa_stream_get_buffer_attr(stream_);
    if (granted == nullptr) return;
    PulseBufferFigures& figures = shared_.figures;
    figures.playbackMaxLength.store(granted->maxlength, std::memory_order_relaxed);
    figures.playbackTarget.store(granted->tlength, std::memory_order_relaxed);
    figures.playbackPrebuffer.store(granted->prebuf, std::memory_order_relaxed);
    figures.playbackRequest.store(granted->minreq, std::memory_order_relaxed);
    targetSamples_ = granted->tlength / sizeof(Sample);
}

void PulsePlayback::onStreamAttributes(pa_stream* stream) noexcept {
    if (stream_ != stream) return;
    readBack();
    feed();
}

void PulsePlayback::onWritable(pa_stream*, std::size_t, void* user) noexcept {
    static_cast<PulsePlayback*>(user)->feed();
}

void PulsePlayback::onWake(pa_mainloop_api*, pa_io_event*, int fd, pa_io_event_flags_t,
                           void* user) noexcept {
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t read = ::read(fd, &count, sizeof count);
    static_cast<PulsePlayback*>(user)->feed();
}

void PulsePlayback::onUnderflow(pa_stream*, void* user) noexcept {
    auto* self = static_cast<PulsePlayback*>(user);
    if (self->streaming_ && !self->paused_.load(std::memory_order_acquire)) {
        self->shared_.counters.playbackGaps.fetch_add(1, std::memory_order_relaxed);
    }
}

BufferHeader* PulsePlayback::nextKept() noexcept {
    if (keptNext_ < keptCount_) return kept_[keptNext_++];
    keptNext_ = keptCount_ = 0;
    return nullptr;
}

void PulsePlayback::feed() noexcept {
    if (stream_ == nullptr || pa_stream_get_state(stream_) != PA_STREAM_READY) return;
    // Kept buffers of a lost stream go first, then the queue, as far as the server has room.
    queue_.push(
        pa_stream_writable_size(stream_) / sizeof(Sample), [this] { return nextKept(); },
        [this](const Sample* samples, std::uint32_t count) {
            if (pa_stream_write(stream_, samples, count * sizeof(Sample), nullptr, 0,
                                PA_SEEK_RELATIVE) < 0) {
                return false;
            }
            position_ += count;
            return true;
        },
        [this] { starved_.exchange(true, std::memory_order_acq_rel); },
        [this](BufferHeader& done, std::int64_t samplesPlayed) {
            sent_.add({&done, position_, samplesPlayed}, relay_);
            streaming_ = true;
        });
    if (paused_.load(std::memory_order_acquire)) return;
    // The server asks to be kept filled to its target: what it has asked for
    // in all (given, plus room still open) less the target is how far it has played.
    const auto open = static_cast<std::int64_t>(pa_stream_writable_size(stream_) / sizeof(Sample));
    const std::int64_t played = position_ + open - targetSamples_;
    // The first buffer played marks the start, not the first request: a
    // server may ask for sound before its sink has begun to take any.
    if (!sent_.empty() && sent_[0].dueAt <= played &&
        restartPending_.exchange(false, std::memory_order_relaxed)) {
        markStart(played);
    }
    sent_.finishDue(played, relay_);
}

void PulsePlayback::markStart(std::int64_t playedUpTo) noexcept {
    // The server has taken playedUpTo samples since it began: it began that
    // long ago. A server that starts late (a sink waking up) thus does not
    // leave capture running ahead of playback.
    const double began = pulse_rules::steadySeconds() - double(playedUpTo) / sampleRate_;
    shared_.counters.playbackStartDacTime.store(began, std::memory_order_relaxed);
    shared_.startMark.set(began);
}

}  // namespace brimvale
