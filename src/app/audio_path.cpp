#include "audio_path.h"

namespace brimvale {

AudioPath::AudioPath() noexcept {
    // Where no sound server runs, the connection is refused at once; one that
    // exists but does not answer is given PulseBackend's timeout.
    pulse_.emplace();
    if (pulse_->answered()) return;
    pulse_.reset();
    portAudio_.emplace();
}

AudioBackend& AudioPath::backend() noexcept {
    if (pulse_) return *pulse_;
    return *portAudio_;
}

const StreamHealthSource* AudioPath::health() const noexcept { return pulse_ ? &*pulse_ : nullptr; }

}  // namespace brimvale
