/*
 * Serves the station's sound from a single WinmmBackend, which is both the backend and the source
 * of the counters; the name is fixed because there is nothing to choose between.
 */
#include "audio/winmm/winmm_backend.h"
#include "station_sound.h"

namespace brimvale {

struct StationSound::Path {
    WinmmBackend backend;
};

StationSound::StationSound() : path_(std::make_unique<Path>()) {}
StationSound::~StationSound() = default;

AudioBackend& StationSound::backend() noexcept { return path_->backend; }
const LiveStreamCounters& StationSound::counters() const noexcept {
    return path_->backend.counters();
}
std::string_view StationSound::pathName() const noexcept { return "waveform audio"; }

}  // namespace brimvale
