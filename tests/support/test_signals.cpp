/*
 * Generates reproducible sample signals, stores and loads them as raw files, and measures
 * recordings by level, by exact match and by amplitude at one frequency. The generators that take
 * a seed draw from an LcgNoise, so the number and order of draws decide the output: one extra draw
 * changes what follows it. Ranges are half open and count samples.
 */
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
        // The upper 16 bits are used because the low bits of such a generator repeat quickly. With
        // amplitude 100 the remainder by 201 runs from 0 to 200, and the subtraction makes that
        // -100 to 100.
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
        // Nothing clamps the sum, so the amplitudes together must stay within the 16-bit range.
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
    // Opening at the end makes tellg the file's size; an odd last byte is dropped, so 7 bytes give
    // 3 samples.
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
    // The whole match must fit before to: with from 0, to 10 and length 4, the last start tried is
    // 6.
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

std::vector<Sample> programme(std::size_t count, std::uint32_t seed, double amplitude) {
    LcgNoise random(seed);
    std::vector<Sample> samples(count);
    constexpr std::size_t kNoteSamples = kSampleRate / 4;
    double pitch = 220.0;
    double phase = 0.0;
    for (std::size_t n = 0; n < count; ++n) {
        // uniform() + 0.5 lies in [0, 1), so the pitch falls between 110 and 880 Hz, a span of
        // three octaves; n = 0 already sets it, replacing the 220.
        if (n % kNoteSamples == 0) pitch = 110.0 * std::pow(2.0, 3.0 * (random.uniform() + 0.5));
        // Adding up the phase instead of computing it from n keeps the wave continuous when the
        // pitch changes.
        phase += 2.0 * std::numbers::pi * pitch / kSampleRate;
        const double note =
            std::sin(phase) + 0.5 * std::sin(2.0 * phase + 0.4) + 0.3 * std::sin(3.0 * phase + 1.3);
        const double value = amplitude * (0.55 * note + 0.2 * random.uniform());
        samples[n] = Sample(std::lround(std::clamp(value, -32768.0, 32767.0)));
    }
    return samples;
}

std::vector<Sample> mix(const std::vector<Sample>& a, const std::vector<Sample>& b) {
    std::vector<Sample> sum(std::min(a.size(), b.size()));
    for (std::size_t n = 0; n < sum.size(); ++n) {
        sum[n] = Sample(std::clamp(int(a[n]) + int(b[n]), -32768, 32767));
    }
    return sum;
}

// Unlike rms, this does not clip end: the range must be non-empty and lie inside samples.
double amplitudeAt(const std::vector<Sample>& samples, std::size_t begin, std::size_t end,
                   double frequency) {
    const double length = double(end - begin);
    double re = 0.0;
    double im = 0.0;
    double weights = 0.0;
    for (std::size_t n = begin; n < end; ++n) {
        const double w =
            0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * (double(n - begin) + 0.5) / length);
        const double phase = 2.0 * std::numbers::pi * frequency * double(n) / kSampleRate;
        re += w * samples[n] * std::cos(phase);
        im -= w * samples[n] * std::sin(phase);
        weights += w;
    }
    // A sine of amplitude 1000 at this frequency averages to about 500 under the weights, hence
    // the factor 2.
    return 2.0 * std::hypot(re, im) / weights;
}

std::vector<Sample> naturalRadio(std::size_t count, std::uint32_t seed, double amplitude) {
    LcgNoise random(seed);
    std::vector<Sample> samples(count);
    constexpr std::size_t kWhistlerEvery = 2 * kSampleRate;
    constexpr double kWhistlerSeconds = 0.9;
    double phase = 0.0;
    double sferic = 0.0;
    for (std::size_t n = 0; n < count; ++n) {
        const double t = double(n % kWhistlerEvery) / kSampleRate;
        double value = 0.0;
        if (t < kWhistlerSeconds) {
            // The glide falls fastest at first, as dispersion makes it.
            const double hz = 1000.0 + 7000.0 / (1.0 + 12.0 * t);
            // hz is 8000 at t = 0 and 1000 + 7000 / 11.8, about 1593, near 0.9 s. The half-sine
            // envelope below is zero at both ends, so the whistler comes and goes without a click.
            phase += 2.0 * std::numbers::pi * hz / kSampleRate;
            value += 0.35 * std::sin(phase) * std::sin(std::numbers::pi * t / kWhistlerSeconds);
        }
        // True for about one sample in 5000, and the sign takes a second draw just then.
        if (random.uniform() > 0.4998) sferic = random.uniform() > 0.0 ? 1.0 : -1.0;
        value += sferic;
        // The click rings out with alternating sign: 1, -0.8, 0.64, -0.512.
        sferic *= -0.8;
        value += 0.02 * random.uniform();
        // Whistler, click and noise together can come to about 1.36 times amplitude, hence the
        // clamp.
        samples[n] = Sample(std::lround(std::clamp(amplitude * value, -32768.0, 32767.0)));
    }
    return samples;
}

}  // namespace brimvale::test
