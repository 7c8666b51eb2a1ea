// The hum canceller's behaviour beyond the reference vectors: rejected
// configurations, the prefill, chunking, and the clamps at full scale.

#include "dsp/hum_canceller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

#include "dsp/block_processor.h"
#include "dsp/gain_table.h"

namespace brimvale {
namespace {

// Every comparison with NaN is false, so a range check must be written to accept what lies inside
// the bounds. A check that only looks for values outside them would let NaN through.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();
// One hum period is 22050 / 60 = 367.5 samples here and 22050 / 50 = 441 below, so each line is
// somewhat longer than a period. The prefill is one less than the line because the sample that
// fills the last cell is already cancelled.
constexpr int kPrefill60 = 387;  // 22050 Hz, 60 Hz: lineLength 388 - 1
constexpr int kPrefill50 = 464;  // 22050 Hz, 50 Hz: lineLength 465 - 1

float gainAt(int volumePosition) {
    // The table is filled once, on the first call, and shared by later ones. The position is used
    // as an index without a check, so it must lie within the table.
    static const GainTable gains = [] {
        GainTable g{};
        fillGainTable(g);
        return g;
    }();
    return gains[std::size_t(volumePosition)];
}

// 60 Hz hum with harmonics under noise, as the canceller meets it.
std::vector<Sample> humAndNoise(std::size_t count, double humFrequency, unsigned seed) {
    // The seed is fixed, so a failure repeats. The tests compare two cancellers on the same signal
    // rather than stored values, because the standard does not fix the exact output of
    // normal_distribution across libraries.
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0.0, 500.0);
    std::vector<Sample> samples(count);
    for (std::size_t i = 0; i < count; ++i) {
        // Time runs at kSampleRate while the tests configure a literal 22050.0. The hum has the
        // period the canceller expects only while the two agree.
        const double t = double(i) / kSampleRate;
        const double v = 6000.0 * std::sin(2 * std::numbers::pi * humFrequency * t) +
                         1500.0 * std::sin(2 * std::numbers::pi * 3 * humFrequency * t + 0.4) +
                         noise(random);
        // The tones add up to at most 7500, so the noise would have to pass 25000, some 50
        // standard deviations, to be clipped. The clamp is there to keep the cast in range
        // whatever is drawn.
        samples[i] = Sample(std::lround(std::clamp(v, -32768.0, 32767.0)));
    }
    return samples;
}

std::vector<Sample> processInChunks(HumCanceller& canceller, const std::vector<Sample>& input,
                                    const std::vector<int>& chunks, float feedback, float gain) {
    std::vector<Sample> output(input.size(), Sample{12345});  // every sample must be written
    std::size_t done = 0;
    // The chunk list is used round and round until the input is spent: 3000 samples with {700}
    // make four calls of 700 and one of 200. Zero lengths are passed on as empty calls, so the
    // list needs at least one length above zero or the loop would not end.
    for (std::size_t call = 0; done < input.size(); ++call) {
        const auto n = std::min(std::size_t(chunks[call % chunks.size()]), input.size() - done);
        canceller.process(input.data() + done, output.data() + done, int(n), feedback, gain);
        done += n;
    }
    return output;
}

// Everything a canceller holds, cell for cell, unused capacity included.
void expectSameState(const HumCanceller& a, const HumCanceller& b) {
    EXPECT_EQ(a.lineLength(), b.lineLength());
    EXPECT_EQ(a.tapCount(), b.tapCount());
    EXPECT_EQ(a.prefillRemaining(), b.prefillRemaining());
    EXPECT_EQ(a.rawWritePos(), b.rawWritePos());
    EXPECT_EQ(a.averagedWritePos(), b.averagedWritePos());
    // Comparing the full capacity suits only cancellers with the same history, such as copies or
    // two fresh ones configured alike. Cells beyond the line keep what an earlier configuration
    // wrote, so a reconfigured canceller can differ here and still behave the same.
    EXPECT_TRUE(std::equal(a.rawLine(), a.rawLine() + HumCanceller::kLineCapacity, b.rawLine()));
    EXPECT_TRUE(std::equal(a.averagedLine(), a.averagedLine() + HumCanceller::kLineCapacity,
                           b.averagedLine()));
    EXPECT_TRUE(std::equal(a.coefficients(), a.coefficients() + HumCanceller::kCoefficientCapacity,
                           b.coefficients()));
}

// Both fields are doubles and the tables give them by position, so swapping rate and hum would
// compile without complaint.
struct RateAndHum {
    double sampleRate;
    double humFrequency;
};

TEST(HumCancellerConfigure, RejectedArgumentsChangeNothing) {
    // Most finite pairs miss one bound by 0.001 and keep the other value valid, so each limit is
    // tested alone. NaN is tried in either place and in both.
    const std::vector<RateAndHum> rejected = {
        {7999.999, 60.0},  {48000.001, 50.0}, {22050.0, 49.999}, {22050.0, 60.001},
        {kNaN, 60.0},      {22050.0, kNaN},   {kNaN, kNaN},      {-kInfinity, 50.0},
        {kInfinity, 50.0}, {0.0, 0.0},        {22050.0, -60.0},
    };
    // A fresh canceller, and one mid-stream after an accepted configure.
    HumCanceller running;
    ASSERT_EQ(running.configure(22050.0, 50.0), 0);
    const auto input = humAndNoise(3000, 50.0, 1);
    // The output is dropped; the run is there for the state it leaves. 3000 samples go well past
    // the 464 of the prefill, so a reset by a rejected configure would show.
    processInChunks(running, input, {700}, 0.5f, 1.0f);
    const std::vector<std::pair<const char*, HumCanceller>> starts = {{"fresh", HumCanceller{}},
                                                                      {"running", running}};

    for (const auto& [name, start] : starts) {
        for (const auto& r : rejected) {
            SCOPED_TRACE(std::string(name) + " " + std::to_string(r.sampleRate) + " Hz, " +
                         std::to_string(r.humFrequency) + " Hz hum");
            // Each pair gets its own copy, so a change made by one rejected call cannot be hidden
            // or caused by another.
            HumCanceller canceller = start;
            EXPECT_EQ(canceller.configure(r.sampleRate, r.humFrequency), 1);
            expectSameState(canceller, start);
        }
    }

    // The running one carries on exactly as if nothing had been asked of it.
    HumCanceller untouched = running;
    HumCanceller asked = running;
    // The results were checked above. This run compares behaviour after all the rejected calls in
    // a row, which would also reveal a change in state that the accessors do not expose.
    for (const auto& r : rejected) asked.configure(r.sampleRate, r.humFrequency);
    EXPECT_EQ(processInChunks(asked, input, {882}, 0.5f, 1.0f),
              processInChunks(untouched, input, {882}, 0.5f, 1.0f));
}

TEST(HumCancellerConfigure, BoundsAreInclusive) {
    // The four corners are the extremes of the period, from 8000 / 60 = 133.3 samples to 48000 /
    // 50 = 960, so the capacity check below meets the longest line. The last pair shows that a hum
    // between 50 and 60 Hz is accepted too.
    const std::vector<RateAndHum> accepted = {
        {8000.0, 50.0}, {8000.0, 60.0}, {48000.0, 50.0}, {48000.0, 60.0}, {44100.0, 55.5}};
    for (const auto& r : accepted) {
        HumCanceller canceller;
        EXPECT_EQ(canceller.configure(r.sampleRate, r.humFrequency), 0)
            << r.sampleRate << " Hz, " << r.humFrequency << " Hz hum";
        EXPECT_LE(canceller.lineLength(), HumCanceller::kLineCapacity);
        EXPECT_LE(canceller.tapCount(), canceller.lineLength() - 1);
    }
}

struct PrefillCase {
    double humFrequency;
    int prefill;
    std::vector<int> chunks;
};

TEST(HumCancellerPrefill, SilenceForTheWholePrefillHoweverItIsCut) {
    // The cuts put call boundaries around the end of the prefill. {386, 1, 1} stops one sample
    // short, then finishes it, then cancels one; {1, 0, 385, 1, 0, 500} makes an empty call
    // exactly at the end, since 1 + 385 + 1 = 387; {0, 463, 2} has one call straddle it.
    const std::vector<PrefillCase> cases = {
        {60.0, kPrefill60, {40}},  // ten calls of 40 and more
        {60.0, kPrefill60, {1, 0, 385, 1, 0, 500}},
        {60.0, kPrefill60, {386, 1, 1}},
        {60.0, kPrefill60, {882}},
        {50.0, kPrefill50, {40}},
        {50.0, kPrefill50, {0, 463, 2}},
    };
    const std::vector<float> gains = {1.0f, gainAt(50), gainAt(100), 0.0f};
    for (const auto& c : cases) {
        for (const float gain : gains) {
            SCOPED_TRACE(std::to_string(c.humFrequency) + " Hz hum, first chunk " +
                         std::to_string(c.chunks[0]) + ", gain " + std::to_string(gain));
            HumCanceller canceller;
            ASSERT_EQ(canceller.configure(22050.0, c.humFrequency), 0);
            ASSERT_EQ(canceller.prefillRemaining(), c.prefill);
            // Loud, never silent and not periodic, so a zero output can only come
            // from the prefill.
            std::mt19937 random(7);
            std::uniform_int_distribution<int> level(1000, 30000);
            std::vector<Sample> input(kBlockSamples);
            for (auto& s : input) s = Sample(random() % 2 ? level(random) : -level(random));
            std::vector<Sample> output(input.size(), Sample{12345});
            std::size_t done = 0;
            // The loop is written out instead of using processInChunks because the countdown is
            // checked after each call. With calls of 40 at 60 Hz, nine calls leave 387 - 360 = 27,
            // and the tenth takes it to 0, where it stays.
            for (std::size_t call = 0; done < input.size(); ++call) {
                const auto n =
                    std::min(std::size_t(c.chunks[call % c.chunks.size()]), input.size() - done);
                canceller.process(input.data() + done, output.data() + done, int(n), 0.5f, gain);
                done += n;
                EXPECT_EQ(canceller.prefillRemaining(), std::max(0, c.prefill - int(done)));
            }
            for (int i = 0; i < c.prefill; ++i) ASSERT_EQ(output[std::size_t(i)], 0) << i;
            // A gain of zero mutes the cancelled samples as well, so only the other gains can show
            // where the prefill ends.
            if (gain != 0.0f) {
                EXPECT_NE(output[std::size_t(c.prefill)], 0) << "first cancelled sample";
            }
        }
    }
}

TEST(HumCancellerPrefill, ReconfiguringMidStreamStartsAFreshPrefill) {
    // The order matters: the 50 Hz line of 465 cells is longer than the 60 Hz one of 388, so the
    // first run leaves old samples beyond the second line's end.
    const auto before = humAndNoise(5000, 50.0, 2);
    const auto after = humAndNoise(8000, 60.0, 3);
    HumCanceller switched;
    ASSERT_EQ(switched.configure(22050.0, 50.0), 0);
    processInChunks(switched, before, {882}, 0.5f, 1.0f);
    ASSERT_EQ(switched.configure(22050.0, 60.0), 0);
    EXPECT_EQ(switched.rawWritePos(), 0);
    EXPECT_EQ(switched.prefillRemaining(), kPrefill60);

    // The cells the 50 Hz run left beyond the 60 Hz line are never read again.
    HumCanceller fresh;
    ASSERT_EQ(fresh.configure(22050.0, 60.0), 0);
    // Outputs are compared rather than whole states, since those leftover cells differ. 8000
    // samples go round the 388-cell line some twenty times, so a stale cell, position or
    // coefficient would have many chances to show.
    EXPECT_EQ(processInChunks(switched, after, {882}, 0.5f, 1.0f),
              processInChunks(fresh, after, {882}, 0.5f, 1.0f));
}

struct ChunkingCase {
    double humFrequency;
    int feedbackPosition;
    int volumePosition;
    unsigned seed;
};

TEST(HumCancellerChunking, AnyCutGivesTheOutputOfOneLongCall) {
    const std::vector<ChunkingCase> cases = {
        {60.0, 50, 0, 1}, {60.0, 0, 100, 2}, {50.0, 100, 20, 3}, {50.0, 33, 67, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.humFrequency) + " Hz hum, seed " + std::to_string(c.seed));
        const auto input = humAndNoise(3 * kSampleRate, c.humFrequency, c.seed);
        const float feedback = feedbackFromPosition(c.feedbackPosition);
        const float gain = gainAt(c.volumePosition);

        HumCanceller whole;
        ASSERT_EQ(whole.configure(22050.0, c.humFrequency), 0);
        std::vector<Sample> expected(input.size());
        // The reference is a single call that wraps round the line more than a hundred times, so
        // wrapping has to work inside a call as well as between calls.
        whole.process(input.data(), expected.data(), int(input.size()), feedback, gain);

        // Random lengths from 0 to about two lines, a third of them empty.
        std::mt19937 random(c.seed);
        std::uniform_int_distribution<int> length(0, 1000);
        std::vector<int> chunks;
        for (int k = 0; k < 500; ++k) chunks.push_back(k % 3 == 0 ? 0 : length(random));

        HumCanceller cut;
        ASSERT_EQ(cut.configure(22050.0, c.humFrequency), 0);
        const auto actual = processInChunks(cut, input, chunks, feedback, gain);
        // Exact equality is meant: no sample's arithmetic may depend on where a call begins or
        // ends. The state is compared as well, because a difference there might not have reached
        // the output yet.
        EXPECT_EQ(actual, expected);
        expectSameState(cut, whole);
    }
}

