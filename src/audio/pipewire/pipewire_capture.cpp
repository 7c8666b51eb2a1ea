#include "pipewire_capture.h"

#include <new>

#include "pipewire_stream_rules.h"

namespace brimvale {

PipewireCapture::PipewireCapture(const PipewireStreamShared& shared,
                                 std::uint32_t sampleRate) noexcept
    : CaptureInputStream(shared.counters, &shared.startMark, sampleRate),
      PipewireStreamNode(shared.connection, shared.link.capture,
                         pipewire_identity::Direction::Capture),
      shared_(shared) {}

StreamResult PipewireCapture::open(PipewireCapture** stream, const StreamFormat& format,
                                   const PipewireStreamShared& shared) noexcept {
    *stream = nullptr;
    if (!pipewire_rules::isStreamFormat(format)) return StreamResult::BadFormat;
    auto* self = new (std::nothrow) PipewireCapture(shared, format.samplesPerSecond);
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

StreamResult PipewireCapture::start() noexcept {
    input_.start(pipewire_rules::cycleSeconds(0));
    return StreamResult::Ok;
}

StreamResult PipewireCapture::close() noexcept {
    closeNode();
    // No process call of ours runs any more: the buffers are ours again.
    input_.giveBackAll();
    delete this;
    return StreamResult::Ok;
}

void PipewireCapture::onStreamLost() noexcept {
    resumePending_.store(true, std::memory_order_release);
}

void PipewireCapture::process(Sample* data, std::uint32_t frames, std::uint32_t,
                              pw_stream* stream) noexcept {
    const double now = pipewire_rules::cycleSeconds(0);
    if (resumePending_.exchange(false, std::memory_order_acq_rel) && input_.capturing()) {
        input_.resume(now);
    }
    // Dated by the cycle that brought it, as playback's start is: with both
    // directions on one driver, input that came in the cycle playback began
    // plays alongside its first block.
    pw_time time{};
    const bool timed = pw_stream_get_time_n(stream, &time, sizeof time) == 0 && time.now != 0;
    input_.take(data, frames, pipewire_rules::cycleSeconds(timed ? time.now : 0), now);
}

}  // namespace brimvale
