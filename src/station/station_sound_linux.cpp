/*
 * Backs the station's sound with an AudioPath that supplies both backend and counters. The
 * reported name follows whichever of its two optional servers is present, and PortAudio is what
 * remains.
 */
#include "audio/audio_path.h"
#include "station_sound.h"

namespace brimvale {

struct StationSound::Path {
    AudioPath path;
};

StationSound::StationSound() : path_(std::make_unique<Path>()) {}
// Defined here because unique_ptr needs the complete Path to delete it.
StationSound::~StationSound() = default;

AudioBackend& StationSound::backend() noexcept { return path_->path.backend(); }
const LiveStreamCounters& StationSound::counters() const noexcept { return path_->path.counters(); }

std::string_view StationSound::pathName() const noexcept {
    if (path_->path.pipewire() != nullptr) return "PipeWire";
    if (path_->path.pulse() != nullptr) return "the pulse protocol";
    return "PortAudio";
}

}  // namespace brimvale
