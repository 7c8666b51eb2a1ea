#pragma once
// Signals the tests, the benchmarks and the live harnesses feed and measure:
// reproducible noise and hum, levels, raw sample files in the stream format,
// and finding a fed signal in a recording. Nothing here depends on a test
// framework or an audio library, so the Windows live probe uses it as well.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "dsp/block.h"

namespace brimvale::test {

// A full-period linear congruential generator: the same sequence from a seed
// on every platform and library, which std::*_distribution does not promise.
class LcgNoise {
public:
    explicit LcgNoise(std::uint32_t seed) noexcept : state_(seed) {}
    std::uint32_t next() noexcept {
        state_ = state_ * 1664525u + 1013904223u;
        return state_;
    }
    // Uniform in [-0.5, 0.5), from the top 24 bits (the best ones).
    double uniform() noexcept { return double(next() >> 8) / double(1u << 24) - 0.5; }

private:
    std::uint32_t state_;
};

// White noise, reproducible from seed, within +-amplitude; never long silent.
std::vector<Sample> noise(std::size_t count, std::uint32_t seed, int amplitude);

// A mains hum at the stream rate: the fundamental and harmonics {harmonic,
// amplitude}, harmonic h at phase 0.7 h.
std::vector<Sample> hum(std::size_t count, double fundamentalHz,
                        const std::vector<std::pair<int, double>>& harmonics);

// Root mean square of samples [begin, end), end clipped to the size; 0 when empty.
double rms(const std::vector<Sample>& samples, std::size_t begin, std::size_t end);
double rms(const std::vector<Sample>& samples);
// The level of a over b in decibels.
double decibels(double a, double b);

// Raw files of native 16-bit samples, as pacat and parec read and write them.
// Reading gives an empty vector when the file cannot be read.
std::vector<Sample> readSamples(const std::string& path);
bool writeSamples(const std::string& path, const std::vector<Sample>& samples);

// Where pattern first occurs in haystack [from, to), sample for sample.
std::optional<std::size_t> find(const std::vector<Sample>& haystack, const Sample* pattern,
                                std::size_t length, std::size_t from = 0,
                                std::size_t to = std::numeric_limits<std::size_t>::max());

// Samples of recording from offset on that differ from expected, over expected's
// length (samples past the end of the recording count as differing).
std::size_t mismatches(const std::vector<Sample>& recording, std::size_t offset,
                       const std::vector<Sample>& expected);

// Notes of a few harmonics each, a new one every quarter second, under a
// little noise: something to listen to over the hum.
std::vector<Sample> programme(std::size_t count, std::uint32_t seed, double amplitude);

// a + b, sample by sample, clamped to the sample range.
std::vector<Sample> mix(const std::vector<Sample>& a, const std::vector<Sample>& b);

// The amplitude of the component at `frequency` over samples [begin, end), by
// a Hann-windowed Fourier sum, written out sample by sample.
double amplitudeAt(const std::vector<Sample>& samples, std::size_t begin, std::size_t end,
                   double frequency);

// Natural radio as a VLF receiver hears it: whistlers (tones gliding down
// from about 8 kHz to 1 kHz in under a second) every two seconds, and
// sferics (short clicks) at random, of the given peak level.
std::vector<Sample> naturalRadio(std::size_t count, std::uint32_t seed, double amplitude);

}  // namespace brimvale::test
