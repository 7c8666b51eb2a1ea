// Capture on a clock of its own, as with two sound cards or a sound server
// that hands input over in bursts: an hour of the running program on the
// simulated device, checked block by block. Whatever the clocks do, every
// block played (and kept) is either a whole block of input that follows on
// from the one before, or silence where input came late; a slip costs one
// block, is counted, and the delay never grows past a bound.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "audio_rig.h"

namespace brimvale {
namespace {

using test::AudioRig;

constexpr std::uint64_t kPeriod = 30011;
// Tells every sample apart within a run and is never zero.
Sample signalAt(std::uint64_t index) { return Sample(1 + index % kPeriod); }
std::uint64_t phaseOf(Sample sample) { return std::uint64_t(sample - 1); }

struct ClockCase {
    const char* what;
    SimulatedDevice::Options::CaptureClock clock;
    // Bounds over the hour.
    std::uint64_t mostSilentBlocks;
    std::uint64_t fewestSilentBlocks;
    std::uint64_t mostSkippedBlocks;
    std::uint64_t fewestSkippedBlocks;
};

// What an hour of played blocks held.
struct Hour {
    std::uint64_t silentBlocks = 0;
    std::uint64_t skippedBlocks = 0;  // input blocks that never played
    std::uint64_t brokenBlocks = 0;   // neither whole input nor silence
    double longestDelayTicks = 0.0;
};

// Checks each played block against the one before it: silence, or the input
// block that follows the last one heard (a dropped block in between counted).
class BlockChecker {
public:
    explicit BlockChecker(double captureRate) : captureRate_(captureRate) {}

    void check(const Sample* block, std::uint64_t tick, Hour& hour) {
        if (std::all_of(block, block + kBlockSamples, [](Sample s) { return s == 0; })) {
            // The first three blocks are silence by design: the program's delay.
            if (tick >= 3) ++hour.silentBlocks;
            return;
        }
        const std::uint64_t phase = phaseOf(block[0]);
        for (int i = 0; i < kBlockSamples; ++i) {
            if (block[i] != signalAt(phase + std::uint64_t(i))) {
                ++hour.brokenBlocks;
                return;
            }
        }
        if (heardAny_) {
            const std::uint64_t step = (phase + kPeriod - lastPhase_) % kPeriod;
            if (step % kBlockSamples != 0 || step == 0) {
                ++hour.brokenBlocks;
            } else {
                hour.skippedBlocks += step / kBlockSamples - 1;
                inputBlocks_ += step / kBlockSamples;
            }
        }
        heardAny_ = true;
        lastPhase_ = phase;
        // How far playback is behind the input it plays, in ticks, on the
        // playback's clock.
        const double delay = double(tick) - double(inputBlocks_) / captureRate_;
        hour.longestDelayTicks = std::max(hour.longestDelayTicks, delay);
    }

private:
    double captureRate_;
    bool heardAny_ = false;
    std::uint64_t lastPhase_ = 0;
    std::uint64_t inputBlocks_ = 0;
};

class CaptureClock : public ::testing::TestWithParam<ClockCase> {};

TEST_P(CaptureClock, AnHourPlaysWholeInputBlocksOrSilenceAndEachSlipCostsOneBlock) {
    const ClockCase& c = GetParam();
    constexpr std::uint64_t kTicksPerHour = 3600 * kSampleRate / kBlockSamples;  // 90000
    constexpr int kChunk = 1000;
    AudioRig rig(SimulatedDevice::Options{
        .logCapacity = 0, .sinkCapacityTicks = kChunk, .captureClock = c.clock});
    rig.device.setCaptureSource(signalAt);
    ASSERT_EQ(rig.start(), "");

    Hour hour;
    BlockChecker checker(1.0 + c.clock.ppm * 1e-6);
    for (std::uint64_t done = 0; done < kTicksPerHour; done += kChunk) {
        rig.device.advance(kChunk);
        const std::vector<Sample> played = rig.device.playedSamples();
        ASSERT_EQ(played.size(), std::size_t{kChunk} * kBlockSamples);
        for (std::size_t b = 0; b < kChunk; ++b) {
            checker.check(played.data() + b * kBlockSamples, done + b, hour);
        }
        rig.device.clearSink();
    }
    const LiveStreamCounters& counters = rig.device.captureCounters();
    std::printf(
        "%s: %llu silent blocks (slips), %llu input blocks dropped, longest delay %.2f "
        "blocks\n",
        c.what, static_cast<unsigned long long>(hour.silentBlocks),
        static_cast<unsigned long long>(hour.skippedBlocks), hour.longestDelayTicks);

    EXPECT_EQ(hour.brokenBlocks, 0U) << "a block played partly filled or out of order";
    // Every slip is counted, and costs no more than its block.
    EXPECT_EQ(hour.silentBlocks, counters.captureBehind.load());
    EXPECT_EQ(hour.skippedBlocks, counters.captureSurplusBlocks.load());
    EXPECT_EQ(counters.captureDroppedSamples.load(), 0U);
    EXPECT_LE(hour.silentBlocks, c.mostSilentBlocks);
    EXPECT_GE(hour.silentBlocks, c.fewestSilentBlocks);
    EXPECT_LE(hour.skippedBlocks, c.mostSkippedBlocks);
    EXPECT_GE(hour.skippedBlocks, c.fewestSkippedBlocks);
    // No growing backlog: the three blocks of the design, up to three more
    // that 93 ms bursts need, and up to two before a surplus block goes.
    EXPECT_LE(hour.longestDelayTicks, 8.0);
}

// At 1000 ppm the clocks part by a block every 40 s: 90 an hour.
INSTANTIATE_TEST_SUITE_P(
    Clocks, CaptureClock,
    ::testing::Values(
        ClockCase{
            "same rate", {.ppm = 0, .fragmentSamples = 441, .burstPeriodSamples = 0}, 0, 0, 0, 0},
        ClockCase{"capture 1000 ppm slow",
                  {.ppm = -1000, .fragmentSamples = 441, .burstPeriodSamples = 0},
                  92,
                  88,
                  0,
                  0},
        ClockCase{"capture 1000 ppm fast",
                  {.ppm = 1000, .fragmentSamples = 441, .burstPeriodSamples = 0},
                  0,
                  0,
                  92,
                  85},
        // 93 ms pauses, then four fragments of 23 ms at once.
        ClockCase{
            "bursts", {.ppm = 0, .fragmentSamples = 512, .burstPeriodSamples = 2051}, 3, 0, 0, 0},
        ClockCase{"bursts, capture 1000 ppm slow",
                  {.ppm = -1000, .fragmentSamples = 512, .burstPeriodSamples = 2051},
                  94,
                  85,
                  0,
                  0},
        ClockCase{"bursts, capture 1000 ppm fast",
                  {.ppm = 1000, .fragmentSamples = 512, .burstPeriodSamples = 2051},
                  3,
                  0,
                  92,
                  85}),
    [](const ::testing::TestParamInfo<ClockCase>& param) {
        std::string name = param.param.what;
        for (char& ch : name) {
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        }
        return name;
    });

}  // namespace
}  // namespace brimvale
