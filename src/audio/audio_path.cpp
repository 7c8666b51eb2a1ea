#include "audio_path.h"

namespace brimvale {

AudioPath::AudioPath(AudioPathChoice choice) noexcept {
    if (choice != AudioPathChoice::PortAudio) {
        // Where no sound server runs, the connection is refused at once; one
        // that exists but does not answer is given PulseBackend's timeout.
        pulse_.emplace();
        if (choice == AudioPathChoice::Pulse || pulse_->answered()) return;
        pulse_.reset();
    }
    portAudio_.emplace();
}

AudioBackend& AudioPath::backend() noexcept {
    if (pulse_) return *pulse_;
    return *portAudio_;
}

const LiveStreamCounters& AudioPath::counters() const noexcept {
    return pulse_ ? pulse_->counters() : portAudio_->counters();
}

}  // namespace brimvale
