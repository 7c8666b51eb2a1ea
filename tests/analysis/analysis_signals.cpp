/*
 * Makes repeatable test sound and measures one frequency in it. The noise is seeded, so equal
 * arguments give equal samples, and sums saturate instead of wrapping.
 */
#include "analysis_signals.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "test_signals.h"

namespace brimvale::test {

std::vector<Sample> programme(std::size_t count, std::uint32_t seed, double amplitude) {
    LcgNoise random(seed);
    std::vector<Sample> samples(count);
    constexpr std::size_t kNoteSamples = kSampleRate / 4;
    double pitch = 220.0;
    double phase = 0.0;
    for (std::size_t n = 0; n < count; ++n) {
        // A draw of 0 gives 110 * 2^1.5, about 311 Hz. The phase below accumulates, so a new pitch
        // bends the wave without a jump.
        if (n % kNoteSamples == 0) pitch = 110.0 * std::pow(2.0, 3.0 * (random.uniform() + 0.5));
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
        // Added as int so that the sum cannot wrap: 30000 + 10000 becomes 32767.
        sum[n] = Sample(std::clamp(int(a[n]) + int(b[n]), -32768, 32767));
    }
    return sum;
}

double amplitudeAt(const std::vector<Sample>& samples, std::size_t begin, std::size_t end,
                   double frequency) {
    const double length = double(end - begin);
    double re = 0.0;
    double im = 0.0;
    double weights = 0.0;
    for (std::size_t n = begin; n < end; ++n) {
        // The half-sample offset keeps the window symmetric over the range.
        const double w =
            0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * (double(n - begin) + 0.5) / length);
        const double phase = 2.0 * std::numbers::pi * frequency * double(n) / kSampleRate;
        re += w * samples[n] * std::cos(phase);
        im -= w * samples[n] * std::sin(phase);
        weights += w;
    }
    // A sine of amplitude A correlates to A/2 times the summed weights, hence the doubling and the
    // division.
    return 2.0 * std::hypot(re, im) / weights;
}

}  // namespace brimvale::test
