/*
 * Builds test recordings from seeds: a programme from one of three generators, and a buzz whose
 * harmonics all follow one slowly wandering phase. synthesize sets the ratio of the two, finds the
 * peak of their mix and scales both alike before rounding the sum to samples. Each generator
 * passes one random engine by reference through its steps, so adding, dropping or reordering a
 * draw changes the material made after it.
 */
#include "comparison_material.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

namespace brimvale::comparison {
namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr double kRate = kSampleRate;
// About 0.26 dB below full scale, so rounding the mix cannot overflow a sample.
constexpr double kPeakTarget = 0.97 * 32767.0;

using Random = std::mt19937;

// How a distribution turns engine output into numbers is left to the standard library, so the same
// seed may give other material when built with another library.
double uniform(Random& random, double low, double high) {
    return std::uniform_real_distribution<double>(low, high)(random);
}

// A receiver's own noise: white noise through Kellet's pinking filter.
void addPinkFloor(std::vector<double>& s, double level, Random& random) {
    std::normal_distribution<double> white(0.0, 1.0);
    double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
    for (double& v : s) {
        const double w = white(random);
        b0 = 0.99886 * b0 + w * 0.0555179;
        b1 = 0.99332 * b1 + w * 0.0750759;
        b2 = 0.96900 * b2 + w * 0.1538520;
        b3 = 0.86650 * b3 + w * 0.3104856;
        b4 = 0.55000 * b4 + w * 0.5329522;
        b5 = -0.7616 * b5 - w * 0.0168980;
        v += level * (b0 + b1 + b2 + b3 + b4 + b5 + b6 + w * 0.5362) / 3.0;
        b6 = w * 0.115926;
    }
}

// Sferics: clicks of a few milliseconds from distant lightning, many faint and
// a few near full scale (amplitudes of a heavy-tailed law).
void addSferics(std::vector<double>& s, double perSecond, double loudest, Random& random) {
    const auto count = static_cast<int>(perSecond * double(s.size()) / kRate);
    for (int k = 0; k < count; ++k) {
        const auto start = static_cast<std::size_t>(uniform(random, 0.0, double(s.size())));
        // The sixth power makes the heavy tail: a draw of 0.5 gives 1.6 % of the loudest, 0.9
        // gives 53 %. With loudest at 24000, about half the clicks stay below 375.
        const double amplitude = loudest * std::pow(uniform(random, 0.0, 1.0), 6.0);
        const double ring = uniform(random, 2500.0, 9000.0);
        const double decay = uniform(random, 0.0002, 0.0012);
        const double sign = random() % 2 == 0 ? 1.0 : -1.0;
        // After 10 ms even the slowest decay, 1.2 ms, is down to e^-8.3, about 0.02 %, so the cut
        // leaves hardly a step.
        for (std::size_t i = start; i < s.size() && i < start + std::size_t(0.01 * kRate); ++i) {
            const double t = double(i - start) / kRate;
            const double envelope = std::exp(-t / decay);
            s[i] += sign * amplitude * envelope *
                    (0.6 * std::cos(kTwoPi * ring * t) + 0.4 * std::exp(-t / (3 * decay)));
        }
    }
}

// Whistlers: a tone falling from about 8 kHz to 1.5 kHz over a second or so,
// followed by fainter, more dispersed echoes.
void addWhistlers(std::vector<double>& s, double everySeconds, double level, Random& random) {
    // everySeconds must be at least 0.5, the lower bound of the first draw. With 6 the gaps run
    // from 3.6 to 8.4 seconds, so late echoes may overlap the next whistler and are added to it.
    for (double at = uniform(random, 0.5, everySeconds); at * kRate < double(s.size());
         at += uniform(random, 0.6, 1.4) * everySeconds) {
        double dispersion = uniform(random, 0.8, 1.2);
        double echoLevel = level * uniform(random, 0.5, 1.0);
        for (int hop = 0; hop < 3; ++hop) {
            // With a first dispersion of 1 the hops start at 0, 2.72 and 8.70 seconds and last
            // 1.6, 2.56 and 4.1 seconds, so a whistler's own hops do not overlap.
            const double begin = at + 1.7 * hop * dispersion;
            double phase = 0.0;
            for (std::size_t i = std::size_t(begin * kRate);
                 i < s.size() && i < std::size_t((begin + 1.6 * dispersion) * kRate); ++i) {
                const double t = double(i) / kRate - begin;
                // Falls from 8000 Hz at t = 0 through 3125 Hz at t = 0.15 * dispersion to about
                // 1550 Hz at the end.
                const double f = 1500.0 + 6500.0 / ((1.0 + t / (0.15 * dispersion)) *
                                                    (1.0 + t / (0.15 * dispersion)));
                // The frequency moves, so the phase is summed step by step; sin(2 pi f t) with the
                // current f would sound a different pitch.
                phase += kTwoPi * f / kRate;
                const double envelope = std::min(1.0, t / 0.05) * std::exp(-t / (0.6 * dispersion));
                s[i] += echoLevel * envelope * std::sin(phase);
            }
            dispersion *= 1.6;
            echoLevel *= 0.5;
        }
    }
}

// Dawn chorus: short rising chirps between 1.5 and 4 kHz.
void addChorus(std::vector<double>& s, double perSecond, double level, Random& random) {
    const auto count = static_cast<int>(perSecond * double(s.size()) / kRate);
    for (int k = 0; k < count; ++k) {
        const auto start = static_cast<std::size_t>(uniform(random, 0.0, double(s.size())));
        const double low = uniform(random, 1500.0, 2500.0);
        const double rise = uniform(random, 800.0, 1600.0);
        const double length = uniform(random, 0.08, 0.25);
        const double amplitude = level * uniform(random, 0.3, 1.0);
        double phase = 0.0;
        for (std::size_t i = start; i < s.size() && i < start + std::size_t(length * kRate); ++i) {
            const double t = double(i - start) / kRate;
            phase += kTwoPi * (low + rise * t / length) / kRate;
            s[i] += amplitude * std::sin(std::numbers::pi * t / length) * std::sin(phase);
        }
    }
}

std::vector<double> naturalRadio(double seconds, Random& random) {
    std::vector<double> s(static_cast<std::size_t>(seconds * kRate));
    addPinkFloor(s, 300.0, random);
    addSferics(s, 30.0, 24000.0, random);
    addWhistlers(s, 6.0, 2500.0, random);
    addChorus(s, 3.0, 900.0, random);
    return s;
}

// A formant's weight at frequency f: a resonance of the given bandwidth.
double formantWeight(double f, double centre, double bandwidth) {
    const double x = (f - centre) / bandwidth;
    return 1.0 / (1.0 + x * x);
}

// Fills the buffer segment by segment, each a pause or a syllable gliding from one vowel to
// another. The phase runs on from syllable to syllable. The pink floor comes last because the loop
// assigns its samples instead of adding them, and would overwrite a floor laid first.
std::vector<double> speech(double seconds, Random& random) {
    std::vector<double> s(static_cast<std::size_t>(seconds * kRate));
    std::normal_distribution<double> white(0.0, 1.0);
    const double vowels[][3] = {{730, 1090, 2440}, {270, 2290, 3010}, {530, 1840, 2480},
                                {570, 840, 2410},  {440, 1020, 2240}, {300, 870, 2240}};
    std::size_t i = 0;
    double phase = 0.0;
    double hiss = 0.0;
    while (i < s.size()) {
        const bool pause = random() % 7 == 0;
        const double length = pause ? uniform(random, 0.15, 0.5) : uniform(random, 0.12, 0.32);
        const auto n = static_cast<std::size_t>(length * kRate);
        const auto& from = vowels[random() % 6];
        const auto& to = vowels[random() % 6];
        const double pitch = uniform(random, 95.0, 210.0);
        const double glide = uniform(random, -0.25, 0.2);
        const bool fricative = random() % 3 == 0;
        for (std::size_t k = 0; k < n && i < s.size(); ++k, ++i) {
            if (pause) continue;
            const double x = double(k) / double(n);
            const double f0 = pitch * (1.0 + glide * x);
            phase += kTwoPi * f0 / kRate;
            double v = 0.0;
            for (int h = 1; h * f0 < 4000.0; ++h) {
                double weight = 0.0;
                for (int f = 0; f < 3; ++f) {
                    const double centre = from[f] + (to[f] - from[f]) * x;
                    weight += formantWeight(h * f0, centre, 90.0 + 40.0 * f) / (1.0 + f);
                }
                v += weight * std::sin(h * phase) / std::sqrt(double(h));
            }
            const double envelope = std::sin(std::numbers::pi * x);
            // Drawn whether or not the syllable is a fricative; drawing on demand would shift the
            // random numbers of what follows.
            hiss = 0.3 * hiss + white(random);
            // Fades out over the first quarter of the syllable: full at x = 0, half at x = 0.125,
            // gone at x = 0.25.
            const double consonant = fricative && x < 0.25 ? (0.25 - x) * 4.0 * hiss : 0.0;
            s[i] = 3000.0 * envelope * v + 1500.0 * consonant;
        }
    }
    addPinkFloor(s, 40.0, random);
    return s;
}

std::vector<double> music(double seconds, Random& random) {
    std::vector<double> s(static_cast<std::size_t>(seconds * kRate));
    constexpr double kScale[] = {0, 2, 4, 5, 7, 9, 11, 12, 14};
    for (int voice = 0; voice < 2; ++voice) {
        const double base = voice == 0 ? 261.63 : 98.0;
        double phase = 0.0;
        std::size_t i = 0;
        while (i < s.size()) {
            const double length =
                random() % 4 == 0 ? uniform(random, 1.0, 2.5) : uniform(random, 0.2, 0.6);
            const auto n = static_cast<std::size_t>(length * kRate);
            const double note = base * std::pow(2.0, kScale[random() % 9] / 12.0);
            const double vibratoRate = uniform(random, 4.5, 6.5);
            const int harmonics = voice == 0 ? 8 : 5;
            for (std::size_t k = 0; k < n && i < s.size(); ++k, ++i) {
                const double t = double(k) / kRate;
                phase += kTwoPi * note * (1.0 + 0.005 * std::sin(kTwoPi * vibratoRate * t)) / kRate;
                // A 30 ms attack, a slow decay and a 50 ms release. The shortest note is 0.2 s, so
                // the two ramps do not meet, and one note passes to the next near zero level.
                const double envelope = std::min(1.0, t / 0.03) * std::exp(-0.6 * t) *
                                        std::min(1.0, (double(n - k) / kRate) / 0.05);
                double v = 0.0;
                for (int h = 1; h <= harmonics; ++h) v += std::sin(h * phase + h) / h;
                s[i] += (voice == 0 ? 5000.0 : 3500.0) * envelope * v;
            }
        }
    }
    addPinkFloor(s, 30.0, random);
    return s;
}

double rms(const std::vector<double>& s) {
    double sum = 0.0;
    for (const double v : s) sum += v * v;
    // An empty signal gives 0 instead of a division by zero.
    return std::sqrt(sum / double(std::max<std::size_t>(s.size(), 1)));
}

}  // namespace

