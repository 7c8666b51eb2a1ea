// The program's canceller against the literal one (literal_hum_canceller.h):
// long random and hummed streams, every Feedback position, several Volume
// positions, calls of every length from 0 to several blocks, reconfiguration
// in mid-stream, full-scale input that drives the coefficients to the clamp,
// and runaways that make the stability guard act (and the same with it off).
// Outputs and the whole state, the guard's included, must agree bit for bit
// after every call.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "dsp/block.h"
#include "dsp/block_processor.h"
#include "dsp/gain_table.h"
#include "dsp/hum_canceller.h"
#include "literal_hum_canceller.h"

namespace brimvale {
namespace {

bool sameBits(const float* a, const float* b, int n) {
    return std::memcmp(a, b, sizeof(float) * std::size_t(n)) == 0;
}

int firstDifference(const float* a, const float* b, int n) {
    for (int k = 0; k < n; ++k) {
        if (std::memcmp(a + k, b + k, sizeof(float)) != 0) return k;
    }
    return -1;
}

// Signals the canceller meets, each generated from a seed.
enum class Signal { UniformNoise, Hum60, Hum50, HumAtRate, FullScale, Silence, Steps };

std::string signalName(Signal s) {
    switch (s) {
        case Signal::UniformNoise: return "uniform noise";
        case Signal::Hum60: return "60 Hz hum";
        case Signal::Hum50: return "50 Hz hum";
        case Signal::HumAtRate: return "hum at an odd rate";
        case Signal::FullScale: return "full scale";
        case Signal::Silence: return "silence";
        case Signal::Steps: return "steps";
    }
    return "?";
}

std::vector<Sample> makeSignal(Signal kind, int n, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> full(-32768, 32767);
    std::normal_distribution<double> hiss(0.0, 400.0);
    std::vector<Sample> s(std::size_t(n), 0);
    const double pi = std::acos(-1.0);
    const double humFrequency = kind == Signal::Hum50 ? 50.0 : kind == Signal::Hum60 ? 60.0 : 57.3;
    const double amplitude = 2000.0 + 8000.0 * double(rng() % 1000) / 1000.0;
    for (int i = 0; i < n; ++i) {
        double v = 0.0;
        const double t = double(i) / kSampleRate;
        switch (kind) {
            case Signal::UniformNoise: v = full(rng); break;
            case Signal::Hum60:
            case Signal::Hum50:
            case Signal::HumAtRate:
                v = amplitude * std::sin(2 * pi * humFrequency * t) +
                    0.3 * amplitude * std::sin(2 * pi * 3 * humFrequency * t + 0.7) + hiss(rng);
                break;
            case Signal::FullScale: v = (rng() & 1) ? 32767.0 : -32768.0; break;
            case Signal::Silence: v = 0.0; break;
            case Signal::Steps: v = double(int((i / 97) % 7) - 3) * 9000.0; break;
        }
        s[std::size_t(i)] = static_cast<Sample>(std::clamp(std::lround(v), -32768L, 32767L));
    }
    return s;
}

// Runs both cancellers side by side and checks them after every call.
class Twins {
public:
    explicit Twins(CancelKernel kernel, bool guard = true)
        : fast_(std::make_unique<HumCanceller>()),
          literal_(std::make_unique<LiteralHumCanceller>()) {
        fillGainTable(gains_);
        EXPECT_TRUE(fast_->useKernel(kernel));
        fast_->setGuardEnabled(guard);
        literal_->setGuardEnabled(guard);
    }

    void configure(double rate, double hum) {
        ASSERT_EQ(fast_->configure(rate, hum), literal_->configure(rate, hum))
            << rate << " Hz, " << hum << " Hz hum";
        expectSameState("after configure");
    }

    // Processes `input` in calls of the given lengths (cycled).
    void process(const std::vector<Sample>& input, const std::vector<int>& callLengths,
                 int feedbackPosition, int volumePosition) {
        const float feedback = feedbackFromPosition(feedbackPosition);
        const float gain = gains_[std::size_t(volumePosition)];
        std::vector<Sample> a(input.size() + 1), b(input.size() + 1);
        std::size_t done = 0;
        for (std::size_t call = 0; done < input.size(); ++call) {
            const auto n =
                std::min(std::size_t(callLengths[call % callLengths.size()]), input.size() - done);
            a[done] = 0x5a5a;  // a zero-length call writes nothing
            b[done] = 0x5a5a;
            fast_->process(input.data() + done, a.data() + done, int(n), feedback, gain);
            literal_->process(input.data() + done, b.data() + done, int(n), feedback, gain);
            ASSERT_EQ(std::memcmp(a.data() + done, b.data() + done, (n + 1) * sizeof(Sample)), 0)
                << "output differs in the call starting at sample " << done << " (" << n
                << " samples), feedback " << feedbackPosition << ", volume " << volumePosition;
            done += n;
            expectSameState("after the call ending at sample " + std::to_string(done));
            if (::testing::Test::HasFailure()) return;
        }
    }

