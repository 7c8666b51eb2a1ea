#pragma once
// Which stream layer the program speaks through, chosen once at start-up:
// PipeWire natively when a PipeWire daemon answers; else the desktop's sound
// server over the pulse protocol when one answers (PulseAudio); otherwise
// PortAudio, for plain ALSA hardware and JACK. Whichever it is, the start-up
// failure texts mean the same.

#include <optional>

#include "audio/live_stream_counters.h"
#include "audio/pipewire/pipewire_backend.h"
#include "audio/portaudio/portaudio_backend.h"
#include "audio/pulse/pulse_backend.h"
#include "audio/stream_layer.h"

namespace brimvale {

// The program always chooses by itself. Tests and the live harness may force
// one path, to measure it whatever else the machine offers; the program has
// no way to ask for that.
enum class AudioPathChoice {
    Automatic,  // PipeWire when it answers, else the pulse protocol, else PortAudio
    Pipewire,   // PipeWire natively, answering or not
    Pulse,      // the sound server's pulse protocol, answering or not
    PortAudio,
};

class AudioPath {
public:
    explicit AudioPath(AudioPathChoice choice = AudioPathChoice::Automatic) noexcept;
    AudioPath(const AudioPath&) = delete;
    AudioPath& operator=(const AudioPath&) = delete;

    // Its streams report their own health (AudioBackend::streamHealth).
    AudioBackend& backend() noexcept;
    // Whether a sound server is spoken to natively (PipeWire or the pulse protocol).
    bool native() const noexcept { return pipewire_.has_value() || pulse_.has_value(); }
    // The backend of the path taken, else null.
    const PipewireBackend* pipewire() const noexcept { return pipewire_ ? &*pipewire_ : nullptr; }
    const PulseBackend* pulse() const noexcept { return pulse_ ? &*pulse_ : nullptr; }
    const LiveStreamCounters& counters() const noexcept;

private:
    std::optional<PipewireBackend> pipewire_;
    std::optional<PulseBackend> pulse_;
    std::optional<PortAudioBackend> portAudio_;
};

// The path a setting names: "pipewire", "pulse", "portaudio" or "automatic";
// nullopt for anything else.
std::optional<AudioPathChoice> audioPathNamed(const char* name) noexcept;

}  // namespace brimvale
