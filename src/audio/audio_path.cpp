#include "audio_path.h"

#include <string_view>

namespace brimvale {

AudioPath::AudioPath(AudioPathChoice choice) noexcept {
    const bool automatic = choice == AudioPathChoice::Automatic;
    if (automatic || choice == AudioPathChoice::Pipewire) {
        // Where no PipeWire daemon runs, its socket refuses at once.
        pipewire_.emplace();
        if (!automatic || pipewire_->answered()) return;
        pipewire_.reset();
    }
    if (automatic || choice == AudioPathChoice::Pulse) {
        // Where no sound server runs, the connection is refused at once; one
        // that exists but does not answer is given PulseBackend's timeout.
        pulse_.emplace();
        if (!automatic || pulse_->answered()) return;
        pulse_.reset();
    }
    portAudio_.emplace();
}

AudioBackend& AudioPath::backend() noexcept {
    if (pipewire_) return *pipewire_;
    if (pulse_) return *pulse_;
    return *portAudio_;
}

const LiveStreamCounters& AudioPath::counters() const noexcept {
    if (pipewire_) return pipewire_->counters();
    if (pulse_) return pulse_->counters();
    return portAudio_->counters();
}

std::optional<AudioPathChoice> audioPathNamed(const char* name) noexcept {
    if (name == nullptr) return std::nullopt;
    const std::string_view named(name);
    if (named == "automatic") return AudioPathChoice::Automatic;
    if (named == "pipewire") return AudioPathChoice::Pipewire;
    if (named == "pulse") return AudioPathChoice::Pulse;
    if (named == "portaudio") return AudioPathChoice::PortAudio;
    return std::nullopt;
}

}  // namespace brimvale
