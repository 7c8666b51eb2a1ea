#pragma once
// Which stream layer the program speaks through, chosen once at start-up: the
// desktop's sound server over its own protocol when one answers (PulseAudio,
// or PipeWire's pulse server); otherwise PortAudio, for plain ALSA hardware
// and JACK. Either way the start-up failure texts mean the same.

#include <optional>

#include "audio/live_stream_counters.h"
#include "audio/portaudio/portaudio_backend.h"
#include "audio/pulse/pulse_backend.h"
#include "audio/stream_layer.h"

namespace brimvale {

// The program always chooses by itself. Tests and the live harness may force
// one path, to measure it whatever else the machine offers; the program has
// no way to ask for that.
enum class AudioPathChoice {
    Automatic,  // the sound server when one answers, else PortAudio
    Pulse,      // the sound server's own protocol, answering or not
    PortAudio,
};

class AudioPath {
public:
    explicit AudioPath(AudioPathChoice choice = AudioPathChoice::Automatic) noexcept;
    AudioPath(const AudioPath&) = delete;
    AudioPath& operator=(const AudioPath&) = delete;

    // Its streams report their own health (AudioBackend::streamHealth).
    AudioBackend& backend() noexcept;
    bool native() const noexcept { return pulse_.has_value(); }
    // The sound server's backend when the path is native, else null.
    const PulseBackend* pulse() const noexcept { return pulse_ ? &*pulse_ : nullptr; }
    const LiveStreamCounters& counters() const noexcept;

private:
    std::optional<PulseBackend> pulse_;
    std::optional<PortAudioBackend> portAudio_;
};

}  // namespace brimvale
