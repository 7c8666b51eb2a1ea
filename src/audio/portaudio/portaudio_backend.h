#pragma once
// The live stream layer: one playback and one capture stream on the system's
// default devices through PortAudio, each a callback stream of its own. Where
// ALSA's default device reaches a sound server (PulseAudio, PipeWire, JACK),
// that is where the sound goes.

#include "audio/live_stream_counters.h"
#include "audio/playback_start_mark.h"
#include "audio/stream_layer.h"

namespace brimvale {

class PortAudioBackend final : public AudioBackend {
public:
    // Starts PortAudio, with its device probing kept off the terminal. Opens
    // fail with DeviceError if PortAudio could not start.
    PortAudioBackend() noexcept;
    // All streams must be closed by now.
    ~PortAudioBackend();
    PortAudioBackend(const PortAudioBackend&) = delete;
    PortAudioBackend& operator=(const PortAudioBackend&) = delete;

    StreamResult openPlayback(PlaybackStream** stream, const StreamFormat& format,
                              PlaybackCallback callback, std::uintptr_t instance) noexcept override;
    StreamResult openCapture(CaptureStream** stream, const StreamFormat& format) noexcept override;

    // Underruns, gaps, late events and totals of every stream opened here.
    const LiveStreamCounters& counters() const noexcept { return counters_; }

private:
    bool initialized_ = false;
    LiveStreamCounters counters_;
    PlaybackStartMark startMark_;
};

}  // namespace brimvale
