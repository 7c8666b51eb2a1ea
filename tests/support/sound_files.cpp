/*
 * Writes and reads sound and text files for tests, and generates a signal to fill them with.
 * Sample buffers are interleaved while the libsndfile calls here count frames, so the functions
 * convert between the two. A sound file that cannot be opened is recorded as a gtest failure and
 * the caller carries on, with an empty SoundData when reading.
 */
#include "sound_files.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <numbers>
#include <random>
#include <sstream>
#include <stdexcept>

namespace brimvale::test {

namespace {

SNDFILE* openForWriting(const std::string& path, int sampleRate, int channels, int format) {
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = channels;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    // With no handle to ask, sf_strerror(nullptr) gives the reason the last open failed.
    if (file == nullptr) ADD_FAILURE() << "cannot write " << path << ": " << sf_strerror(nullptr);
    return file;
}

}  // namespace

void writeSound(const std::string& path, int sampleRate, int channels,
                const std::vector<Sample>& samples, int format) {
    SNDFILE* file = openForWriting(path, sampleRate, channels, format);
    if (file == nullptr) return;
    // One frame holds a sample for each channel: 6 stereo samples are 3 frames, and a leftover
    // sample that fills no frame is not written.
    const auto frames = sf_count_t(samples.size()) / channels;
    EXPECT_EQ(sf_writef_short(file, samples.data(), frames), frames);
    sf_close(file);
}

void writeFloatSound(const std::string& path, int sampleRate, int channels,
                     const std::vector<float>& samples) {
    SNDFILE* file = openForWriting(path, sampleRate, channels, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    if (file == nullptr) return;
    const auto frames = sf_count_t(samples.size()) / channels;
    EXPECT_EQ(sf_writef_float(file, samples.data(), frames), frames);
    sf_close(file);
}

SoundData readSound(const std::string& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    SoundData data;
    if (file == nullptr) {
        ADD_FAILURE() << "cannot read " << path << ": " << sf_strerror(nullptr);
        return data;
    }
    data.sampleRate = info.samplerate;
    data.channels = info.channels;
    data.format = info.format;
    data.samples.resize(std::size_t(info.frames) * std::size_t(info.channels));
    EXPECT_EQ(sf_readf_short(file, data.samples.data(), info.frames), info.frames);
    sf_close(file);
    return data;
}

void writeText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    // A file that cannot be opened gives an empty string, just as an empty file does.
    if (in) text << in.rdbuf();
    return text.str();
}

std::vector<Sample> testSignal(std::size_t frames, int channels, int sampleRate, unsigned seed) {
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0.0, 400.0);
    std::vector<Sample> samples(frames * std::size_t(channels));
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = double(i) / sampleRate;
        for (int c = 0; c < channels; ++c) {
            // Channel c hums at 60 Hz with amplitude 3000 + 1000 c, shifted by c radians, so
            // channel 1 has 4000 and 1 radian; the 180 Hz part is the same in all channels.
            const double hum =
                (3000.0 + 1000.0 * c) * std::sin(2.0 * std::numbers::pi * 60.0 * t + c) +
                800.0 * std::sin(2.0 * std::numbers::pi * 180.0 * t);
            // One generator serves the channels in turn, so changing the channel count or the loop
            // order changes the noise. The clamp keeps the rounded value within a 16-bit Sample.
            const double value = std::clamp(hum + noise(random), -32768.0, 32767.0);
            samples[i * std::size_t(channels) + std::size_t(c)] = Sample(std::lround(value));
        }
    }
    return samples;
}

}  // namespace brimvale::test