// After the prefill, with the same constant throughout.
HumCanceller runConstant(Sample value, float feedback, float gain, std::vector<Sample>& output,
                         std::size_t count) {
    HumCanceller canceller;
    // ASSERT_EQ returns without a value and so compiles only in void functions; this one returns
    // the canceller, so that callers can inspect its filter.
    EXPECT_EQ(canceller.configure(22050.0, 60.0), 0);
    const std::vector<Sample> input(kPrefill60 + count, value);
    output.assign(input.size(), 0);
    canceller.process(input.data(), output.data(), int(input.size()), feedback, gain);
    output.erase(output.begin(), output.begin() + kPrefill60);
    return canceller;
}

void expectUnitImpulse(const HumCanceller& canceller) {
    for (int k = 0; k < canceller.tapCount(); ++k) {
        // A single 1 at the centre passes a constant through unchanged, and the comparison is
        // exact, so the smallest learning step would be caught. A failed ASSERT leaves only this
        // helper, and the calling test goes on.
        ASSERT_EQ(canceller.coefficients()[k], k == canceller.halfWidth() ? 1.0f : 0.0f) << k;
    }
}

TEST(HumCancellerConstantInput, WithinTheLimitsCancelsToSilenceAndLeavesTheFilter) {
    // The values end at 32000 either way, the most a prediction can reach. Up to there the average
    // of equal samples is that same sample at any feedback, so the error is zero, no gain can make
    // it heard, and the filter has nothing to learn from.
    const std::vector<Sample> values = {-32000, -12345, -1, 0, 1, 777, 31999, 32000};
    const std::vector<int> feedbackPositions = {0, 1, 25, 33, 50, 67, 99, 100};
    const std::vector<int> volumePositions = {0, 17, 100};
    for (const Sample value : values) {
        for (const int f : feedbackPositions) {
            for (const int v : volumePositions) {
                SCOPED_TRACE("value " + std::to_string(value) + ", feedback " + std::to_string(f) +
                             ", volume " + std::to_string(v));
                std::vector<Sample> output;
                const auto canceller =
                    runConstant(value, feedbackFromPosition(f), gainAt(v), output, 1500);
                EXPECT_TRUE(
                    std::all_of(output.begin(), output.end(), [](Sample s) { return s == 0; }));
                expectUnitImpulse(canceller);
            }
        }
    }
}