std::vector<double> programmeSignal(Programme programme, double seconds, std::uint32_t seed) {
    Random random(seed);
    switch (programme) {
        case Programme::NaturalRadio: return naturalRadio(seconds, random);
        case Programme::Speech: return speech(seconds, random);
        case Programme::Music: return music(seconds, random);
    }
    return {};
}

HumSignal makeHum(const HumShape& shape, std::size_t n, std::uint32_t seed) {
    // synthesize hands the same seed to the programme and to the hum; the xor gives the hum a
    // random stream of its own.
    Random random(seed ^ 0x9e3779b9u);
    HumSignal made;
    // Truncated: 6000 / 60 gives 100 harmonics, 1000 / 60 gives 16. A top frequency below the
    // nominal gives none, and a silent hum.
    const int harmonics = static_cast<int>(shape.topFrequency / shape.nominal);
    made.amplitude.assign(std::size_t(harmonics) + 1, 0.0);
    std::vector<double> offsets(std::size_t(harmonics) + 1, 0.0);
    for (int h = 1; h <= harmonics; ++h) {
        // A rectifier's buzz: falling with the harmonic number, each level a
        // little uneven, phases at random.
        made.amplitude[std::size_t(h)] =
            uniform(random, 0.6, 1.0) / std::pow(double(h), shape.slope);
        offsets[std::size_t(h)] = uniform(random, 0.0, kTwoPi);
    }
    made.phase.resize(n);
    made.signal.resize(n);
    double phase = 0.0;
    const double driftStart = uniform(random, 0.0, kTwoPi);
    for (std::size_t i = 0; i < n; ++i) {
        const double t = double(i) / kRate;
        // Stored before the phase advances, so phase[i] is the one signal[i] is made with; the
        // measures and the ideal notch rely on that.
        made.phase[i] = phase;
        double v = 0.0;
        for (int h = 1; h <= harmonics; ++h) {
            v += made.amplitude[std::size_t(h)] * std::sin(h * phase + offsets[std::size_t(h)]);
        }
        made.signal[i] = v;
        const double f =
            shape.nominal + shape.drift * std::sin(kTwoPi * t / shape.driftPeriod + driftStart);
        // Wraps after a million whole turns, about 4.6 hours at 60 Hz. Since h is whole, h * phase
        // then drops by whole turns too and no harmonic jumps.
        phase = std::fmod(phase + kTwoPi * f / kRate, kTwoPi * 1e6);
    }
    return made;
}

