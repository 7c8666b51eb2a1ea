/*
 * Builds test material with extra sounds in it and measures what a canceller does to a tone. Both
 * builders copy the given material and keep its split into programme and buzz: added tones go into
 * programme and input alike, a second buzz into the input alone. Levels are set relative to the
 * rms of the buzz or the programme, and toneChangeDb then compares input and output at one
 * frequency.
 */
#include "added_sounds.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace brimvale::comparison {
namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr double kNearMains = 5.0;  // Hz

// An empty signal gives 0, as the divisor is at least 1.
double rms(const std::vector<double>& s) {
    double sum = 0.0;
    for (const double v : s) sum += v * v;
    return std::sqrt(sum / double(std::max<std::size_t>(s.size(), 1)));
}

// Clamps before rounding, so loud sums clip at the ends of the 16-bit range instead of wrapping.
Sample toSample(double v) {
    return static_cast<Sample>(std::lround(std::clamp(v, -32768.0, 32767.0)));
}

// The buzz of the material: its input less its programme.
std::vector<double> buzzOf(const HummedMaterial& m) {
    std::vector<double> buzz(m.input.size());
    for (std::size_t i = 0; i < buzz.size(); ++i) buzz[i] = double(m.input[i]) - m.programme[i];
    return buzz;
}

}  // namespace

HummedMaterial withTones(const HummedMaterial& material, const std::vector<AddedTone>& tones,
                         double scale) {
    HummedMaterial m = material;
    const double buzzRms = rms(buzzOf(material)) * scale;
    std::vector<double> added(material.input.size(), 0.0);
    for (const AddedTone& tone : tones) {
        // A sine's rms is its amplitude over the square root of 2. With a buzz rms of 100, a tone
        // 20 dB over it gets an amplitude of about 1414.
        const double amplitude = buzzRms * std::sqrt(2.0) * std::pow(10.0, tone.overBuzzDb / 20.0);
        for (std::size_t i = 0; i < added.size(); ++i) {
            added[i] += amplitude * std::sin(kTwoPi * tone.frequency * double(i) / kSampleRate);
        }
    }
    for (std::size_t i = 0; i < added.size(); ++i) {
        const double buzz = double(material.input[i]) - material.programme[i];
        m.programme[i] = scale * material.programme[i] + added[i];
        m.input[i] = toSample(m.programme[i] + scale * buzz);
    }
    for (double& a : m.harmonicAmplitude) a *= scale;
    return m;
}

SecondBuzz withSecondBuzz(const HummedMaterial& material, const HumShape& shape,
                          double overProgrammeDb, std::uint32_t seed) {
    const HumSignal made = makeHum(shape, material.input.size(), seed);
    // Gain that brings the made hum to the wanted level over the programme; the floor of 1e-9
    // avoids dividing by zero when the hum is silent.
    const double scale = rms(material.programme) * std::pow(10.0, overProgrammeDb / 20.0) /
                         std::max(rms(made.signal), 1e-9);
    SecondBuzz s{material, material};
    for (std::size_t i = 0; i < material.input.size(); ++i) {
        s.withBuzz.input[i] = toSample(double(material.input[i]) + scale * made.signal[i]);
    }
    s.buzz.recipe.hum = shape;
    s.buzz.input = s.withBuzz.input;
    s.buzz.mainsPhase = made.phase;
    s.buzz.harmonicAmplitude = made.amplitude;
    for (double& a : s.buzz.harmonicAmplitude) a *= scale;
    // Where a harmonic of it lies on one of the mains (300 Hz for 75 Hz
    // beside 60 Hz), what is left there is as much the mains canceller's.
    const double mains = material.recipe.hum.nominal;
    for (std::size_t h = 1; h < s.buzz.harmonicAmplitude.size(); ++h) {
        const double f = double(h) * shape.nominal;
        // Distance to the nearest mains multiple: 150 Hz beside 60 Hz is 30 Hz from 180 and stays.
        if (std::abs(f - mains * std::round(f / mains)) < kNearMains)
            s.buzz.harmonicAmplitude[h] = 0.0;
    }
    return s;
}

double toneChangeDb(const std::vector<Sample>& input, const std::vector<Sample>& output,
                    double frequency, double fromSeconds) {
    const auto begin = static_cast<std::size_t>(fromSeconds * kSampleRate);
    std::complex<double> in = 0.0, out = 0.0;
    for (std::size_t i = begin; i < std::min(input.size(), output.size()); ++i) {
        // Correlates both signals with the same rotating phasor, so its starting phase drops out
        // of the ratio.
        const std::complex<double> turn =
            std::polar(1.0, -kTwoPi * frequency * double(i) / kSampleRate);
        in += double(input[i]) * turn;
        out += double(output[i]) * turn;
    }
    return 20.0 * std::log10(std::abs(out) / std::max(std::abs(in), 1e-30));
}

}  // namespace brimvale::comparison
