// The program's canceller against the literal one (literal_hum_canceller.h):
// long random and hummed streams, every Feedback position, several Volume
// positions, calls of every length from 0 to several blocks, reconfiguration
// in mid-stream and full-scale input that drives the coefficients to the
// clamp. Outputs and the whole state must agree bit for bit after every call.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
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
        case Signal::UniformNoise:
            return "uniform noise";
        case Signal::Hum60:
            return "60 Hz hum";
        case Signal::Hum50:
            return "50 Hz hum";
        case Signal::HumAtRate:
            return "hum at an odd rate";
        case Signal::FullScale:
            return "full scale";
        case Signal::Silence:
            return "silence";
        case Signal::Steps:
            return "steps";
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
            case Signal::UniformNoise:
                v = full(rng);
                break;
            case Signal::Hum60:
            case Signal::Hum50:
            case Signal::HumAtRate:
                v = amplitude * std::sin(2 * pi * humFrequency * t) +
                    0.3 * amplitude * std::sin(2 * pi * 3 * humFrequency * t + 0.7) + hiss(rng);
                break;
            case Signal::FullScale:
                v = (rng() & 1) ? 32767.0 : -32768.0;
                break;
            case Signal::Silence:
                v = 0.0;
                break;
            case Signal::Steps:
                v = double(int((i / 97) % 7) - 3) * 9000.0;
                break;
        }
        s[std::size_t(i)] = static_cast<Sample>(std::clamp(std::lround(v), -32768L, 32767L));
    }
    return s;
}

// Runs both cancellers side by side and checks them after every call.
class Twins {
  public:
    Twins()
        : fast_(std::make_unique<HumCanceller>()),
          literal_(std::make_unique<LiteralHumCanceller>()) {
        fillGainTable(gains_);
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
    }

    const HumCanceller& fast() const { return *fast_; }

  private:
    std::unique_ptr<HumCanceller> fast_;
    std::unique_ptr<LiteralHumCanceller> literal_;
    GainTable gains_{};
};

const std::vector<int> kOneBlock = {kBlockSamples};
const std::vector<int> kRaggedCalls = {1, 0, 881, 300, 0, 2646, 7, 388, 465, 0, 1764, 13};

TEST(HumCancellerDifferential, EveryFeedbackPositionOnHum) {
    for (const double hum : {60.0, 50.0}) {
        Twins twins;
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

TEST(HumCancellerDifferential, LongStreamsInRaggedCalls) {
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
        Twins twins;
        twins.configure(c.rate, c.hum);
        twins.process(makeSignal(c.signal, 40 * kBlockSamples, seed++), kRaggedCalls, c.feedback,
                      c.volume);
        if (HasFailure()) return;
    }
}

// A full-scale constant keeps the prediction at its clamp, so the error never
// shrinks and every coefficient climbs to +100; a full-scale square wave whose
// half period is one hum period drives the centre taps to -100 the same way.
TEST(HumCancellerDifferential, FullScaleDrivesCoefficientsToTheClamp) {
    for (const double hum : {60.0, 50.0}) {
        SCOPED_TRACE(std::to_string(hum) + " Hz");
        Twins twins;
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
TEST(HumCancellerDifferential, RandomSessions) {
    std::mt19937 rng(2024);
    const double rates[] = {22050, 22050, 8000, 11025, 16000, 44100, 48000, 7999.999, 48000.001};
    const double hums[] = {60, 50, 60, 50, 55, 49.999, 60.001, NAN};
    const Signal signals[] = {Signal::Hum60,        Signal::Hum50,     Signal::HumAtRate,
                              Signal::UniformNoise, Signal::FullScale, Signal::Steps,
                              Signal::Silence};
    for (int session = 0; session < 6; ++session) {
        SCOPED_TRACE("session " + std::to_string(session));
        Twins twins;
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

}  // namespace
}  // namespace brimvale