struct FullScaleCase {
    Sample value;
    float gain;
    Sample expected;
};

TEST(HumCancellerConstantInput, BeyondTheLimitsThePredictionStopsAt32000) {
    // The expected value is what the clamped prediction leaves, times the gain: 32767 - 32000 =
    // 767. Two cases pin down the conversion: -768 * 1.3 = -998.4 gives -998, where rounding down
    // would give -999, and 767 * 31.622776 = 24254.67 gives 24254, where rounding to nearest would
    // give 24255.
    const std::vector<FullScaleCase> cases = {
        {32767, 1.0f, 767},   {-32768, 1.0f, -768},
        {-32768, 1.3f, -998},                               // -998.4 truncated toward zero
        {32767, 1.3f, 997},   {32767, gainAt(100), 24254},  // 767 * 31.622776, truncated
    };
    for (const auto& c : cases) {
        for (const int f : {0, 50, 100}) {
            SCOPED_TRACE("value " + std::to_string(c.value) + ", gain " + std::to_string(c.gain) +
                         ", feedback " + std::to_string(f));
            // Three seconds: long enough for the coefficients to run into their limit.
            std::vector<Sample> output;
            const auto canceller =
                runConstant(c.value, feedbackFromPosition(f), c.gain, output, 3 * kSampleRate);
            EXPECT_TRUE(std::all_of(output.begin(), output.end(),
                                    [&](Sample s) { return s == c.expected; }))
                << "first sample " << output.front();
            const auto* coefficients = canceller.coefficients();
            // The clamp keeps the error from shrinking, so the coefficients go on growing until
            // their own limit holds them. Error and input share a sign, so growth is upward for
            // negative input too, and the largest coefficient is the one to check.
            EXPECT_EQ(*std::max_element(coefficients, coefficients + canceller.tapCount()), 100.0f);
        }
    }
}

