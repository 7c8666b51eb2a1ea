#pragma once
// The sounds that make the standard canceller's recursion run away, and the
// signal makers behind them: the stability guard must stop each of them, and
// the tracking canceller must not swell on any of them.

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "dsp/block.h"
#include "dsp/processing_mode.h"

namespace brimvale {

using Signal = std::vector<Sample>;
inline constexpr double kTwoPi = 2.0 * std::numbers::pi;

inline Sample toSample(double v) {
    return static_cast<Sample>(std::lround(std::clamp(v, -32768.0, 32767.0)));
}

// Mains hum with its third harmonic under Gaussian noise.
inline Signal humWithNoise(double seconds, double hum, double level, double noise, unsigned seed,
                           int rate = kSampleRate) {
    std::mt19937 random(seed);
    std::normal_distribution<double> hiss(0.0, noise);
    Signal s(static_cast<std::size_t>(seconds * rate));
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double w = kTwoPi * hum * double(i) / rate;
        s[i] = toSample(level * std::sin(w) + 0.25 * level * std::sin(3 * w + 0.4) + hiss(random));
    }
    return s;
}

// A sawtooth as a recorder takes it: its harmonics up to 10 kHz, none above.
inline Signal sawtooth(double seconds, double frequency, double level) {
    Signal s(static_cast<std::size_t>(seconds * kSampleRate));
    for (std::size_t i = 0; i < s.size(); ++i) {
        double v = 0.0;
        for (int h = 1; h * frequency < 10000.0; ++h) {
            v += std::sin(h * kTwoPi * frequency * double(i) / kSampleRate) / h;
        }
        s[i] = toSample(-level * 2.0 / std::numbers::pi * v);
    }
    return s;
}

inline Signal sine(double seconds, double frequency, double level) {
    Signal s(static_cast<std::size_t>(seconds * kSampleRate));
    for (std::size_t i = 0; i < s.size(); ++i) {
        s[i] = toSample(level * std::sin(kTwoPi * frequency * double(i) / kSampleRate));
    }
    return s;
}

// Notes of a scale, half a second each, with six harmonics, vibrato and a
// decaying envelope; with mains hum under them when humLevel is not 0.
inline Signal notesWithVibrato(double seconds, double hum, double humLevel, unsigned seed) {
    constexpr double kScale[] = {0, 2, 4, 5, 7, 9, 11, 12};
    constexpr int kNoteSamples = kSampleRate / 2;
    std::mt19937 random(seed);
    std::normal_distribution<double> hiss(0.0, 50.0);
    Signal s(static_cast<std::size_t>(seconds * kSampleRate));
    double phase = 0.0;
    double note = 220.0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const int k = int(i % kNoteSamples);
        if (k == 0)
            note = 196.0 * std::pow(2.0, kScale[random() % 8] / 12.0 + double(random() % 2));
        const double t = double(i) / kSampleRate;
        phase += kTwoPi * note * (1.0 + 0.006 * std::sin(kTwoPi * 5.5 * t)) / kSampleRate;
        const double envelope = std::min(1.0, k / 400.0) * std::exp(-1.5 * k / kSampleRate);
        double v = 0.0;
        for (int h = 1; h <= 6; ++h) v += 8000.0 / h * std::sin(h * phase + h);
        v = v * envelope + humLevel * std::sin(kTwoPi * hum * t) +
            0.3 * humLevel * std::sin(3 * kTwoPi * hum * t);
        s[i] = toSample(v + hiss(random));
    }
    return s;
}

struct Provocation {
    std::string name;
    Signal input;
    ProcessingMode mode;
    int feedback;
    int volume;
};

// Each runs away under the standard canceller's literal recursion.
inline std::vector<Provocation> guardProvocations() {
    constexpr auto k60 = ProcessingMode::HumNull60;
    constexpr auto k50 = ProcessingMode::HumNull50;
    std::vector<Provocation> cases = {
        {"220 Hz sawtooth", sawtooth(6, 220, 13107), k60, 50, 0},
        {"steady 440 Hz sine", sine(6, 440, 10000), k60, 90, 0},
        {"steady 440 Hz sine, Volume 20", sine(6, 440, 3000), k60, 90, 20},
        {"notes with vibrato", notesWithVibrato(8, 60, 0, 1), k60, 50, 0},
        {"notes with vibrato", notesWithVibrato(8, 60, 0, 1), k60, 90, 0},
        {"notes with vibrato over 60 Hz hum", notesWithVibrato(8, 60, 2000, 2), k60, 50, 0},
        {"notes with vibrato over 60 Hz hum", notesWithVibrato(8, 60, 2000, 2), k60, 90, 0},
        {"notes with vibrato over 50 Hz hum", notesWithVibrato(8, 50, 2000, 3), k50, 50, 0},
        {"notes with vibrato over 50 Hz hum", notesWithVibrato(8, 50, 2000, 3), k50, 90, 0},
        {"60 Hz hum with noise", humWithNoise(20, 60, 4000, 300, 4), k60, 99, 0},
        {"50 Hz hum with noise", humWithNoise(14, 50, 4000, 300, 5), k50, 99, 0},
        {"60 Hz hum with noise", humWithNoise(8, 60, 4000, 300, 4), k60, 100, 0},
        {"50 Hz hum with noise", humWithNoise(8, 50, 4000, 300, 5), k50, 100, 0},
    };
    for (const int f : {25, 50, 75, 100}) {
        cases.push_back(
            {"50 Hz hum in the 60 Hz mode", humWithNoise(8, 50, 4000, 300, 6), k60, f, 0});
        cases.push_back(
            {"60 Hz hum in the 50 Hz mode", humWithNoise(8, 60, 4000, 300, 7), k50, f, 0});
    }
    return cases;
}

}  // namespace brimvale
