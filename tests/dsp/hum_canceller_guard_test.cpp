// The canceller's stability guard (hum_canceller.h): it stays still, and so
// changes nothing, wherever the recursion is stable; it stops every runaway
// we know how to provoke; it acts on the same samples however the stream is
// cut; it never touches what the filter has learnt.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "dsp/block_processor.h"
#include "dsp/gain_table.h"
#include "dsp/hum_canceller.h"
#include "dsp/signal_chain_parts.h"

namespace brimvale {
namespace {

using Signal = std::vector<Sample>;
constexpr double kTwoPi = 2.0 * std::numbers::pi;

Sample toSample(double v) {
    return static_cast<Sample>(std::lround(std::clamp(v, -32768.0, 32767.0)));
}

// Mains hum with its third harmonic under Gaussian noise.
Signal humWithNoise(double seconds, double hum, double level, double noise, unsigned seed,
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

// A rectifier's buzz: every harmonic of the mains up to 40, falling as 1/h.
Signal buzz(double seconds, double hum, double level, unsigned seed, int rate = kSampleRate) {
    std::mt19937 random(seed);
    std::normal_distribution<double> hiss(0.0, 200.0);
    Signal s(static_cast<std::size_t>(seconds * rate));
    for (std::size_t i = 0; i < s.size(); ++i) {
        double v = 0.0;
        for (int h = 1; h <= 40 && h * hum < rate / 2.0; ++h) {
            v += level / h * std::sin(kTwoPi * h * hum * double(i) / rate + 0.37 * h * h);
        }
        s[i] = toSample(v + hiss(random));
    }
    return s;
}

// Hum under a noise-like programme: reddened noise in syllable-like swells.
Signal humUnderProgramme(double seconds, double hum, unsigned seed, int rate = kSampleRate) {
    std::mt19937 random(seed);
    std::normal_distribution<double> unit(0.0, 1.0);
    Signal s(static_cast<std::size_t>(seconds * rate));
    double red = 0.0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = double(i) / rate;
        const double swell =
            std::max(0.0, std::sin(kTwoPi * 3.1 * t)) * (0.5 + 0.5 * std::sin(kTwoPi * 0.23 * t));
        red = 0.6 * red + 0.4 * unit(random);
        s[i] = toSample(3000.0 * std::sin(kTwoPi * hum * t) +
                        900.0 * std::sin(3 * kTwoPi * hum * t + 1.0) + 12000.0 * swell * red +
                        100.0 * unit(random));
    }
    return s;
}

// Hum under bursts of loud noise that start and stop abruptly.
Signal humUnderBursts(double seconds, double hum, unsigned seed) {
    std::mt19937 random(seed);
    std::normal_distribution<double> unit(0.0, 1.0);
    Signal s(static_cast<std::size_t>(seconds * kSampleRate));
    bool on = false;
    int left = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (left-- <= 0) {
            on = !on;
            left = on ? int(random() % 6000) + 500 : int(random() % 8000) + 200;
        }
        const double w = kTwoPi * hum * double(i) / kSampleRate;
        s[i] = toSample(2000.0 * std::sin(w) + 600.0 * std::sin(3 * w + 1.0) +
                        (on ? 8000.0 : 60.0) * unit(random));
    }
    return s;
}

// A sawtooth as a recorder takes it: its harmonics up to 10 kHz, none above.
Signal sawtooth(double seconds, double frequency, double level) {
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

Signal sine(double seconds, double frequency, double level) {
    Signal s(static_cast<std::size_t>(seconds * kSampleRate));
    for (std::size_t i = 0; i < s.size(); ++i) {
        s[i] = toSample(level * std::sin(kTwoPi * frequency * double(i) / kSampleRate));
    }
    return s;
}

// Notes of a scale, half a second each, with six harmonics, vibrato and a
// decaying envelope; with mains hum under them when humLevel is not 0.
Signal notesWithVibrato(double seconds, double hum, double humLevel, unsigned seed) {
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

float gainAt(int volumePosition) {
    static const GainTable gains = [] {
        GainTable g{};
        fillGainTable(g);
        return g;
    }();
    return gains[std::size_t(volumePosition)];
}

// One canceller run block by block, with what the guard saw after each block.
struct CancellerRun {
    Signal output;
    std::unique_ptr<HumCanceller> canceller;  // as the run left it
    double peakEnergyRatio = 0.0;             // largest smoothed estimate/input energy
};

CancellerRun cancel(const Signal& input, int rate, double hum, int feedbackPosition,
                    int volumePosition, bool guard) {
    CancellerRun run{Signal(input.size()), std::make_unique<HumCanceller>()};
    HumCanceller& c = *run.canceller;
    c.setGuardEnabled(guard);
    EXPECT_EQ(c.configure(rate, hum), 0);
    for (std::size_t b = 0; b < input.size(); b += kBlockSamples) {
        const int n = int(std::min<std::size_t>(kBlockSamples, input.size() - b));
        c.process(input.data() + b, run.output.data() + b, n,
                  feedbackFromPosition(feedbackPosition), gainAt(volumePosition));
        if (c.guard().inputEnergy() > 0) {
            run.peakEnergyRatio =
                std::max(run.peakEnergyRatio,
                         double(c.guard().estimateEnergy()) / double(c.guard().inputEnergy()));
        }
    }
    return run;
}

struct StableCase {
    std::string name;
    Signal input;
    int rate;
    double hum;
    std::vector<int> feedbackPositions;
};

// Where the recursion is stable the guard never acts, so the output is the
// unguarded one bit for bit; the estimate's smoothed energy also stays well
// clear of the twice the input's that the guard waits for.
TEST(StabilityGuardStableRegime, NeverActsAndLeavesTheOutputBitForBit) {
    const std::vector<int> upTo73 = {0, 10, 25, 33, 50, 60, 73};
    const std::vector<int> everyday = {0, 25, 50, 73, 90};
    const std::vector<StableCase> cases = {
        {"60 Hz hum with noise", humWithNoise(10, 60, 4000, 300, 1), kSampleRate, 60, everyday},
        {"50 Hz hum with noise", humWithNoise(10, 50, 4000, 300, 2), kSampleRate, 50, everyday},
        {"loud 60 Hz hum, loud noise",
         humWithNoise(10, 60, 12000, 1500, 3),
         kSampleRate,
         60,
         {50, 90}},
        {"60 Hz buzz, 40 harmonics", buzz(10, 60, 6000, 4), kSampleRate, 60, everyday},
        {"50 Hz buzz, 40 harmonics", buzz(10, 50, 6000, 5), kSampleRate, 50, everyday},
        {"60 Hz hum under programme", humUnderProgramme(10, 60, 6), kSampleRate, 60, upTo73},
        {"50 Hz hum under programme", humUnderProgramme(10, 50, 7), kSampleRate, 50, upTo73},
        {"60 Hz hum under noise bursts", humUnderBursts(10, 60, 8), kSampleRate, 60, upTo73},
        {"50 Hz hum under noise bursts", humUnderBursts(10, 50, 9), kSampleRate, 50, upTo73},
        {"60 Hz hum with noise at 8000 Hz",
         humWithNoise(10, 60, 4000, 300, 10, 8000),
         8000,
         60,
         {50, 90}},
        {"50 Hz hum under programme at 48000 Hz",
         humUnderProgramme(6, 50, 11, 48000),
         48000,
         50,
         {50, 73}},
    };
    for (const auto& c : cases) {
        for (const int f : c.feedbackPositions) {
            SCOPED_TRACE(c.name + ", Feedback " + std::to_string(f));
            const CancellerRun guarded = cancel(c.input, c.rate, c.hum, f, 0, true);
            const CancellerRun literal = cancel(c.input, c.rate, c.hum, f, 0, false);
            EXPECT_EQ(guarded.canceller->guard().actions(), 0u);
            EXPECT_TRUE(guarded.output == literal.output);
            EXPECT_LT(guarded.peakEnergyRatio, 1.5) << "too near the guard's threshold of 2";
            std::printf("%-40s F%-3d estimate/input energy at most %+.2f dB\n", c.name.c_str(), f,
                        10.0 * std::log10(guarded.peakEnergyRatio));
        }
    }
}

// Output level over every stretch of one second (stepped by blocks) from
// `from` on, relative to the input's over the same stretch.
double loudestSecondAgainstInput(const Signal& input, const Signal& output,
                                 std::size_t from = kSampleRate) {
    double worst = 0.0;
    for (std::size_t begin = from; begin + kSampleRate <= output.size(); begin += kBlockSamples) {
        double in = 0.0, out = 0.0;
        for (std::size_t i = begin; i < begin + kSampleRate; ++i) {
            in += double(input[i]) * input[i];
            out += double(output[i]) * output[i];
        }
        worst = std::max(worst, std::sqrt(out / std::max(in, 1.0)));
    }
    return worst;
}

int blocksWhollyAtTheClamp(const Signal& output) {
    int blocks = 0;
    for (std::size_t b = 0; b + kBlockSamples <= output.size(); b += kBlockSamples) {
        blocks += std::all_of(output.begin() + std::ptrdiff_t(b),
                              output.begin() + std::ptrdiff_t(b + kBlockSamples),
                              [](Sample s) { return s == 32000 || s == -32000; });
    }
    return blocks;
}

std::string rmsPerSecond(const Signal& s) {
    std::string text;
    for (std::size_t begin = 0; begin + kSampleRate <= s.size(); begin += kSampleRate) {
        double sum = 0.0;
        for (std::size_t i = begin; i < begin + kSampleRate; ++i) sum += double(s[i]) * s[i];
        text += " " + std::to_string(std::lround(std::sqrt(sum / kSampleRate)));
    }
    return text;
}

struct Provocation {
    std::string name;
    Signal input;
    ProcessingMode mode;
    int feedback;
    int volume;
};

// Through the signal chain as the live program runs it (the guard is on by
// default), block by block.
Signal liveChain(const Provocation& p, std::uint64_t& guardActions) {
    SignalChainParts parts;
    fillGainTable(parts.gains);
    parts.sliders.setFeedbackPosition(p.feedback);
    parts.sliders.setVolumePosition(p.volume);
    parts.selectMode(p.mode);
    Signal output(p.input.size() / kBlockSamples * kBlockSamples);
    for (std::size_t b = 0; b < output.size(); b += kBlockSamples) {
        processBlock(p.input.data() + b, output.data() + b, parts.chain);
    }
    guardActions = parts.canceller.guard().actions();
    return output;
}

// Each of these runs away under the literal recursion; with the guard, from
// the first second on, no second of output is more than 6 dB above the
// input times the gain, and no block sits at the clamp.
TEST(StabilityGuardProvocations, EveryRunawayIsStopped) {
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
    for (const auto& p : cases) {
        SCOPED_TRACE(p.name + ", Feedback " + std::to_string(p.feedback) + ", Volume " +
                     std::to_string(p.volume));
        const double hum = p.mode == k60 ? 60.0 : 50.0;
        const double gain = double{gainAt(p.volume)};
        const CancellerRun literal = cancel(p.input, kSampleRate, hum, p.feedback, p.volume, false);
        std::uint64_t actions = 0;
        const Signal guarded = liveChain(p, actions);
        const Signal input(p.input.begin(), p.input.begin() + std::ptrdiff_t(guarded.size()));

        // The case must provoke: without the guard some second breaks the limit.
        EXPECT_GT(loudestSecondAgainstInput(input, literal.output, 0), 2.0 * gain);
        EXPECT_GT(actions, 0u);
        EXPECT_LE(loudestSecondAgainstInput(input, guarded), 2.0 * gain);
        EXPECT_EQ(blocksWhollyAtTheClamp(guarded), 0);
        std::printf("%-34s F%-3d V%-2d in%s\n  unguarded%s\n  guarded  %s  (acted %llu times)\n",
                    p.name.c_str(), p.feedback, p.volume, rmsPerSecond(input).c_str(),
                    rmsPerSecond(literal.output).c_str(), rmsPerSecond(guarded).c_str(),
                    static_cast<unsigned long long>(actions));
    }
}

std::vector<Sample> inCalls(HumCanceller& c, const Signal& input, const std::vector<int>& calls,
                            float feedback) {
    Signal output(input.size(), Sample{12345});
    std::size_t done = 0;
    for (std::size_t call = 0; done < input.size(); ++call) {
        const auto n = std::min(std::size_t(calls[call % calls.size()]), input.size() - done);
        c.process(input.data() + done, output.data() + done, int(n), feedback, 1.0f);
        done += n;
    }
    return output;
}

// The guard counts its windows from the configure, not by calls: a stream
// that makes it act several times gives the same output, on the same
// samples, however it is cut; also where the prefill is longer than a window.
TEST(StabilityGuardWindows, ActionsFallOnTheSameSamplesHoweverTheStreamIsCut) {
    struct Case {
        std::string name;
        Signal input;
        int rate;
        double hum;
        int feedback;
    };
    const std::vector<Case> cases = {
        {"wrong mains mode", humWithNoise(6, 50, 4000, 300, 12), kSampleRate, 60, 100},
        {"60 Hz hum in the 50 Hz mode at 48000 Hz", humWithNoise(4, 60, 4000, 300, 13, 48000),
         48000, 50, 100},
    };
    std::mt19937 random(5);
    std::uniform_int_distribution<int> length(0, 2000);
    std::vector<int> ragged;
    for (int k = 0; k < 400; ++k) ragged.push_back(k % 4 == 0 ? 0 : length(random));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const float feedback = feedbackFromPosition(c.feedback);
        HumCanceller whole, cut;
        ASSERT_EQ(whole.configure(c.rate, c.hum), 0);
        ASSERT_EQ(cut.configure(c.rate, c.hum), 0);
        const auto expected = inCalls(whole, c.input, {int(c.input.size())}, feedback);
        EXPECT_GE(whole.guard().actions(), 2u);
        EXPECT_EQ(inCalls(cut, c.input, ragged, feedback), expected);
        EXPECT_EQ(cut.guard().actions(), whole.guard().actions());
        EXPECT_EQ(cut.guard().ceiling(), whole.guard().ceiling());
        EXPECT_TRUE(std::equal(cut.averagedLine(), cut.averagedLine() + cut.lineLength(),
                               whole.averagedLine()));
    }
}

// What the guard does when it acts, and what it leaves: the coefficients learn
// from the raw input alone, so they stay those of the unguarded canceller;
// the averaged line becomes the raw line; the feedback in use halves.
TEST(StabilityGuardAction, MendsTheAveragedLineAndHalvesTheFeedbackButKeepsTheFilter) {
    const Signal input = sawtooth(5, 220, 13107);
    const float feedback = feedbackFromPosition(50);
    HumCanceller guarded, literal;
    literal.setGuardEnabled(false);
    ASSERT_EQ(guarded.configure(kSampleRate, 60), 0);
    ASSERT_EQ(literal.configure(kSampleRate, 60), 0);
    Sample out[kBlockSamples];
    bool acted = false;
    for (std::size_t b = 0; b + kBlockSamples <= input.size(); b += kBlockSamples) {
        const std::uint64_t before = guarded.guard().actions();
        guarded.process(input.data() + b, out, kBlockSamples, feedback, 1.0f);
        literal.process(input.data() + b, out, kBlockSamples, feedback, 1.0f);
        ASSERT_TRUE(std::equal(guarded.coefficients(), guarded.coefficients() + guarded.tapCount(),
                               literal.coefficients()))
            << "block " << b / kBlockSamples;
        if (guarded.guard().actions() != before) {
            // Windows and blocks coincide here, so the block ended with the action.
            acted = true;
            EXPECT_EQ(guarded.guard().actions(), before + 1);
            EXPECT_TRUE(std::equal(guarded.rawLine(), guarded.rawLine() + guarded.lineLength(),
                                   guarded.averagedLine()));
            EXPECT_EQ(guarded.guard().ceiling(), before == 0 ? 0.25f : 0.125f);
            EXPECT_EQ(guarded.guard().estimateEnergy(), 0);
        }
    }
    EXPECT_TRUE(acted);
    EXPECT_EQ(literal.guard().actions(), 0u) << "a guard turned off never acts";
    EXPECT_GT(literal.guard().estimateEnergy(), 2 * literal.guard().inputEnergy())
        << "though it still measures";
}

// Turning the guard on or off takes effect at the next configure, which also
// lifts the feedback ceiling and forgets the energies.
TEST(StabilityGuardSwitch, TakesEffectAtTheNextConfigure) {
    const Signal input = humWithNoise(4, 50, 4000, 300, 14);
    const float feedback = feedbackFromPosition(100);
    HumCanceller c;
    ASSERT_EQ(c.configure(kSampleRate, 60), 0);
    c.setGuardEnabled(false);
    inCalls(c, input, {kBlockSamples}, feedback);
    EXPECT_GT(c.guard().actions(), 0u) << "on until the next configure";
    EXPECT_LT(c.guard().ceiling(), 1.0f);

    ASSERT_EQ(c.configure(kSampleRate, 60), 0);
    EXPECT_EQ(c.guard().actions(), 0u);
    EXPECT_EQ(c.guard().ceiling(), StabilityGuard::kNoCeiling);
    EXPECT_EQ(c.guard().estimateEnergy(), 0);
    EXPECT_FALSE(c.guard().acts());
    inCalls(c, input, {kBlockSamples}, feedback);
    EXPECT_EQ(c.guard().actions(), 0u);

    EXPECT_EQ(c.configure(kSampleRate, 70), 1) << "a rejected configure changes nothing";
    c.setGuardEnabled(true);
    EXPECT_EQ(c.configure(kSampleRate, 70), 1);
    EXPECT_FALSE(c.guard().acts());
    ASSERT_EQ(c.configure(kSampleRate, 60), 0);
    EXPECT_TRUE(c.guard().acts());
}

}  // namespace
}  // namespace brimvale
