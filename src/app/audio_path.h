#pragma once
// Which stream layer the program speaks through, chosen once at start-up: the
// desktop's sound server over its own protocol when one answers (PulseAudio,
// or PipeWire's pulse server); otherwise PortAudio, for plain ALSA hardware
// and JACK. Either way the start-up failure texts mean the same.

#include <optional>

#include "audio/portaudio/portaudio_backend.h"
#include "audio/pulse/pulse_backend.h"
#include "audio/stream_health.h"

namespace brimvale {

class AudioPath {
public:
    AudioPath() noexcept;
    AudioPath(const AudioPath&) = delete;
    AudioPath& operator=(const AudioPath&) = delete;

    AudioBackend& backend() noexcept;
    // Where the streams may be lost and regained while running: the sound
    // server's path; null on PortAudio's, whose streams are never lost (a
    // failure there is silent, as on the original platform).
    const StreamHealthSource* health() const noexcept;
    bool native() const noexcept { return pulse_.has_value(); }

private:
    std::optional<PulseBackend> pulse_;
    std::optional<PortAudioBackend> portAudio_;
};

}  // namespace brimvale
