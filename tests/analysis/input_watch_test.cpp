// What the window says about the input: the level meter, the clip warning,
// and a silent, stuck, stopped or lost input.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "analysis_tap.h"
#include "dsp/block_processor.h"
#include "dsp/signal_chain_parts.h"
#include "level_meter.h"
#include "spectrum_analysis.h"
#include "test_signals.h"

namespace brimvale {
namespace {

// A 1 kHz sine of the given amplitude, clamped to the sample range.
std::vector<Sample> sine(double amplitude, std::size_t count) {
    // An amplitude above 32767 is allowed and gives flat tops: 40000 is cut at 32767 and -32768,
    // which is how the tests below make a clipped sound.
    std::vector<Sample> samples(count);
    for (std::size_t n = 0; n < count; ++n) {
        const double v =
            amplitude * std::sin(2.0 * std::numbers::pi * 1000.0 * double(n) / kSampleRate + 0.25);
        samples[n] = Sample(std::clamp(std::lround(v), -32768L, 32767L));
    }
    return samples;
}

void feed(LevelMeter& meter, const std::vector<Sample>& sound) {
    // Only whole blocks reach the meter; a tail shorter than a block is dropped, and the expected
    // values have to allow for that.
    for (std::size_t at = 0; at + kBlockSamples <= sound.size(); at += kBlockSamples) {
        meter.addBlock(&sound[at]);
    }
}

TEST(LevelMeter, ReadsAKnownRmsAndPeak) {
    for (const double amplitude : {1000.0, 10000.0, 30000.0}) {
        SCOPED_TRACE(amplitude);
        const std::vector<Sample> sound = sine(amplitude, kSampleRate);
        LevelMeter meter;
        feed(meter, sound);
        // The meter's RMS covers its last kRmsBlocks blocks, so the reference is taken over the
        // same samples, counted back from the end of the last whole block rather than from the end
        // of the sound.
        const std::size_t recent = std::size_t(LevelMeter::kRmsBlocks) * kBlockSamples;
        const double rms = test::rms(sound, sound.size() / kBlockSamples * kBlockSamples - recent,
                                     sound.size() / kBlockSamples * kBlockSamples);
        EXPECT_NEAR(meter.rmsDb(), 20.0 * std::log10(rms / 32768.0), 0.01);
        // The ideal sine, amplitude / sqrt(2): 1000 gives 707.1, or about -33.3 dB. The tolerance
        // is wider than above because rounding and part cycles in the window are ignored here.
        EXPECT_NEAR(meter.rmsDb(), 20.0 * std::log10(amplitude / std::sqrt(2.0) / 32768.0), 0.05);
        EXPECT_NEAR(meter.peakDb(), 20.0 * std::log10(amplitude / 32768.0), 0.01);
    }
}

TEST(LevelMeter, HoldsThePeakForTwoSecondsThenFollowsTheLevel) {
    LevelMeter meter;
    // One loud block at about -4.3 dB, then a second at about -24.3 dB: the hold must keep the
    // first while the plain peak already shows the second.
    feed(meter, sine(20000.0, kBlockSamples));
    feed(meter, sine(2000.0, kSampleRate));
    EXPECT_NEAR(meter.peakHoldDb(), 20.0 * std::log10(20000.0 / 32768.0), 0.01);
    EXPECT_NEAR(meter.peakDb(), 20.0 * std::log10(2000.0 / 32768.0), 0.01);
    // The hold outlasts the first quiet second, so a second one is needed, plus a block, before
    // the loud block has aged out and the hold drops to the quiet level.
    feed(meter, sine(2000.0, kSampleRate + kBlockSamples));
    EXPECT_NEAR(meter.peakHoldDb(), 20.0 * std::log10(2000.0 / 32768.0), 0.01);
}

TEST(LevelMeter, ClipWarningLightsAtFullScaleAndStaysLitThreeSeconds) {
    struct Case {
        const char* what;
        std::vector<Sample> sound;
        bool lit;
    };
    // A single sample at the negative limit has to light the warning, so neither a run of clipped
    // samples nor a positive one is required.
    std::vector<Sample> oneNegative(kBlockSamples, 100);
    oneNegative[300] = -32768;
    // 32766.4 rounds to 32766 at most, one step short of the limit, which pins the threshold at
    // exactly full scale.
    const std::vector<Case> cases{
        {"a clipped sine", sine(40000.0, kBlockSamples), true},
        {"one sample at -32768", oneNegative, true},
        {"a sine peaking at full scale minus one", sine(32766.4, kBlockSamples), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LevelMeter meter;
        feed(meter, c.sound);
        EXPECT_EQ(meter.clipLit(), c.lit);
    }
    // A clipped sine peaks at 32767, this one just below it.
    EXPECT_EQ(*std::max_element(cases[2].sound.begin(), cases[2].sound.end()), 32766);

    LevelMeter meter;
    feed(meter, sine(40000.0, kBlockSamples));
    // The light survives kClipLitBlocks - 1 blocks without clipping and goes out on the next one,
    // so this pair of checks fixes the duration to the block.
    feed(meter, sine(1000.0, (LevelMeter::kClipLitBlocks - 1) * kBlockSamples));
    EXPECT_TRUE(meter.clipLit()) << "still lit just under three seconds later";
    feed(meter, sine(1000.0, kBlockSamples));
    EXPECT_FALSE(meter.clipLit());
}

// The window's analysis fed through the tap on a running chain.
class InputWatch : public ::testing::Test {
protected:
    using Clock = SpectrumAnalysis::Clock;

    InputWatch() {
        // The gain table has to be filled and the observer attached before the first block runs,
        // and the tap copies nothing until it is told to listen.
        fillGainTable(parts.gains);
        parts.chain.observer = &tap;
        tap.listen(true);
    }

    // Plays the sound through the chain a block at a time, polling as a view
    // does, each block 40 ms after the last.
    void play(const std::vector<Sample>& sound, bool flowing = true) {
        std::array<Sample, kBlockSamples> output{};
        for (std::size_t at = 0; at + kBlockSamples <= sound.size(); at += kBlockSamples) {
            processBlock(&sound[at], output.data(), parts.chain);
            // Time is simulated: the clock moves only here and where a test moves it, so timeouts
            // can be tested without waiting.
            now += std::chrono::milliseconds(40);
            // Polling after each block empties the tap as it goes; left alone, its queue would
            // fill and further blocks would be dropped.
            analysis.poll(tap, flowing, now);
        }
    }

    SignalChainParts parts;
    AnalysisTap tap;
    SpectrumAnalysis analysis;
    // The time handed to poll, counted from the clock's epoch and not read from a real clock.
    Clock::time_point now{};
};

TEST_F(InputWatch, SaysPlainlyWhatIsWrongWithTheInput) {
    struct Case {
        const char* what;
        std::vector<Sample> sound;
        InputCondition condition;
    };
    const std::size_t second = kSampleRate;
    std::vector<Case> cases{
        {"noise", test::noise(second, 1, 3000), InputCondition::Fine},
        {"digital silence", std::vector<Sample>(second, 0), InputCondition::Silent},
        {"a disconnected input's +-1", test::noise(second, 2, 1), InputCondition::Silent},
        {"stuck at +full scale", std::vector<Sample>(second, 32767),
         InputCondition::StuckAtFullScale},
        {"stuck at -full scale", std::vector<Sample>(second, -32768),
         InputCondition::StuckAtFullScale},
        {"stuck at a DC value", std::vector<Sample>(second, 1234), InputCondition::Stuck},
        {"clipped a moment ago", test::noise(second, 3, 3000), InputCondition::Clipped},
    };
    // One full-scale sample in the middle of otherwise ordinary noise: the condition must still
    // say so half a second later.
    cases.back().sound[kSampleRate / 2] = 32767;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new analysis for each case keeps the previous sound out of its history; the chain and
        // the tap are shared, and the polling leaves no old blocks behind.
        SpectrumAnalysis fresh;
        std::array<Sample, kBlockSamples> output{};
        Clock::time_point t{};
        for (std::size_t at = 0; at + kBlockSamples <= c.sound.size(); at += kBlockSamples) {
            processBlock(&c.sound[at], output.data(), parts.chain);
            t += std::chrono::milliseconds(40);
            fresh.poll(tap, true, t);
        }
        // Brings the readout up to date with the last block before it is checked.
        fresh.update(true, true);
        EXPECT_EQ(fresh.readout().condition, c.condition);
        EXPECT_EQ(fresh.readout().conditionText, std::string(conditionText(c.condition)));
        // The text is empty for a good input and for no other condition, so an empty text can be
        // taken to mean nothing is wrong.
        EXPECT_EQ(fresh.readout().conditionText.empty(), c.condition == InputCondition::Fine);
    }
}

TEST_F(InputWatch, SaysWhenTheStreamIsLostOrNoBlocksArriveAndRecovers) {
    const std::vector<Sample> sound = test::noise(kSampleRate, 4, 3000);
    // Blocks of good sound still arrive here, yet the stream is reported lost: the flowing flag
    // outranks what the blocks contain.
    play(sound, false);
    EXPECT_EQ(analysis.readout().condition, InputCondition::StreamLost);

    play(sound);
    EXPECT_EQ(analysis.readout().condition, InputCondition::Fine);

    // At one block every 40 ms, 600 ms amounts to 15 blocks that did not come.
    now += std::chrono::milliseconds(600);
    analysis.poll(tap, true, now);
    EXPECT_EQ(analysis.readout().condition, InputCondition::NoBlocks);
    // The mains reading is withdrawn too, so an old frequency is not shown for an input that has
    // stopped.
    EXPECT_FALSE(analysis.readout().mains.has_value());

    play(sound);
    EXPECT_EQ(analysis.readout().condition, InputCondition::Fine);
}

TEST(AnalysisTap, CopiesBlocksOnlyWhileListeningAndDropsWhatFindsTheQueueFull) {
    SignalChainParts parts;
    fillGainTable(parts.gains);
    AnalysisTap tap;
    parts.chain.observer = &tap;
    // Picked so that the mode check below shows the tapped block carrying the chain's own mode.
    parts.selectMode(ProcessingMode::DoubleFrequency);
    const std::vector<Sample> input = test::noise(kBlockSamples, 5, 3000);
    std::array<Sample, kBlockSamples> output{};

    processBlock(input.data(), output.data(), parts.chain);
    EXPECT_FALSE(tap.next().has_value());

    tap.listen(true);
    processBlock(input.data(), output.data(), parts.chain);
    const std::optional<TappedBlock> block = tap.next();
    ASSERT_TRUE(block.has_value());
    EXPECT_TRUE(std::equal(input.begin(), input.end(), block->input.begin()));
    EXPECT_EQ(block->output, output);
    EXPECT_EQ(block->mode, ProcessingMode::DoubleFrequency);

    // The one queued block was taken above, so the queue starts empty: kQueuedBlocks fit and the
    // last 3 are dropped. The block played before listening began does not count as dropped.
    for (std::size_t i = 0; i < AnalysisTap::kQueuedBlocks + 3; ++i) {
        processBlock(input.data(), output.data(), parts.chain);
    }
    EXPECT_EQ(tap.dropped(), 3u);
}

}  // namespace
}  // namespace brimvale
