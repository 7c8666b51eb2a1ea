// The road of a block through the running pump, on the simulated device's clock:
// what is played when, which slot and capture buffer each event uses, the wrap
// of the history, and what a late event does to the output.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "audio_rig.h"

namespace brimvale {
namespace {

using Op = SimulatedDevice::Operation;
using test::AudioRig;

// A signal that tells every sample apart within a run and is never zero.
Sample signalAt(std::uint64_t index) { return Sample(1 + index % 30011); }

// Input block b as the capture source delivers it.
std::vector<Sample> inputBlock(std::uint64_t block) {
    std::vector<Sample> samples(kBlockSamples);
    for (int i = 0; i < kBlockSamples; ++i)
        samples[std::size_t(i)] = signalAt(block * kBlockSamples + std::uint64_t(i));
    return samples;
}

std::vector<Sample> slotContents(const AudioRig& rig, int slot) {
    const Sample* data = rig.pump->ring().slot(slot);
    return {data, data + kBlockSamples};
}

// The samples the sink heard at playedBlocks()[index].
std::vector<Sample> heardBlock(const std::vector<Sample>& played, std::size_t index) {
    const auto begin = played.begin() + std::ptrdiff_t(index * kBlockSamples);
    return {begin, begin + kBlockSamples};
}

class BlockPumpTiming : public ::testing::Test {
protected:
    explicit BlockPumpTiming(std::size_t sinkTicks = 64)
        : rig(SimulatedDevice::Options{.sinkCapacityTicks = sinkTicks, .captureClock = {}}) {
        rig.device.setCaptureSource(signalAt);
    }
    void SetUp() override { ASSERT_EQ(rig.start(), ""); }

    // The six calls of one event, in order, for slot and capture buffer.
    std::vector<SimulatedDevice::LoggedCall> eventCalls(int slot, int buffer) {
        const BufferHeader* p = &rig.pump->playbackHeader(slot);
        const BufferHeader* c = &rig.pump->captureHeader(buffer);
        return {{Op::UnpreparePlaybackHeader, p, StreamResult::Ok},
                {Op::UnprepareCaptureHeader, c, StreamResult::Ok},
                {Op::PreparePlaybackHeader, p, StreamResult::Ok},
                {Op::WritePlayback, p, StreamResult::Ok},
                {Op::PrepareCaptureHeader, c, StreamResult::Ok},
                {Op::AddCaptureBuffer, c, StreamResult::Ok}};
    }

