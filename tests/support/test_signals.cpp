#include "test_signals.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <numbers>

namespace brimvale::test {

std::vector<Sample> noise(std::size_t count, std::uint32_t seed, int amplitude) {
    std::vector<Sample> samples(count);
    LcgNoise random(seed);
    for (Sample& sample : samples) {
        const int spread = static_cast<int>(random.next() >> 16) % (2 * amplitude + 1);
        sample = static_cast<Sample>(spread - amplitude);
    }
    return samples;
}

std::vector<Sample> hum(std::size_t count, double fundamentalHz,
                        const std::vector<std::pair<int, double>>& harmonics) {
    std::vector<Sample> samples(count);
    for (std::size_t n = 0; n < count; ++n) {
        double value = 0.0;
        for (const auto& [harmonic, amplitude] : harmonics) {
            const double phase = 2.0 * std::numbers::pi * fundamentalHz * harmonic *
                                 static_cast<double>(n) / kSampleRate;
            value += amplitude * std::sin(phase + 0.7 * harmonic);
        }
        samples[n] = static_cast<Sample>(std::lround(value));
    }
    return samples;
}

double rms(const std::vector<Sample>& samples, std::size_t begin, std::size_t end) {
    end = std::min(end, samples.size());
    if (begin >= end) return 0.0;
    double sum = 0.0;
    for (std::size_t i = begin; i < end; ++i) sum += double(samples[i]) * double(samples[i]);
    return std::sqrt(sum / static_cast<double>(end - begin));
}

double rms(const std::vector<Sample>& samples) { return rms(samples, 0, samples.size()); }

double decibels(double a, double b) { return 20.0 * std::log10(a / b); }

std::vector<Sample> readSamples(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return {};
    const auto bytes = static_cast<std::size_t>(in.tellg());
    std::vector<Sample> samples(bytes / sizeof(Sample));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(samples.data()),
            static_cast<std::streamsize>(samples.size() * sizeof(Sample)));
    return samples;
}

bool writeSamples(const std::string& path, const std::vector<Sample>& samples) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(samples.data()),
              static_cast<std::streamsize>(samples.size() * sizeof(Sample)));
    return static_cast<bool>(out);
}

std::optional<std::size_t> find(const std::vector<Sample>& haystack, const Sample* pattern,
                                std::size_t length, std::size_t from, std::size_t to) {
    to = std::min(to, haystack.size());
    if (length == 0) return std::nullopt;
    for (std::size_t at = from; at + length <= to; ++at) {
        if (std::equal(pattern, pattern + length,
                       haystack.begin() + static_cast<std::ptrdiff_t>(at))) {
            return at;
        }
    }
    return std::nullopt;
}

std::size_t mismatches(const std::vector<Sample>& recording, std::size_t offset,
                       const std::vector<Sample>& expected) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const std::size_t at = offset + i;
        if (at >= recording.size() || recording[at] != expected[i]) ++count;
    }
    return count;
}

}  // namespace brimvale::test
