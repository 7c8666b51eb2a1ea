#include "portaudio_capture.h"

#include <cmath>
#include <new>

#include "portaudio_device.h"

namespace brimvale {
namespace {

int onInput(const void* input, void*, unsigned long frames, const PaStreamCallbackTimeInfo* time,
            PaStreamCallbackFlags statusFlags, void* user) {
    static_cast<PortAudioCapture*>(user)->capture(static_cast<const Sample*>(input), frames,
                                                  statusFlags, time->inputBufferAdcTime,
                                                  time->currentTime);
    return paContinue;
}

}  // namespace

StreamResult PortAudioCapture::open(PortAudioCapture** stream, const StreamFormat& format,
                                    LiveStreamCounters& counters,
                                    PlaybackStartMark& startMark) noexcept {
    *stream = nullptr;
    auto* self = new (std::nothrow) PortAudioCapture(counters, startMark, format.samplesPerSecond);
    if (self == nullptr) return StreamResult::NoMemory;
    PaStream* opened = nullptr;
    if (const StreamResult result = portaudio_device::openDefault(
            portaudio_device::Direction::Capture, format, &onInput, self, &opened);
        result != StreamResult::Ok) {
        delete self;
        return result;
    }
    self->stream_ = opened;
    // Running from open, so that start only has to let input into the buffers:
    // capture then begins within one callback period, in step with playback.
    if (const StreamResult result = portaudio_device::start(opened); result != StreamResult::Ok) {
        portaudio_device::abortAndClose(opened);
        delete self;
        return result;
    }
    portaudio_device::waitUntilSettled(self->framesArrived_, format.samplesPerSecond);
    *stream = self;
    return StreamResult::Ok;
}

StreamResult PortAudioCapture::start() noexcept {
    input_.start(Pa_GetStreamTime(static_cast<PaStream*>(stream_)));
    return StreamResult::Ok;
}

StreamResult PortAudioCapture::close() noexcept {
    // After the abort the callback has been joined: the buffers are ours again.
    portaudio_device::abortAndClose(static_cast<PaStream*>(stream_));
    input_.giveBackAll();
    delete this;
    return StreamResult::Ok;
}

void PortAudioCapture::capture(const Sample* input, unsigned long frames, unsigned long statusFlags,
                               double adcTime, double now) noexcept {
    framesArrived_.fetch_add(frames, std::memory_order_relaxed);
    if ((statusFlags & paInputOverflow) != 0) input_.countOverflow();
    // A device that tells no times gives 0.
    input_.take(input, frames, adcTime > 0.0 ? adcTime : std::nan(""), now);
}

}  // namespace brimvale
