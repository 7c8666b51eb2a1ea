#include "pipewire_playback.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <new>

#include "audio/buffer_header_rules.h"
#include "pipewire_stream_rules.h"

namespace brimvale {
PipewirePlayback::PipewirePlayback(const PipewireStreamShared& shared) noexcept
    : RelayedPlaybackStream(shared.counters),
      PipewireStreamNode(shared.connection, shared.link.playback,
                         pipewire_identity::Direction::Playback),
      shared_(shared) {}

StreamResult PipewirePlayback::open(PipewirePlayback** stream, const StreamFormat& format,
                                    PlaybackCallback callback, std::uintptr_t instance,
                                    const PipewireStreamShared& shared) noexcept {
    *stream = nullptr;
    if (!pipewire_rules::isStreamFormat(format)) return StreamResult::BadFormat;
    auto* self = new (std::nothrow) PipewirePlayback(shared);
    if (self == nullptr) return StreamResult::NoMemory;
    if (!self->relay_.start(self, callback, instance)) {
        delete self;
        return StreamResult::NoMemory;
    }
    // Running from the start, silent while paused (see the header).
    const StreamResult result = self->openNode(format.samplesPerSecond, true);
    if (result != StreamResult::Ok) {
        self->relay_.stop();
        delete self;
        return result;
    }
    *stream = self;
    self->relay_.notify(StreamMessage::Opened);
    return StreamResult::Ok;
}

StreamResult PipewirePlayback::pause() noexcept {
    paused_.store(true, std::memory_order_release);
    state_.expect(false);
    setActive(false);
    return StreamResult::Ok;
}

StreamResult PipewirePlayback::restart() noexcept {
    shared_.counters.restartPlaybackCounts();
    restartPending_.store(true, std::memory_order_relaxed);
    paused_.store(false, std::memory_order_release);
    state_.expect(true);
    if (!active()) setActive(true);
    return StreamResult::Ok;
}

StreamResult PipewirePlayback::write(BufferHeader& header) noexcept { return queue_.write(header); }

StreamResult PipewirePlayback::close() noexcept {
    // Once the stream is off the graph no process call runs, so nothing is
    // posted; stopping the relay lets a running event complete and discards
    // the rest. Only then are the buffers ours again.
    closeNode();
    relay_.stop();
    queue_.giveBackAll();
    relay_.notify(StreamMessage::Closed);
    delete this;
    return StreamResult::Ok;
}

void PipewirePlayback::onStreamLost() noexcept {
    // Capture begins again from the moment playback does on the new stream.
    shared_.startMark.clear();
    restartPending_.store(true, std::memory_order_relaxed);
}

void PipewirePlayback::process(Sample* data, std::uint32_t frames, std::uint32_t,
                               pw_stream* stream) noexcept {
    if (paused_.load(std::memory_order_acquire)) {
        std::fill_n(data, frames, Sample{0});
        return;
    }
    // Capture begins with the cycle in which the first buffer plays.
    if (queue_.hasSound() && restartPending_.exchange(false, std::memory_order_relaxed)) {
        markStart(stream);
    }
    queue_.play(data, frames, [this](BufferHeader& done, std::size_t, std::int64_t samplesPlayed) {
        relay_.post(done, samplesPlayed);
    });
}

void PipewirePlayback::markStart(pw_stream* stream) noexcept {
    // Capture keeps input from this graph cycle on; what is taken now leaves
    // the device after the stream's delay.
    pw_time time{};
    const bool timed = pw_stream_get_time_n(stream, &time, sizeof time) == 0 && time.now != 0;
    const double cycle = pipewire_rules::cycleSeconds(timed ? time.now : 0);
    shared_.counters.playbackStartDacTime.store(cycle + pipewire_rules::delaySeconds(time),
                                                std::memory_order_relaxed);
    queue_.endStreaming();
    shared_.startMark.set(cycle);
}

}  // namespace brimvale
