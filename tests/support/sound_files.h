#pragma once
// Small sound files written and read through libsndfile, for the file
// processor's tests.

#include <sndfile.h>

#include <string>
#include <vector>

#include "dsp/block.h"

namespace brimvale::test {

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

}  // namespace brimvale::test