    void expectSameState(const std::string& when) const {
        const HumCanceller& f = *fast_;
        const LiteralHumCanceller& l = *literal_;
        ASSERT_EQ(f.lineLength(), l.lineLength()) << when;
        ASSERT_EQ(f.tapCount(), l.tapCount()) << when;
        ASSERT_EQ(f.prefillRemaining(), l.prefillRemaining()) << when;
        ASSERT_EQ(f.rawWritePos(), l.rawWritePos()) << when;
        ASSERT_EQ(f.averagedWritePos(), l.averagedWritePos()) << when;
        EXPECT_TRUE(sameBits(f.coefficients(), l.coefficients(), f.tapCount()))
            << when << ": coefficient "
            << firstDifference(f.coefficients(), l.coefficients(), f.tapCount());
        EXPECT_TRUE(sameBits(f.rawLine(), l.rawLine(), f.lineLength()))
            << when << ": raw cell " << firstDifference(f.rawLine(), l.rawLine(), f.lineLength());
        EXPECT_TRUE(sameBits(f.averagedLine(), l.averagedLine(), f.lineLength()))
            << when << ": averaged cell "
            << firstDifference(f.averagedLine(), l.averagedLine(), f.lineLength());
        if (f.lineLength() == 0) return;  // never configured: the guard has not started
        EXPECT_EQ(f.guard().actions(), l.guardActions()) << when;
        const float ceilings[] = {f.guard().ceiling(), l.feedbackCeiling()};
        EXPECT_TRUE(sameBits(&ceilings[0], &ceilings[1], 1)) << when << ": feedback ceiling";
        EXPECT_EQ(f.guard().estimateEnergy(), l.guardEstimateEnergy()) << when;
        EXPECT_EQ(f.guard().inputEnergy(), l.guardInputEnergy()) << when;
        EXPECT_EQ(f.guard().inputPeak(), l.guardInputPeak()) << when;
    }

