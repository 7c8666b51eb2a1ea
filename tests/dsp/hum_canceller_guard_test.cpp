// The canceller's stability guard (hum_canceller.h): it stays still, and so
// changes nothing, wherever the recursion is stable, a loud start included;
// it stops every runaway we know how to provoke before the output swells or
// reaches the clamp; it acts on the same samples however the stream is cut;
// it never touches what the filter has learnt.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "dsp/block_processor.h"
#include "dsp/gain_table.h"
#include "dsp/hum_canceller.h"
#include "dsp/signal_chain_parts.h"
#include "guard_provocations.h"

namespace brimvale {
namespace {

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

// Natural radio as a VLF receiver gives it: sferics (sharp decaying clicks,
// some near full scale), whistlers (falling tones with an echo), a pink
// receiver floor, under mains buzz.
Signal naturalRadio(double seconds, double hum, double humLevel, unsigned seed) {
    std::mt19937 random(seed);
    std::normal_distribution<double> unit(0.0, 1.0);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    const std::size_t n = static_cast<std::size_t>(seconds * kSampleRate);
    std::vector<double> v(n, 0.0);
    // Pink floor: a sum of three first-order lowpassed noises.
    double b0 = 0, b1 = 0, b2 = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double w = unit(random);
        b0 = 0.99765 * b0 + w * 0.0990460;
        b1 = 0.96300 * b1 + w * 0.2965164;
        b2 = 0.57000 * b2 + w * 1.0526913;
        v[i] = 120.0 * (b0 + b1 + b2 + w * 0.1848);
    }
    // Sferics: about 30 a second, levels spread over 40 dB, a few near full scale.
    for (std::size_t at = 0; at < n;) {
        at += static_cast<std::size_t>(-std::log(1.0 - uniform(random)) * kSampleRate / 30.0);
        const double level = 28000.0 * std::pow(10.0, -2.0 * uniform(random));
        const double f = 3000.0 + 5000.0 * uniform(random);
        for (std::size_t k = 0; k < 200 && at + k < n; ++k) {
            v[at + k] += level * std::exp(-double(k) / 12.0) *
                         std::sin(kTwoPi * f * double(k) / kSampleRate);
        }
    }
    // Whistlers: every 2 s a tone falling from 7 kHz to 1 kHz over 1.2 s, echoed 0.6 s later.
    for (double start = 0.3; start + 2.0 < seconds; start += 2.0) {
        for (int echo = 0; echo < 2; ++echo) {
            double phase = 0.0;
            const double t0 = start + 0.6 * echo;
            for (std::size_t i = std::size_t(t0 * kSampleRate);
                 i < std::size_t((t0 + 1.2) * kSampleRate) && i < n; ++i) {
                const double t = double(i) / kSampleRate - t0;
                const double f = 1000.0 + 6000.0 * std::exp(-3.0 * t);
                phase += kTwoPi * f / kSampleRate;
                v[i] += (echo == 0 ? 2500.0 : 1200.0) * std::sin(std::numbers::pi * t / 1.2) *
                        std::sin(phase);
            }
        }
    }
    Signal s(n);
    for (std::size_t i = 0; i < n; ++i) {
        double h = 0.0;
        for (int k = 1; k <= 40 && k * hum < kSampleRate / 2.0; ++k) {
            h += humLevel / k * std::sin(kTwoPi * k * hum * double(i) / kSampleRate + 0.37 * k * k);
        }
        s[i] = toSample(v[i] + h);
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

// One canceller run block by block.
struct CancellerRun {
    Signal output;
    std::unique_ptr<HumCanceller> canceller;  // as the run left it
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
// unguarded one bit for bit.
TEST(StabilityGuardStableRegime, NeverActsAndLeavesTheOutputBitForBit) {
    const std::vector<int> upTo73 = {0, 10, 25, 33, 50, 60, 73};
    const std::vector<int> everyday = {0, 25, 50, 73, 90};
    const std::vector<int> radio = {0, 25, 50, 75};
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
        {"natural radio under 60 Hz buzz", naturalRadio(20, 60, 1500, 21), kSampleRate, 60, radio},
        {"natural radio under 50 Hz buzz", naturalRadio(20, 50, 1500, 22), kSampleRate, 50, radio},
        {"natural radio, quiet 60 Hz buzz", naturalRadio(20, 60, 200, 23), kSampleRate, 60, radio},
        {"natural radio, loud 50 Hz buzz", naturalRadio(20, 50, 6000, 24), kSampleRate, 50, radio},
    };
    for (const auto& c : cases) {
        for (const int f : c.feedbackPositions) {
            SCOPED_TRACE(c.name + ", Feedback " + std::to_string(f));
            const CancellerRun guarded = cancel(c.input, c.rate, c.hum, f, 0, true);
            const CancellerRun literal = cancel(c.input, c.rate, c.hum, f, 0, false);
            EXPECT_EQ(guarded.canceller->guard().actions(), 0u);
            EXPECT_TRUE(guarded.output == literal.output);
        }
    }
}

// Switching a receiver on: a click or a clap while the canceller prefills,
// then quiet hum. The prefill's echo in the averaged line fades by the
// feedback each period, so up to Feedback 90 the guard must stay still and
// leave the recursion as it is. (At 100 the echo does not fade: it is a ghost
// that the guard may remove.)
TEST(StabilityGuardStableRegime, ALoudStartDoesNotMakeItAct) {
    struct Start {
        std::string name;
        std::vector<std::pair<int, int>> loud;  // (sample, value) pairs written over the hum
    };
    std::mt19937 random(7);
    std::normal_distribution<double> unit(0.0, 1.0);
    Start clap{"10 ms clap", {}};
    for (int i = 50; i < 50 + 220; ++i) {
        clap.loud.emplace_back(i, toSample(12000.0 * unit(random) * std::exp(-(i - 50) / 60.0)));
    }
    const std::vector<Start> starts = {
        {"full-scale click", {{100, 30000}, {101, -30000}, {102, 30000}, {103, -30000}}},
        {"one-sided click", {{200, 32767}, {201, 20000}}},
        clap,
    };
    for (const double hum : {60.0, 50.0}) {
        for (const auto& start : starts) {
            Signal input = humWithNoise(4, hum, 300, 20, 31);
            for (const auto& [at, value] : start.loud) input[std::size_t(at)] = Sample(value);
            for (const int f : {25, 50, 75, 90}) {
                SCOPED_TRACE(start.name + " at " + std::to_string(int(hum)) + " Hz, Feedback " +
                             std::to_string(f));
                const CancellerRun guarded = cancel(input, kSampleRate, hum, f, 0, true);
                const CancellerRun literal = cancel(input, kSampleRate, hum, f, 0, false);
                EXPECT_EQ(guarded.canceller->guard().actions(), 0u);
                EXPECT_TRUE(guarded.output == literal.output);
            }
        }
    }
}

// Output level over every stretch of one second (stepped by blocks),
// relative to the input's over the same stretch.
double loudestSecondAgainstInput(const Signal& input, const Signal& output) {
    double worst = 0.0;
    for (std::size_t begin = 0; begin + kSampleRate <= output.size(); begin += kBlockSamples) {
        double in = 0.0, out = 0.0;
        for (std::size_t i = begin; i < begin + kSampleRate; ++i) {
            in += double(input[i]) * input[i];
            out += double(output[i]) * output[i];
        }
        worst = std::max(worst, std::sqrt(out / std::max(in, 1.0)));
    }
    return worst;
}

// What a listener hears of a swell: the loudest 40 ms block against the
// input times the gain, in dB; the output's peak in dBFS; and the output
// samples at the clamp where the input times the gain is not.
struct SwellFigures {
    double worstBlockDb = -300.0;
    double peakDbfs = -300.0;
    int clampedByTheEstimate = 0;
};

SwellFigures swellFigures(const Signal& input, const Signal& output, double gain) {
    SwellFigures f;
    int peak = 0;
    for (std::size_t i = 0; i < output.size(); ++i) {
        peak = std::max(peak, std::abs(int{output[i]}));
        f.clampedByTheEstimate +=
            std::abs(int{output[i]}) >= 32000 && std::abs(double(input[i]) * gain) < 32000.0;
    }
    f.peakDbfs = 20.0 * std::log10(std::max(peak, 1) / 32768.0);
    for (std::size_t b = 0; b + kBlockSamples <= output.size(); b += kBlockSamples) {
        double in = 0.0, out = 0.0;
        for (std::size_t i = b; i < b + kBlockSamples; ++i) {
            in += double(input[i]) * input[i] * gain * gain;
            out += double(output[i]) * output[i];
        }
        if (out > 0.0) f.worstBlockDb = std::max(f.worstBlockDb, 10.0 * std::log10(out / in));
    }
    return f;
}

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

// Each of these runs away under the literal recursion. With the guard, no
// 40 ms block of output is more than 6 dB above the input times the gain,
// and no output sample reaches the clamp unless the input times the gain
// does: the guard acts before the swell is heard as one.
TEST(StabilityGuardProvocations, EveryRunawayIsStopped) {
    constexpr auto k60 = ProcessingMode::HumNull60;
    for (const Provocation& p : guardProvocations()) {
        SCOPED_TRACE(p.name + ", Feedback " + std::to_string(p.feedback) + ", Volume " +
                     std::to_string(p.volume));
        const double hum = p.mode == k60 ? 60.0 : 50.0;
        const double gain = double{gainAt(p.volume)};
        const CancellerRun literal = cancel(p.input, kSampleRate, hum, p.feedback, p.volume, false);
        std::uint64_t actions = 0;
        const Signal guarded = liveChain(p, actions);
        const Signal input(p.input.begin(), p.input.begin() + std::ptrdiff_t(guarded.size()));

        // The case must provoke: without the guard some second swells past +6 dB.
        EXPECT_GT(loudestSecondAgainstInput(input, literal.output), 2.0 * gain);
        EXPECT_GT(actions, 0u);
        const SwellFigures unguarded = swellFigures(input, literal.output, gain);
        const SwellFigures figures = swellFigures(input, guarded, gain);
        EXPECT_LE(figures.worstBlockDb, 6.0);
        EXPECT_EQ(figures.clampedByTheEstimate, 0);
        std::printf(
            "%-34s F%-3d V%-2d unguarded %+5.1f dB %6.1f dBFS %6d clamped;"
            " guarded %+5.1f dB %6.1f dBFS %d clamped (acted %llu times)\n",
            p.name.c_str(), p.feedback, p.volume, unguarded.worstBlockDb, unguarded.peakDbfs,
            unguarded.clampedByTheEstimate, figures.worstBlockDb, figures.peakDbfs,
            figures.clampedByTheEstimate, static_cast<unsigned long long>(actions));
    }
}

double rms(const Signal& s, std::size_t begin, std::size_t end) {
    double sum = 0.0;
    for (std::size_t i = begin; i < end; ++i) sum += double(s[i]) * s[i];
    return std::sqrt(sum / double(end - begin));
}

// A hum that stops abruptly into silence leaves a ghost of itself in the
// averaged line. A quiet one is left to fade as the feedback lets it, the
// full feedback kept for when the hum returns; a loud one the guard removes.
TEST(StabilityGuardGhost, AQuietGhostFadesByItselfAndALoudOneIsRemoved) {
    struct Case {
        double humLevel;
        int feedback;
        bool acts;
        double ghostAfterTwoSeconds;  // most output rms in the third second of silence
    };
    const std::vector<Case> cases = {
        {100, 90, false, 0.5},  // gone within a second
        {100, 99, false, 5.0},  // fading over seconds
        {1000, 99, true, 0.5},
        {4000, 100, true, 0.5},
    };
    constexpr std::size_t kHumSeconds = 5;
    for (const auto& c : cases) {
        SCOPED_TRACE("hum level " + std::to_string(int(c.humLevel)) + ", Feedback " +
                     std::to_string(c.feedback));
        Signal input = humWithNoise(kHumSeconds + 3, 60, c.humLevel, 0, 3);
        std::fill(input.begin() + kHumSeconds * kSampleRate, input.end(), Sample{0});
        const CancellerRun run = cancel(input, kSampleRate, 60, c.feedback, 0, true);
        EXPECT_EQ(run.canceller->guard().actions() > 0, c.acts);
        const std::size_t third = (kHumSeconds + 2) * kSampleRate;
        EXPECT_LE(rms(run.output, third, third + kSampleRate), c.ghostAfterTwoSeconds);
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
    // Calls that end at the guard's test points, so that each action is seen
    // right after the sample it followed.
    for (std::size_t done = 0; done < input.size();) {
        const auto n =
            std::min(std::size_t(guarded.guard().samplesToNextTest()), input.size() - done);
        const std::uint64_t before = guarded.guard().actions();
        guarded.process(input.data() + done, out, int(n), feedback, 1.0f);
        literal.process(input.data() + done, out, int(n), feedback, 1.0f);
        done += n;
        ASSERT_TRUE(std::equal(guarded.coefficients(), guarded.coefficients() + guarded.tapCount(),
                               literal.coefficients()))
            << "sample " << done;
        if (guarded.guard().actions() != before) {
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
    EXPECT_GT(literal.guard().inputEnergy(), 0) << "though it still measures";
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
