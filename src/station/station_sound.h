#pragma once
// The sound the station plays through, as the program on the same system
// does: the sound server natively or PortAudio on Linux (chosen by itself),
// waveform audio on Windows.

#include <memory>
#include <string_view>

namespace brimvale {

class AudioBackend;
struct LiveStreamCounters;

class StationSound {
public:
    StationSound();
    ~StationSound();
    StationSound(const StationSound&) = delete;
    StationSound& operator=(const StationSound&) = delete;

    AudioBackend& backend() noexcept;
    const LiveStreamCounters& counters() const noexcept;
    // "PipeWire", "the pulse protocol", "PortAudio", "waveform audio".
    std::string_view pathName() const noexcept;

private:
    struct Path;
    std::unique_ptr<Path> path_;
};

}  // namespace brimvale