    const HumCanceller& fast() const { return *fast_; }
    const LiteralHumCanceller& literal() const { return *literal_; }

private:
    std::unique_ptr<HumCanceller> fast_;
    std::unique_ptr<LiteralHumCanceller> literal_;
    GainTable gains_{};
};

// Every test runs once per kernel that this processor supports.
class HumCancellerDifferential : public ::testing::TestWithParam<CancelKernel> {
protected:
    void SetUp() override {
        if (!HumCanceller::kernelSupported(GetParam())) GTEST_SKIP() << "kernel not supported here";
    }
};

const std::vector<int> kOneBlock = {kBlockSamples};
const std::vector<int> kRaggedCalls = {1, 0, 881, 300, 0, 2646, 7, 388, 465, 0, 1764, 13};

TEST_P(HumCancellerDifferential, EveryFeedbackPositionOnHum) {
    for (const double hum : {60.0, 50.0}) {
        Twins twins(GetParam());
        twins.configure(kSampleRate, hum);
        const auto signal =
            makeSignal(hum == 60.0 ? Signal::Hum60 : Signal::Hum50, 101 * kBlockSamples, 7);
        // One block per position, so the averaged line carries the history of
        // the earlier positions into each.
        for (int position = 0; position <= 100; ++position) {
            SCOPED_TRACE("feedback position " + std::to_string(position));
            const std::vector<Sample> block(signal.begin() + position * kBlockSamples,
                                            signal.begin() + (position + 1) * kBlockSamples);
            twins.process(block, kOneBlock, position, position % 3 == 0 ? 0 : 67);
            if (HasFailure()) return;
        }
    }
}

TEST_P(HumCancellerDifferential, LongStreamsInRaggedCalls) {
    struct Case {
        Signal signal;
        double rate;
        double hum;
        int feedback;
        int volume;
    };
    const Case cases[] = {
        {Signal::Hum60, 22050, 60, 50, 0},         {Signal::Hum50, 22050, 50, 50, 100},
        {Signal::Hum60, 22050, 60, 100, 20},       {Signal::Hum50, 22050, 50, 0, 0},
        {Signal::UniformNoise, 22050, 60, 75, 50}, {Signal::HumAtRate, 8000, 60, 90, 10},
        {Signal::HumAtRate, 48000, 50, 33, 0},     {Signal::HumAtRate, 44100, 55.5, 99, 100},
        {Signal::Steps, 22050, 50, 1, 0},          {Signal::Silence, 22050, 60, 50, 100},
    };
    std::uint32_t seed = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(signalName(c.signal) + " at " + std::to_string(c.rate) + "/" +
                     std::to_string(c.hum) + " Hz, feedback " + std::to_string(c.feedback));
        Twins twins(GetParam());
        twins.configure(c.rate, c.hum);
        twins.process(makeSignal(c.signal, 40 * kBlockSamples, seed++), kRaggedCalls, c.feedback,
                      c.volume);
        if (HasFailure()) return;
    }
}

// Runaways, in ragged calls: the guard acts on the same samples in both, and
// its feedback ceiling then holds in every call after; with the guard off
// both run the literal recursion to the clamp.
TEST_P(HumCancellerDifferential, TheGuardActsAlikeOnRunaways) {
    struct Case {
        Signal signal;
        double rate;
        double hum;
        int feedback;
        bool guard;
    };
    const Case cases[] = {
        {Signal::Hum50, 22050, 60, 50, true},      {Signal::Hum60, 22050, 50, 100, true},
        {Signal::Hum60, 22050, 60, 100, true},     {Signal::HumAtRate, 8000, 50, 90, true},
        {Signal::HumAtRate, 48000, 50, 100, true}, {Signal::Hum50, 22050, 60, 50, false},
    };
    std::uint32_t seed = 40;
    for (const auto& c : cases) {
        SCOPED_TRACE(signalName(c.signal) + " at " + std::to_string(c.rate) + "/" +
                     std::to_string(c.hum) + " Hz, feedback " + std::to_string(c.feedback) +
                     (c.guard ? ", guarded" : ", unguarded"));
        Twins twins(GetParam(), c.guard);
        twins.configure(c.rate, c.hum);
        twins.process(makeSignal(c.signal, 150 * kBlockSamples, seed++), kRaggedCalls, c.feedback,
                      0);
        if (HasFailure()) return;
        if (c.guard) {
            EXPECT_GT(twins.literal().guardActions(), 0u) << "the case should make the guard act";
        } else {
            EXPECT_EQ(twins.literal().guardActions(), 0u);
        }
    }
}

// A full-scale constant keeps the prediction at its clamp, so the error never
// shrinks and every coefficient climbs to +100; a full-scale square wave whose
// half period is one hum period drives the centre taps to -100 the same way.
TEST_P(HumCancellerDifferential, FullScaleDrivesCoefficientsToTheClamp) {
    for (const double hum : {60.0, 50.0}) {
        SCOPED_TRACE(std::to_string(hum) + " Hz");
        Twins twins(GetParam());
        twins.configure(kSampleRate, hum);
        const int period = twins.fast().period();
        auto coefficientRange = [&] {
            const float* c = twins.fast().coefficients();
            return std::minmax_element(c, c + twins.fast().tapCount());
        };
        twins.process(std::vector<Sample>(3 * kSampleRate, 32767), kRaggedCalls, 50, 100);
        if (HasFailure()) return;
        EXPECT_EQ(*coefficientRange().second, 100.0f);
        std::vector<Sample> square(4 * kSampleRate);
        for (std::size_t i = 0; i < square.size(); ++i) {
            square[i] = (i / std::size_t(period)) % 2 ? Sample{-32768} : Sample{32767};
        }
        twins.process(square, kRaggedCalls, 100, 100);
        if (HasFailure()) return;
        EXPECT_EQ(*coefficientRange().first, -100.0f);
        twins.process(makeSignal(Signal::FullScale, kSampleRate, 3), kRaggedCalls, 0, 50);
    }
}

// A random walk through everything a session can do: reconfigure (also to
// rates the live program never uses, also rejected), change the sliders,
// switch signals, call with any length.
TEST_P(HumCancellerDifferential, RandomSessions) {
    std::mt19937 rng(2024);
    const double rates[] = {22050, 22050, 8000, 11025, 16000, 44100, 48000, 7999.999, 48000.001};
    const double hums[] = {60, 50, 60, 50, 55, 49.999, 60.001, NAN};
    const Signal signals[] = {Signal::Hum60,        Signal::Hum50,     Signal::HumAtRate,
                              Signal::UniformNoise, Signal::FullScale, Signal::Steps,
                              Signal::Silence};
    for (int session = 0; session < 6; ++session) {
        SCOPED_TRACE("session " + std::to_string(session));
        Twins twins(GetParam());
        twins.configure(kSampleRate, 60);
        for (int step = 0; step < 40; ++step) {
            if (rng() % 5 == 0) {
                twins.configure(rates[rng() % std::size(rates)], hums[rng() % std::size(hums)]);
            }
            const int feedback = int(rng() % 101);
            const int volume = int(rng() % 101);
            std::vector<int> calls;
            for (int k = 0; k < 4; ++k) {
                const int pick = int(rng() % 4);
                calls.push_back(pick == 0 ? 0 : pick == 1 ? int(rng() % 20) : int(rng() % 4000));
            }
            if (std::all_of(calls.begin(), calls.end(), [](int n) { return n == 0; })) {
                calls.push_back(kBlockSamples);
            }
            const auto kind = signals[rng() % std::size(signals)];
            twins.process(makeSignal(kind, int(rng() % (6 * kBlockSamples)), rng()), calls,
                          feedback, volume);
            if (HasFailure()) return;
        }
    }
}

// The program runs the fused kernel wherever the processor allows it.
TEST(CancelKernelChoice, FusedWhereSupportedElsePortable) {
    const HumCanceller canceller;
    EXPECT_EQ(canceller.kernel(), HumCanceller::kernelSupported(CancelKernel::Fused)
                                      ? CancelKernel::Fused
                                      : CancelKernel::Portable);
    EXPECT_TRUE(HumCanceller::kernelSupported(CancelKernel::Portable));
}

// Ties of the fused kernel. A tap rounds line * coefficient + sum, exact, once
// to double and then to single; a single-precision fused multiply-add rounds
// it once. They differ exactly when the double lands on the midpoint of two
// singles that the exact sum misses, and ties-to-even then picks the side the
// exact sum is not on. These tests check that claim and then build streams
// whose sums hit such a tie on purpose.

bool isMidpointOfSingles(double d) {
    const auto near = static_cast<float>(d);
    if (double{near} == d) return false;
    const float other = std::nextafter(near, d > double{near} ? INFINITY : -INFINITY);
    return 2.0 * d == double{near} + double{other};
}

// One rounding of line * coefficient + sum. Not every C library's fmaf is
// that (the mingw-w64 runtime's rounds twice), so on x86-64 the claim is
// checked against the instruction the fused kernel itself uses.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
__attribute__((target("fma"))) float fusedMultiplyAdd(float a, float b, float c) {
    return __builtin_fmaf(a, b, c);
}
bool fusedMultiplyAddAvailable() { return __builtin_cpu_supports("fma"); }
#else
float fusedMultiplyAdd(float a, float b, float c) { return std::fma(a, b, c); }
bool fusedMultiplyAddAvailable() { return true; }
#endif

TEST(FusedTapRounding, DiffersExactlyWhenTheDoubleSumIsAMissedTie) {
    if (!fusedMultiplyAddAvailable()) GTEST_SKIP() << "no fused multiply-add on this processor";
    std::mt19937 rng(99);
    int differing = 0;
    for (int n = 0; n < 200000; ++n) {
        // Products that are often ties themselves (a small odd line value
        // times an odd 24-bit coefficient), partial sums far below or far
        // above them.
        const int oddLine = int(rng() % 16) * 2 - 15;
        const auto line = static_cast<float>(n % 2 ? oddLine : int(rng() % 4001) - 2000);
        const float coefficient =
            std::ldexp(float((rng() & 0x7fffff) | 0x800001), int(rng() % 40) - 60);
        const float sum = std::ldexp(float(int(rng() % 2001) - 1000), int(rng() % 120) - 80);
        const double product = double{line} * double{coefficient};  // exact
        const double d = product + double{sum};
        // The exact sum is d + error (Knuth's two-sum, exact for doubles).
        const double back = d - product;
        const double error = (product - (d - back)) + (double{sum} - back);
        const auto twice = static_cast<float>(d);
        const float fused = fusedMultiplyAdd(line, coefficient, sum);
        const bool predicted =
            isMidpointOfSingles(d) && error != 0.0 && ((double{twice} > d) != (error > 0.0));
        ASSERT_EQ(std::memcmp(&twice, &fused, sizeof(float)) != 0, predicted)
            << line << " * " << coefficient << " + " << sum;
        differing += predicted;
    }
    EXPECT_GT(differing, 100) << "the generator should reach the differing case often";
}

// At 60 Hz: window of 39 taps, centre tap 19, line length 388. After the
// prefill the first cancelled sample (A) reads cells 0..38 and the second (B)
// cells 1..39; the prefill writes cell k with input k.
class FusedKernelTies : public ::testing::Test {
protected:
    static constexpr int kCentre = 19;
    static constexpr int kLength = 388;
    static constexpr int kA = kLength - 1;  // input index of sample A
    static constexpr int kB = kLength;      // and of sample B