    AudioRig rig;
};

TEST_F(BlockPumpTiming, StraightThroughPlaysTheInputDelayedBy2646SamplesAfterSilence) {
    constexpr int kTicks = 50;
    constexpr int kDelaySamples = 3 * kBlockSamples;  // 120 ms
    rig.device.advance(kTicks);

    const std::vector<Sample> played = rig.device.playedSamples();
    ASSERT_EQ(played.size(), std::size_t{kTicks} * kBlockSamples);
    for (int i = 0; i < kDelaySamples; ++i) ASSERT_EQ(played[std::size_t(i)], 0) << "sample " << i;
    for (std::size_t i = kDelaySamples; i < played.size(); ++i) {
        ASSERT_EQ(played[i], signalAt(i - kDelaySamples)) << "sample " << i;
    }
}

TEST_F(BlockPumpTiming, EachEventUsesTheSlotAndCaptureBufferOfTheTable) {
    // Event n writes slot n + 1 from capture buffer (n + 1) mod 3, which holds
    // input block n - 2 (none for n = 1: buffer 2 was never filled).
    for (int n = 1; n <= 12; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(rig.pump->writeIndex(), n + 1);
        EXPECT_EQ(rig.pump->captureIndex(), (n + 1) % 3);
        EXPECT_EQ(rig.pump->filledCount(), n - 1);

        rig.device.clearLog();
        rig.device.advance(1);
        EXPECT_EQ(rig.device.log(), eventCalls(n + 1, (n + 1) % 3));
        if (n == 1) {
            EXPECT_EQ(slotContents(rig, 2), std::vector<Sample>(kBlockSamples, 0));
        } else {
            EXPECT_EQ(slotContents(rig, n + 1), inputBlock(std::uint64_t(n - 2)));
        }
        // The finished slot n - 1 left the queue; the one after it and the new one remain.
        EXPECT_EQ(rig.device.playbackQueue(),
                  (std::vector<const BufferHeader*>{&rig.pump->playbackHeader(n),
                                                    &rig.pump->playbackHeader(n + 1)}));
        EXPECT_EQ(rig.device.captureQueue().size(), 2u);
    }
    EXPECT_EQ(rig.device.droppedCaptureTicks(), 0u);
}

class BlockPumpWrap : public BlockPumpTiming {
protected:
    BlockPumpWrap() : BlockPumpTiming(8) {}
};

TEST_F(BlockPumpWrap, TheHistoryWrapsAtEvent7498AndFilledCountStopsAt7500) {
    rig.device.advance(7497);
    ASSERT_EQ(rig.pump->writeIndex(), 7499);
    ASSERT_EQ(rig.pump->filledCount(), 7497);

    struct Step {
        int event, slotWritten, writeIndexAfter, filledAfter;
    };
    for (const Step step :
         {Step{7498, 7499, 0, 7498}, Step{7499, 0, 1, 7499}, Step{7500, 1, 2, 7500},
          Step{7501, 2, 3, 7500}, Step{7502, 3, 4, 7500}}) {
        SCOPED_TRACE(step.event);
        rig.device.clearLog();
        rig.device.advance(1);
        EXPECT_EQ(rig.device.log(), eventCalls(step.slotWritten, (step.event + 1) % 3));
        EXPECT_EQ(rig.pump->writeIndex(), step.writeIndexAfter);
        EXPECT_EQ(rig.pump->filledCount(), step.filledAfter);
        // The slot now holds input block event - 2: its previous block is gone.
        EXPECT_EQ(slotContents(rig, step.slotWritten), inputBlock(std::uint64_t(step.event - 2)));
    }
    // Newest: slot writeIndex - 1, from event 7502. Oldest of the 7500 counted:
    // slot writeIndex - 7500 = 4, written at event 3 from input block 1.
    EXPECT_EQ(slotContents(rig, 3), inputBlock(7500));
    EXPECT_EQ(slotContents(rig, 4), inputBlock(1));
}

TEST_F(BlockPumpTiming, ALateEventLeavesAGapAndCaptureLosesABlock) {
    constexpr int kBefore = 10;  // events handled on time
    rig.device.advance(kBefore);
    rig.device.holdPump();
    rig.device.advance(
        3);  // events kBefore+1 and kBefore+2 are late; the third tick has nothing to play
    rig.device.releasePump();
    rig.device.advance(10);

    const auto blocks = rig.device.playedBlocks();
    const auto played = rig.device.playedSamples();
    ASSERT_EQ(blocks.size(), std::size_t{kBefore} + 13);
    std::vector<std::size_t> silentTicks;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        if (blocks[i].header == nullptr) silentTicks.push_back(i + 1);
    }
    // Tick t is played at index t - 1. The gap is the only silence the device played.
    EXPECT_EQ(silentTicks, std::vector<std::size_t>{kBefore + 3});
    EXPECT_EQ(rig.device.droppedCaptureTicks(), 1u);

    // Before the gap: input block t - 4 at tick t (120 ms). After it, the late
    // blocks follow 160 ms behind until the lost input block lets the rhythm
    // return to 120 ms.
    auto expectTick = [&](std::size_t tick, std::uint64_t block) {
        SCOPED_TRACE(tick);
        EXPECT_EQ(heardBlock(played, tick - 1), inputBlock(block));
    };
    for (std::size_t t = 4; t <= kBefore + 2; ++t) expectTick(t, t - 4);
    for (std::size_t t = kBefore + 4; t <= kBefore + 6; ++t) expectTick(t, t - 5);
    for (std::size_t t = kBefore + 7; t <= blocks.size(); ++t) expectTick(t, t - 4);
}

TEST_F(BlockPumpTiming, AFailedQueueingLeavesABlockOutAndWithNoneLeftTheEventsStop) {
    rig.device.advance(5);
    rig.device.failNext(Op::WritePlayback, StreamResult::DeviceError);  // event 6 loses slot 7
    rig.device.advance(4);
    rig.device.failNext(Op::WritePlayback, StreamResult::DeviceError);  // event 10 loses slot 11
    rig.device.advance(5);

    const auto blocks = rig.device.playedBlocks();
    ASSERT_EQ(blocks.size(), 14u);
    for (std::size_t t = 1; t <= blocks.size(); ++t) {
        SCOPED_TRACE(t);
        const int slot = t <= 7 ? int(t) - 1 : t <= 10 ? int(t) : -1;  // -1: silence
        EXPECT_EQ(blocks[t - 1].header, slot < 0 ? nullptr : &rig.pump->playbackHeader(slot));
    }
    EXPECT_EQ(rig.device.blockEventsHandled(), 10u);
    EXPECT_EQ(rig.pump->filledCount(), 10);
}

}  // namespace
}  // namespace brimvale