TEST(HumCancellerClamps, FullScaleNoiseAtFullGainSaturatesAtExactly32000) {
    std::mt19937 random(9);
    std::uniform_int_distribution<int> sample(-32768, 32767);
    std::vector<Sample> input(20 * kBlockSamples);
    // Half of the range is at or above zero, so each sample is one extreme or the other with equal
    // chance. Such noise cannot be predicted, and at a gain of 31.622776 an error of 1012 is
    // already enough to pass 32000.
    for (auto& s : input) s = Sample(sample(random) >= 0 ? 32767 : -32768);
    for (const int f : {0, 50, 100}) {
        SCOPED_TRACE("feedback " + std::to_string(f));
        HumCanceller canceller;
        ASSERT_EQ(canceller.configure(22050.0, 60.0), 0);
        float extreme = 0.0f;
        std::vector<Sample> output(kBlockSamples);
        int high = 0, low = 0;
        for (std::size_t b = 0; b < input.size(); b += kBlockSamples) {
            canceller.process(input.data() + b, output.data(), kBlockSamples,
                              feedbackFromPosition(f), gainAt(100));
            for (const Sample s : output) {
                // The bound is tighter than the sample type's own 32767, so a clamp to the type's
                // range would fail here. The two counts then prove that both limits are really
                // reached.
                ASSERT_LE(std::abs(int(s)), 32000);
                high += s == 32000;
                low += s == -32000;
            }
            // Coefficients are looked at after each block, with the canceller kept across blocks
            // so that they can go on growing. Only the upper bound is required here; the
            // full-scale constant test shows the limit being reached.
            for (int k = 0; k < canceller.tapCount(); ++k) {
                extreme = std::max(extreme, std::abs(canceller.coefficients()[k]));
            }
        }
        EXPECT_GT(high, 0);
        EXPECT_GT(low, 0);
        EXPECT_LE(extreme, 100.0f);
    }
}

TEST(HumCancellerFeedback, AtZeroTheAveragedLineIsTheRawLine) {
    const auto input = humAndNoise(2 * kSampleRate, 60.0, 5);
    HumCanceller canceller;
    ASSERT_EQ(canceller.configure(22050.0, 60.0), 0);
    processInChunks(canceller, input, {882}, 0.0f, gainAt(30));
    // The match is cell by cell, so both lines must also store a given sample at the same index,
    // during the prefill as well. Only lineLength cells are compared, the part in use.
    EXPECT_TRUE(std::equal(canceller.rawLine(), canceller.rawLine() + canceller.lineLength(),
                           canceller.averagedLine()));
}

}  // namespace
}  // namespace brimvale