HummedMaterial synthesize(const MaterialRecipe& recipe) {
    HummedMaterial m;
    m.recipe = recipe;
    m.programme = programmeSignal(recipe.programme, recipe.seconds, recipe.seed);
    const std::size_t n = m.programme.size();
    const HumSignal made = makeHum(recipe.hum, n, recipe.seed);
    const std::vector<double>& hum = made.signal;
    m.mainsPhase = made.phase;
    m.harmonicAmplitude = made.amplitude;

    // 20 dB makes the hum's rms 10 times the programme's. The floor of 1e-9 covers a hum without
    // harmonics, whose rms is 0.
    const double humScale = rms(m.programme) * std::pow(10.0, recipe.humOverProgrammeDb / 20.0) /
                            std::max(rms(hum), 1e-9);
    double peak = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        peak = std::max(peak, std::abs(m.programme[i] + humScale * hum[i]));
    }
    const double scale = kPeakTarget / std::max(peak, 1e-9);
    m.input.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        // Scaled in place first: the next line adds the hum to the already scaled programme.
        m.programme[i] *= scale;
        m.input[i] = static_cast<Sample>(std::lround(m.programme[i] + scale * humScale * hum[i]));
    }
    // Brings the amplitudes to the hum's level in the input, so that the measures can set what is
    // left against them.
    for (double& a : m.harmonicAmplitude) a *= scale * humScale;
    return m;
}

}  // namespace brimvale::comparison
