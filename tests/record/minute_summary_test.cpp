// The log's figures for each UTC minute, against a synthesized tone over a
// hum whose level and frequency are known, and how minutes are cut.

#include "record/minute_summary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "test_signals.h"

namespace brimvale {
namespace {

constexpr std::int64_t kMinute = 60'000'000;
// Has to agree with kBlocksPerSecond: 40 ms is 25 blocks a second and 1500 a minute.
constexpr std::int64_t kBlockMicros = 40'000;
constexpr std::int64_t kThreeOClock = 1'797'562'800'000'000LL;  // 2026-12-18T03:00:00Z
constexpr int kBlocksPerMinute = 60 * kBlocksPerSecond;

std::vector<Sample> tone(std::size_t count, double hz, double amplitude) {
    std::vector<Sample> samples(count);
    for (std::size_t n = 0; n < count; ++n) {
        samples[n] = Sample(std::lround(
            amplitude * std::sin(2.0 * std::numbers::pi * hz * double(n) / kSampleRate)));
    }
    return samples;
}

// Feeds sound block by block from utcMicros on; the minutes it closed.
std::vector<MinuteFigures> feed(MinuteSummary& summary, const std::vector<Sample>& sound,
                                std::int64_t utcMicros) {
    std::vector<MinuteFigures> closed;
    for (std::size_t at = 0; at + kBlockSamples <= sound.size(); at += kBlockSamples) {
        // The figures are copied at once because last() moves on when another minute closes. A
        // minute still open when the sound ends is not in the result; closeMinute() is needed for
        // that. Samples short of a full block at the end are left out.
        if (summary.addBlock(&sound[at], utcMicros)) closed.push_back(summary.last());
        utcMicros += kBlockMicros;
    }
    return closed;
}

TEST(MinuteSummary, ReportsEachMinutesLevelsAndMainsFrequencyOnTheFirstBlockOfTheNext) {
    // A tone at a tenth of full scale (rms -23.0 dBFS, peak -20 dBFS) over a
    // 50.03 Hz hum 20 dB below it: rms -22.96 dBFS together.
    const std::size_t twoMinutes = 2 * 60 * std::size_t(kSampleRate) + kBlockSamples;
    // The one block beyond two minutes is what closes the second minute.
    const std::vector<Sample> sound = test::mix(
        tone(twoMinutes, 1000.0, 3276.8), test::hum(twoMinutes, 50.03, {{1, 327.68}, {3, 100.0}}));
    // Measured over the first minute only, but it serves for both because the signal is steady.
    const double expectedRms = 20.0 * std::log10(test::rms(sound, 0, 60 * kSampleRate) / 32768.0);

    MinuteSummary summary;
    const std::vector<MinuteFigures> minutes = feed(summary, sound, kThreeOClock);
    ASSERT_EQ(minutes.size(), 2u);
    for (int m = 0; m < 2; ++m) {
        SCOPED_TRACE("minute " + std::to_string(m));
        const MinuteFigures& figures = minutes[std::size_t(m)];
        EXPECT_EQ(figures.minuteUtcMicros, kThreeOClock + m * kMinute);
        EXPECT_EQ(figures.blocks, kBlocksPerMinute);
        EXPECT_NEAR(figures.rmsDbfs, expectedRms, 0.05);
        EXPECT_NEAR(figures.peakDbfs, 20.0 * std::log10((3276.8 + 327.68 + 100.0) / 32768.0), 1.0);
        // The three amplitudes add up to 3704.48, or about -18.93 dBFS, which the peak reaches
        // only if all the crests meet on one sample. It may therefore fall somewhat short, hence 1
        // dB of slack above, but may not exceed the sum beyond rounding.
        EXPECT_LE(figures.peakDbfs, 20.0 * std::log10((3276.8 + 327.68 + 100.0) / 32768.0) + 0.01);
        EXPECT_NEAR(figures.mainsHz, 50.03, 0.02);
        EXPECT_EQ(figures.clippedSamples, 0);
    }
}

TEST(MinuteSummary, CountsTheSamplesAtFullScaleAndReadsSilenceAsTheMetersFloor) {
    struct Case {
        const char* what;
        std::vector<Sample> sound;
        double rmsDbfs, peakDbfs;
        long clipped;
    };
    // Noise of amplitude 1000 stays far from full scale, so only the samples planted below can
    // count as clipped.
    std::vector<Sample> clipping =
        test::noise(std::size_t(kBlocksPerMinute) * kBlockSamples, 5, 1000);
    // Both ends of the range count, four samples here and three at -32768, and the neighbours 10
    // and 11 count separately. The magnitude of -32768 does not fit in 16 bits, so the peak has to
    // be found in a wider type to read 0 dBFS.
    for (const std::size_t at : {10u, 11u, 50'000u, 900'000u}) clipping[at] = 32767;
    for (const std::size_t at : {20u, 1'000'000u, 1'200'000u}) clipping[at] = -32768;
    const Case cases[] = {
        {"silence", std::vector<Sample>(std::size_t(kBlocksPerMinute) * kBlockSamples, 0),
         kSilenceDb, kSilenceDb, 0},
        {"noise with seven samples at full scale", clipping,
         20.0 * std::log10(test::rms(clipping) / 32768.0), 20.0 * std::log10(32768.0 / 32768.0), 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MinuteSummary summary;
        // Exactly one minute of blocks closes nothing, as no block of the next minute arrives; the
        // minute is closed by hand.
        EXPECT_TRUE(feed(summary, c.sound, kThreeOClock).empty());
        ASSERT_TRUE(summary.closeMinute());
        EXPECT_NEAR(summary.last().rmsDbfs, c.rmsDbfs, 0.05);
        EXPECT_NEAR(summary.last().peakDbfs, c.peakDbfs, 0.01);
        EXPECT_EQ(summary.last().clippedSamples, c.clipped);
        EXPECT_EQ(summary.last().mainsHz, 0.0) << "no hum, no mains frequency";
        EXPECT_FALSE(summary.closeMinute()) << "a minute is reported once";
    }
}

TEST(MinuteSummary, AMinuteHoldsTheBlocksThatBeganInItAndAGapSkipsTheMinutesWithoutAny) {
    const std::vector<Sample> hum =
        test::hum(std::size_t(10 * kBlocksPerMinute) * kBlockSamples, 49.98, {{1, 3000.0}});
    MinuteSummary summary;
    // From 03:00:30.020: 750 blocks begin in the first minute, the next at 03:01:00.020.
    const std::int64_t start = kThreeOClock + 30 * 1'000'000 + 20'000;
    // 800 blocks are 32 s. Block 749 begins at 03:00:59.980 and counts for 03:00 although it ends
    // in the next minute, which leaves 50 blocks in 03:01.
    std::vector<Sample> firstPart(hum.begin(), hum.begin() + 800 * kBlockSamples);
    std::vector<MinuteFigures> minutes = feed(summary, firstPart, start);
    ASSERT_EQ(minutes.size(), 1u);
    EXPECT_EQ(minutes[0].minuteUtcMicros, kThreeOClock);
    EXPECT_EQ(minutes[0].blocks, 750);
    EXPECT_NEAR(minutes[0].mainsHz, 49.98, 0.02);

    // Lost from 03:01:02 to 03:05:10: minute 03:01 closes with its 50 blocks,
    // and the mains is measured afresh after the gap.
    std::vector<Sample> secondPart(hum.begin() + 800 * kBlockSamples, hum.end());
    // The first block after the gap closes 03:01. The minutes 03:02 to 03:04 had no blocks and are
    // not reported, so the next figures are those of 03:05.
    minutes = feed(summary, secondPart, kThreeOClock + 5 * kMinute + 10 * 1'000'000);
    // The second part lasts over nine minutes and closes more minutes than the two looked at here.
    ASSERT_GE(minutes.size(), 2u);
    EXPECT_EQ(minutes[0].minuteUtcMicros, kThreeOClock + kMinute);
    EXPECT_EQ(minutes[0].blocks, 50);
    EXPECT_EQ(minutes[0].mainsHz, 0.0) << "50 blocks are too few for a reading";
    EXPECT_EQ(minutes[1].minuteUtcMicros, kThreeOClock + 5 * kMinute);
    // From 03:05:10 to the end of that minute is 50 s, or 1250 blocks.
    EXPECT_EQ(minutes[1].blocks, 50 * kBlocksPerSecond);
    EXPECT_NEAR(minutes[1].mainsHz, 49.98, 0.02);
}

TEST(MinuteSummary, ABlockDatedBackOverAMinutesStartDoesNotReportAMinuteTwice) {
    // A clock re-anchored by a block just after 03:01:00.
    const std::vector<Sample> noise = test::noise(4 * kBlockSamples, 9, 1000);
    MinuteSummary summary;
    // Opens minute 03:00 with a single block at 03:00:59.950; the next one, at 03:01:00.020,
    // closes it.
    EXPECT_FALSE(summary.addBlock(&noise[0], kThreeOClock + kMinute - 50'000));
    EXPECT_TRUE(summary.addBlock(&noise[kBlockSamples], kThreeOClock + kMinute - 10'000 + 30'000));
    EXPECT_EQ(summary.last().minuteUtcMicros, kThreeOClock);
    // Dated 03:00:59.970, inside a minute already reported. It is counted in the open minute 03:01
    // and does not open 03:00 again.
    EXPECT_FALSE(summary.addBlock(&noise[2 * kBlockSamples], kThreeOClock + kMinute - 30'000));
    EXPECT_FALSE(summary.addBlock(&noise[3 * kBlockSamples], kThreeOClock + kMinute + 10'000));
    ASSERT_TRUE(summary.closeMinute());
    EXPECT_EQ(summary.last().minuteUtcMicros, kThreeOClock + kMinute);
    // The block that opened 03:01, the one dated back and the one after it.
    EXPECT_EQ(summary.last().blocks, 3);
}

}  // namespace
}  // namespace brimvale
