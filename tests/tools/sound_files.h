#pragma once
// Helpers for the file processor's tests: a scratch directory and small sound
// files written and read through libsndfile.

#include <sndfile.h>

#include <filesystem>
#include <string>
#include <vector>

#include "dsp/block.h"

namespace brimvale::testing {

class ScratchDirectory {
public:
    ScratchDirectory();
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    std::string path(const std::string& name) const { return (root_ / name).string(); }
    std::vector<std::string> entries() const;  // file names, sorted

private:
    std::filesystem::path root_;
};

struct SoundData {
    int sampleRate = 0;
    int channels = 0;
    int format = 0;
    std::vector<Sample> samples;  // interleaved
};

// Writes interleaved 16-bit samples in the given libsndfile format.
void writeSound(const std::string& path, int sampleRate, int channels,
                const std::vector<Sample>& samples, int format = SF_FORMAT_WAV | SF_FORMAT_PCM_16);

// Writes interleaved floating-point samples (1.0 is full scale).
void writeFloatSound(const std::string& path, int sampleRate, int channels,
                     const std::vector<float>& samples);

SoundData readSound(const std::string& path);

void writeText(const std::string& path, const std::string& text);
std::string readText(const std::string& path);

// A reproducible mixture of tone and noise, interleaved over channels; each
// channel gets different content.
std::vector<Sample> testSignal(std::size_t frames, int channels, int sampleRate, unsigned seed);

}  // namespace brimvale::testing
