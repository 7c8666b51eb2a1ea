// The hum modes judged as a listener would: a synthetic mains hum with its third
// harmonic, under noise, measured at the hum frequencies before and after.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <numbers>
#include <random>
#include <vector>

#include "dsp/signal_chain_parts.h"
#include "test_signals.h"

namespace brimvale {
namespace {

using test::rms;

// Amplitude of the component at `frequency` over samples [begin, end), by the
// Goertzel recurrence (one DFT bin, no need for the window to hold whole cycles
// of anything else).
double amplitudeAt(const std::vector<Sample>& samples, std::size_t begin, std::size_t end,
                   double frequency) {
    const double w = 2.0 * std::numbers::pi * frequency / kSampleRate;
    const double coefficient = 2.0 * std::cos(w);
    double s1 = 0.0, s2 = 0.0;
    for (std::size_t i = begin; i < end; ++i) {
        const double s0 = double(samples[i]) + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
    return 2.0 * std::sqrt(std::max(power, 0.0)) / double(end - begin);
}

double decibels(double ratio) { return 20.0 * std::log10(ratio); }

struct HumCase {
    ProcessingMode mode;
    int humFrequency;
    double fundamentalAmplitude;
    double harmonicAmplitude;
    double noiseRms;
};

TEST(HumRemoval, HumAndThirdHarmonicFallBelowTheNoiseAfterOneSecond) {
    constexpr std::size_t kSettle = kSampleRate;  // one second to learn the hum
    constexpr std::size_t kWindow = kSampleRate;  // then one second measured
    constexpr double kFundamentalDropDb = 35.0;
    constexpr double kHarmonicDropDb = 25.0;
    constexpr double kNoiseChangeDb = 4.0;
    const std::vector<HumCase> cases = {
        {ProcessingMode::HumNull60, 60, 4000.0, 1200.0, 300.0},
        {ProcessingMode::HumNull60, 60, 12000.0, 3000.0, 1000.0},
        {ProcessingMode::HumNull50, 50, 4000.0, 1200.0, 300.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.humFrequency) + " Hz hum of " +
                     std::to_string(c.fundamentalAmplitude) + " under noise of " +
                     std::to_string(c.noiseRms));
        std::mt19937 random(c.humFrequency);
        std::normal_distribution<double> noise(0.0, c.noiseRms);
        const std::size_t total =
            (kSettle + kWindow) / kBlockSamples * kBlockSamples + kBlockSamples;
        std::vector<Sample> input(total);
        for (std::size_t i = 0; i < total; ++i) {
            const double t = double(i) / kSampleRate;
            const double w = 2.0 * std::numbers::pi * c.humFrequency * t;
            const double v = c.fundamentalAmplitude * std::sin(w + 0.3) +
                             c.harmonicAmplitude * std::sin(3.0 * w + 1.1) + noise(random);
            input[i] = Sample(std::lround(std::clamp(v, -32768.0, 32767.0)));
        }

        // As the live program runs it: the user ticks the hum box, Feedback 50, Volume 0.
        SignalChainParts parts;
        fillGainTable(parts.gains);
        parts.selectMode(c.mode);
        std::vector<Sample> output(total);
        for (std::size_t b = 0; b < total; b += kBlockSamples) {
            processBlock(input.data() + b, output.data() + b, parts.chain);
        }

        const double harmonic = 3.0 * c.humFrequency;
        const double fundamentalDrop =
            decibels(amplitudeAt(input, kSettle, kSettle + kWindow, c.humFrequency) /
                     amplitudeAt(output, kSettle, kSettle + kWindow, c.humFrequency));
        const double harmonicDrop =
            decibels(amplitudeAt(input, kSettle, kSettle + kWindow, harmonic) /
                     amplitudeAt(output, kSettle, kSettle + kWindow, harmonic));
        // What is left is the noise, neither removed nor made louder by much.
        const double residual = rms(output, kSettle, kSettle + kWindow);
        EXPECT_GE(fundamentalDrop, kFundamentalDropDb);
        EXPECT_GE(harmonicDrop, kHarmonicDropDb);
        EXPECT_LT(decibels(residual / c.noiseRms), kNoiseChangeDb);
        EXPECT_GT(decibels(residual / c.noiseRms), -kNoiseChangeDb);
        std::cout << c.humFrequency << " Hz: fundamental down " << fundamentalDrop
                  << " dB, third harmonic down " << harmonicDrop << " dB, residual "
                  << decibels(residual / c.noiseRms) << " dB against the noise\n";
    }
}

}  // namespace
}  // namespace brimvale