    void SetUp() override {
        if (!HumCanceller::kernelSupported(CancelKernel::Fused)) GTEST_SKIP() << "no FMA";
    }

    // Runs the prefill, then samples A and B through both cancellers, in one
    // call and in a call each (a call's first prediction is computed on its
    // own): the fused canceller must redo a sum, and both must agree then and
    // on the hum that follows.
    void expectSumRedone(const std::vector<Sample>& input) {
        for (const auto& calls : {std::vector<int>{kA, 2}, std::vector<int>{kA, 1, 1}}) {
            Twins twins(CancelKernel::Fused);
            twins.configure(kSampleRate, 60);
            ASSERT_EQ(twins.fast().lineLength(), kLength);
            ASSERT_EQ(twins.fast().halfWidth(), kCentre);
            twins.process(input, calls, 50, 0);
            EXPECT_GE(twins.fast().redoneSums(), 1u) << "the tie was not reached";
            twins.process(makeSignal(Signal::Hum60, 3 * kBlockSamples, 5), kRaggedCalls, 50, 0);
        }
    }
};

// Sample A: prediction 1200 (line 1200 at the centre), input 1201, so the
// scaled error m is single(1e-10) and the centre coefficient becomes
// 1 + 2^-23; lines 3, 1, -3 at taps 0..2 give coefficients single(3m), m,
// -single(3m). Sample B's prediction then sums single(3m) - 3m, a residue of
// about -7e-18, and adds 24576 * (1 + 2^-23) = 24576 + 1.5 * 2^-9, a tie of
// singles: in double the residue vanishes and the tie goes up to even, while
// the exact sum lies below it.
TEST_F(FusedKernelTies, InThePrediction) {
    std::vector<Sample> input(kB + 1, 0);
    input[0] = 3;
    input[1] = 1;
    input[2] = -3;
    input[kCentre] = 1200;
    input[kCentre + 1] = 24576;
    input[kA] = 1201;
    input[kB] = 0;
    expectSumRedone(input);
}

// Sample A: prediction 1, input 1193, so m = single(1192e-10) and the centre
// coefficient becomes 1 + 2^-23; every other coefficient A touches meets a zero
// line in B. B's prediction is the exact tie 24576 + 1.5 * 2^-9, rounded up,
// and input 24576 gives a tiny negative m_B. B's update makes the coefficients
// at taps 5 and 18 (lines 1 in B) equal m_B, so B's estimate sums 2 m_B,
// about -8e-13, before the same tie: the double again misses it.
TEST_F(FusedKernelTies, InTheEstimate) {
    std::vector<Sample> input(kB + 1, 0);
    input[6] = 1;
    input[kCentre] = 1;
    input[kCentre + 1] = 24576;
    input[kA] = 1193;
    input[kB] = 24576;
    expectSumRedone(input);
}

}  // namespace

void PrintTo(CancelKernel kernel, std::ostream* out) {
    *out << (kernel == CancelKernel::Fused ? "Fused" : "Portable");
}

namespace {

std::string kernelName(const ::testing::TestParamInfo<CancelKernel>& info) {
    return ::testing::PrintToString(info.param);
}

INSTANTIATE_TEST_SUITE_P(Kernels, HumCancellerDifferential,
                         ::testing::Values(CancelKernel::Portable, CancelKernel::Fused),
                         kernelName);

}  // namespace
}  // namespace brimvale
