// What an event does and does not do: priming and start-up failures on the
// simulated device, notifications other than BlockDone, when a mode change or
// a retune takes effect, and stopping while an event runs.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string_view>
#include <thread>
#include <vector>

#include "audio_rig.h"

namespace brimvale {
namespace {

using Op = SimulatedDevice::Operation;
using Call = SimulatedDevice::LoggedCall;
using test::AudioRig;

// Checks audio events by predicting the block each must write. A test starts a rig, steps the
// simulated card with advance, and compares the ring slot an event wrote with processedIn, for
// modes that treat a block on its own, or with ReferenceCanceller, for hum modes, which carry
// state between blocks. The input is a fixed function of the sample index, so an event's input can
// be rebuilt afterwards. HookedSliders lets a test act in the middle of an event, to show that new
// modes and retunes wait for a later block and that stop waits for the running one.
Sample signalAt(std::uint64_t index) {
    // A tone with a hum-like component, so the canceller has work to do.
    return Sample(4000 * ((index / 37) % 2 == 0 ? 1 : -1) + Sample(index % 1000));
}

// The input that event n reads: block n - 2, or the never-filled buffer for n = 1.
std::vector<Sample> inputOfEvent(int n) {
    std::vector<Sample> samples(kBlockSamples, 0);
    if (n < 2) return samples;
    for (int i = 0; i < kBlockSamples; ++i) {
        // Event 4, for instance, reads block 2: samples 2 * kBlockSamples up to 3 * kBlockSamples
        // - 1.
        samples[std::size_t(i)] = signalAt(std::uint64_t(n - 2) * kBlockSamples + std::uint64_t(i));
    }
    return samples;
}

// The slot event n wrote.
std::vector<Sample> outputOfEvent(const AudioRig& rig, int n) {
    // Start leaves the write index at 2, so event 1 writes slot 2, event 2 slot 3, and so on round
    // the ring. The slot is overwritten kHistorySlots events later, so the comparison has to be
    // made before then.
    const Sample* data = rig.pump->ring().slot((n + 1) % kHistorySlots);
    return {data, data + kBlockSamples};
}

// Slider positions whose reads, on the event thread inside processBlock, run a hook.
class HookedSliders final : public SliderPositions {
public:
    int volumePosition() const noexcept override {
        // The hook runs before the position is returned, so one that blocks holds the event inside
        // processBlock. It must not throw, since this function is noexcept.
        if (onVolumeRead) onVolumeRead();
        return kDefaultVolumePosition;
    }
    int feedbackPosition() const noexcept override { return kDefaultFeedbackPosition; }
    // No lock guards it, so set and clear it only while no event is running.
    std::function<void()> onVolumeRead;
};

// A canceller that follows the same calls as the rig's, to say what a block should be.
struct ReferenceCanceller {
    // Keeps state between blocks, so it must be given each block the rig's canceller got, in the
    // same order, and be configured at the same points.
    HumCanceller canceller;
    GainTable gains{};
    ReferenceCanceller() { fillGainTable(gains); }
    void configure(int humFrequency) {
        // A failed ASSERT returns from this function but not from the calling test, which goes on
        // with the failure recorded.
        ASSERT_EQ(canceller.configure(kSampleRate, humFrequency), 0);
    }
    std::vector<Sample> process(const std::vector<Sample>& input) {
        std::vector<Sample> output(kBlockSamples);
        canceller.process(input.data(), output.data(), kBlockSamples,
                          feedbackFromPosition(kDefaultFeedbackPosition),
                          gains[kDefaultVolumePosition]);
        return output;
    }
};

// Builds a new chain for each call, so nothing carries over from an earlier block. That suits the
// straight, double and half modes; a hum mode depends on the blocks before and cannot be predicted
// this way.
std::vector<Sample> processedIn(ProcessingMode mode, const std::vector<Sample>& input) {
    AtomicSliderPositions sliders;
    LiveSettings settings(sliders);
    settings.setMode(mode);
    GainTable gains{};
    HumCanceller canceller;
    HumRetuneRequest retune;
    std::vector<Sample> output(kBlockSamples);
    processBlock(input.data(), output.data(), SignalChain{settings, gains, canceller, retune});
    return output;
}

TEST(AudioStart, PrimesSlot0Capture0Slot1Capture1ThenStartsCaptureAndPlayback) {
    AudioRig rig;
    ASSERT_EQ(rig.start(), "");
    const BufferHeader* p0 = &rig.pump->playbackHeader(0);
    const BufferHeader* p1 = &rig.pump->playbackHeader(1);
    const BufferHeader* c0 = &rig.pump->captureHeader(0);
    const BufferHeader* c1 = &rig.pump->captureHeader(1);
    constexpr StreamResult ok = StreamResult::Ok;
    // The whole log, in order. Playback is paused before anything is queued and restarted last, so
    // the primed slots do not play until capture has started. Each header is unprepared, prepared
    // and then queued, playback and capture taking turns.
    EXPECT_EQ(rig.device.log(), (std::vector<Call>{{Op::OpenPlayback, nullptr, ok},
                                                   {Op::PausePlayback, nullptr, ok},
                                                   {Op::OpenCapture, nullptr, ok},
                                                   {Op::UnpreparePlaybackHeader, p0, ok},
                                                   {Op::PreparePlaybackHeader, p0, ok},
                                                   {Op::WritePlayback, p0, ok},
                                                   {Op::UnprepareCaptureHeader, c0, ok},
                                                   {Op::PrepareCaptureHeader, c0, ok},
                                                   {Op::AddCaptureBuffer, c0, ok},
                                                   {Op::UnpreparePlaybackHeader, p1, ok},
                                                   {Op::PreparePlaybackHeader, p1, ok},
                                                   {Op::WritePlayback, p1, ok},
                                                   {Op::UnprepareCaptureHeader, c1, ok},
                                                   {Op::PrepareCaptureHeader, c1, ok},
                                                   {Op::AddCaptureBuffer, c1, ok},
                                                   {Op::StartCapture, nullptr, ok},
                                                   {Op::RestartPlayback, nullptr, ok}}));
    // Two buffers are primed on each side, so both indices stand at 2, but primed slots do not
    // count as filled history.
    EXPECT_EQ(rig.pump->writeIndex(), 2);
    EXPECT_EQ(rig.pump->captureIndex(), 2);
    EXPECT_EQ(rig.pump->filledCount(), 0);
    EXPECT_EQ(rig.device.playbackQueue(), (std::vector<const BufferHeader*>{p0, p1}));
    EXPECT_EQ(rig.device.captureQueue(), (std::vector<const BufferHeader*>{c0, c1}));

    rig.device.advance(2);
    const auto blocks = rig.device.playedBlocks();
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].header, p0);
    EXPECT_EQ(blocks[1].header, p1);
}

TEST(AudioStart, EachFailurePointClosesWhatWasOpenedAndNoEventFollows) {
    struct Case {
        Op operation;
        int skipCalls;
        std::string_view text;
        bool captureWasOpened;
    };
    // skipCalls lets that many calls succeed first: WritePlayback with 1 passes slot 0 and fails
    // on slot 1, when both streams already hold a buffer.
    const Case cases[] = {
        {Op::OpenPlayback, 0, AudioDevices::kCantOpenWaveOut, false},
        {Op::OpenCapture, 0, AudioDevices::kCantOpenWaveIn, false},
        {Op::PreparePlaybackHeader, 0, AudioDevices::kCantPrepareWaveOut, true},
        {Op::WritePlayback, 1, AudioDevices::kCantWriteWaveOut, true},
        {Op::PrepareCaptureHeader, 0, AudioDevices::kCantPrepareWaveIn, true},
        {Op::AddCaptureBuffer, 1, AudioDevices::kCantReadWaveIn,
         true},  // the second capture buffer
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(SimulatedDevice::operationName(c.operation));
        AudioRig rig;
        rig.device.failNext(c.operation, StreamResult::DeviceError, c.skipCalls);
        EXPECT_EQ(rig.start(), c.text);
        EXPECT_FALSE(rig.devices.running());
        EXPECT_FALSE(rig.device.playbackOpen());
        EXPECT_FALSE(rig.device.captureOpen());
        EXPECT_TRUE(rig.device.playbackQueue().empty());
        EXPECT_TRUE(rig.device.captureQueue().empty());

        const auto log = rig.device.log();
        std::vector<Op> closes;
        for (const Call& call : log) {
            if (call.operation == Op::ClosePlayback || call.operation == Op::CloseCapture) {
                closes.push_back(call.operation);
            }
        }
        // The failed open is itself the one logged call: no stream was opened, so there is none to
        // close.
        if (c.operation == Op::OpenPlayback) {
            EXPECT_EQ(log.size(), 1u) << "nothing after a failed playback open";
        } else if (c.captureWasOpened) {
            EXPECT_EQ(closes, (std::vector<Op>{Op::ClosePlayback, Op::CloseCapture}));
        } else {
            EXPECT_EQ(closes, std::vector<Op>{Op::ClosePlayback});
        }

        rig.device.advance(3);
        EXPECT_EQ(rig.device.blockEventsPosted(), 0u);
        EXPECT_EQ(rig.pump->filledCount(), 0);
        // Counted before stop, because stop must add no call, not even a close that fails.
        const std::size_t calls = rig.device.log().size();
        rig.devices.stop();  // touches no stream
        EXPECT_EQ(rig.device.log().size(), calls);
    }
}

TEST(BlockPumpEvents, NotificationsOtherThanBlockDoneChangeNothing) {
    AudioRig rig;
    rig.device.setCaptureSource(signalAt);
    ASSERT_EQ(rig.start(), "");
    EXPECT_EQ(rig.device.openedNotifications(), 1);
    EXPECT_EQ(rig.pump->filledCount(), 0);
    // Five real events first, so that indices, history and ring hold something a wrongly handled
    // message would disturb.
    rig.device.advance(5);

    // The state a block event moves. The number of device calls is part of it, so a buffer queued
    // again with unchanged samples would still show.
    struct Snapshot {
        int writeIndex, captureIndex, filledCount;
        std::vector<Sample> ring;
        std::vector<std::uint32_t> flags;
        std::size_t calls;
        bool operator==(const Snapshot&) const = default;
    };
    auto snapshot = [&] {
        Snapshot s{rig.pump->writeIndex(),
                   rig.pump->captureIndex(),
                   rig.pump->filledCount(),
                   {rig.pump->ring().samples.begin(), rig.pump->ring().samples.end()},
                   {},
                   rig.device.log().size()};
        for (int i = 0; i < kHistorySlots; ++i)
            s.flags.push_back(rig.pump->playbackHeader(i).flags);
        for (int i = 0; i < kCaptureBuffers; ++i)
            s.flags.push_back(rig.pump->captureHeader(i).flags);
        return s;
    };
    const Snapshot before = snapshot();
    const auto instance = reinterpret_cast<std::uintptr_t>(rig.pump);
    const auto header = reinterpret_cast<std::uintptr_t>(&rig.pump->playbackHeader(3));
    for (StreamMessage message :
         {StreamMessage::Opened, StreamMessage::Closed, static_cast<StreamMessage>(0),
          static_cast<StreamMessage>(0x3BE)}) {
        BlockPump::onPlaybackBlockDone(nullptr, message, instance, header, 0);
    }
    EXPECT_TRUE(snapshot() == before);

    rig.devices.stop();
    EXPECT_EQ(rig.device.closedNotifications(), 1);
    EXPECT_EQ(rig.pump->filledCount(), before.filledCount);
}

TEST(BlockPumpEvents, AModeChangeBetweenEventsAppliesFromTheNextBlock) {
    const ProcessingMode modes[] = {ProcessingMode::StraightThru, ProcessingMode::DoubleFrequency,
                                    ProcessingMode::HalfFrequency};
    for (ProcessingMode from : modes) {
        for (ProcessingMode to : modes) {
            if (from == to) continue;
            SCOPED_TRACE(testing::Message() << int(from) << " -> " << int(to));
            AudioRig rig;
            rig.device.setCaptureSource(signalAt);
            rig.settings.setMode(from);
            ASSERT_EQ(rig.start(), "");
            rig.device.advance(4);
            rig.settings.setMode(to);
            rig.device.advance(3);
            for (int n = 2; n <= 7; ++n) {
                // Event 5 reads block 3, recorded before the change, yet is expected in the new
                // mode: what counts is the mode when a block is processed.
                EXPECT_EQ(outputOfEvent(rig, n), processedIn(n <= 4 ? from : to, inputOfEvent(n)))
                    << "event " << n;
            }
        }
    }
}

TEST(BlockPumpEvents, AModeChangeDuringAnEventLeavesThatBlockWhole) {
    // Declared before the rig and so destroyed after it: the rig's settings refer to it, and the
    // rig's destructor still has streams to stop.
    HookedSliders sliders;
    AudioRig rig({}, &sliders);
    rig.device.setCaptureSource(signalAt);
    rig.chooseHumMode(ProcessingMode::HumNull60);
    ASSERT_EQ(rig.start(), "");
    ReferenceCanceller reference;
    reference.configure(60);
    rig.device.advance(5);
    for (int n = 1; n <= 5; ++n)
        EXPECT_EQ(outputOfEvent(rig, n), reference.process(inputOfEvent(n)));

    // Event 6: the user picks Straight thru while the block is in the canceller.
    sliders.onVolumeRead = [&] { rig.settings.setMode(ProcessingMode::StraightThru); };
    rig.device.advance(1);
    sliders.onVolumeRead = nullptr;
    // Kept in a variable, because each process call moves the reference on and a second call would
    // no longer stand for event 6.
    const auto hummed = reference.process(inputOfEvent(6));
    EXPECT_EQ(outputOfEvent(rig, 6), hummed);
    EXPECT_NE(hummed, inputOfEvent(6)) << "the canceller should change this block";
    rig.device.advance(1);
    EXPECT_EQ(outputOfEvent(rig, 7), inputOfEvent(7));
}

TEST(BlockPumpEvents, ARetuneIsAppliedBeforeTheNextHumBlockNeverDuringOne) {
    HookedSliders sliders;
    AudioRig rig({}, &sliders);
    rig.device.setCaptureSource(signalAt);
    rig.chooseHumMode(ProcessingMode::HumNull60);
    ASSERT_EQ(rig.start(), "");
    ReferenceCanceller reference;
    reference.configure(60);
    rig.device.advance(3);
    // The results are dropped; the calls bring the reference to the state the rig's canceller has
    // after three blocks.
    for (int n = 1; n <= 3; ++n) reference.process(inputOfEvent(n));

    // Between events: the panel's Hum null (50Hz) retunes, then sets the mode.
    rig.chooseHumMode(ProcessingMode::HumNull50);
    rig.device.advance(1);
    reference.configure(50);
    EXPECT_EQ(outputOfEvent(rig, 4), reference.process(inputOfEvent(4)));
    EXPECT_EQ(rig.canceller.period(), reference.canceller.period());

    // During event 5 a retune to 60 arrives: event 5 finishes at 50 Hz, event 6 starts at 60.
    sliders.onVolumeRead = [&] { rig.chooseHumMode(ProcessingMode::HumNull60); };
    rig.device.advance(1);
    sliders.onVolumeRead = nullptr;
    // No configure before this call: the request for 60 came while event 5 was running and must
    // not touch its block.
    EXPECT_EQ(outputOfEvent(rig, 5), reference.process(inputOfEvent(5)));
    rig.device.advance(1);
    reference.configure(60);
    EXPECT_EQ(outputOfEvent(rig, 6), reference.process(inputOfEvent(6)));

    // A retune asked for while a non-hum mode runs waits for the next hum block.
    rig.settings.setMode(ProcessingMode::StraightThru);
    rig.retune.request(50);
    rig.device.advance(1);
    EXPECT_EQ(outputOfEvent(rig, 7), inputOfEvent(7));
    // Sets the mode without chooseHumMode, so the tuning to 50 can come only from the request left
    // waiting since before event 7.
    rig.settings.setMode(ProcessingMode::HumNull50);
    rig.device.advance(1);
    // Event 7 was not given to the reference, since a Straight thru block does not pass through
    // the canceller.
    reference.configure(50);
    EXPECT_EQ(outputOfEvent(rig, 8), reference.process(inputOfEvent(8)));
}

TEST(BlockPumpEvents, StopWaitsForTheRunningEventAndNoEventFollows) {
    HookedSliders sliders;
    AudioRig rig({}, &sliders);
    rig.chooseHumMode(ProcessingMode::HumNull60);
    ASSERT_EQ(rig.start(), "");
    rig.device.advance(3);

    std::atomic<bool> inEvent{false};
    std::atomic<bool> letGo{false};
    sliders.onVolumeRead = [&] {
        inEvent.store(true);
        while (!letGo.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    // Runs on its own thread, because the hook holds event 4 while this thread goes on to ask for
    // the stop.
    std::thread clock([&] { rig.device.advance(1); });
    while (!inEvent.load()) std::this_thread::yield();

    std::atomic<bool> stopped{false};
    std::thread quit([&] {
        rig.devices.stop();
        stopped.store(true);
    });
    // Gives a stop that does not wait the time to return and be caught; one that does wait cannot
    // return before letGo, however long this takes.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(stopped.load()) << "stop returned while an event was running";
    // Has to come before the joins: stop waits for the event, and the event waits for letGo.
    letGo.store(true);
    quit.join();
    clock.join();
    // Both threads have been joined, so nothing can be reading the hook while it is cleared.
    sliders.onVolumeRead = nullptr;

    EXPECT_EQ(rig.pump->filledCount(), 4) << "the running event completes";
    EXPECT_FALSE(rig.device.playbackOpen());
    EXPECT_FALSE(rig.device.captureOpen());
    EXPECT_TRUE(rig.device.playbackQueue().empty());
    const std::uint64_t handled = rig.device.blockEventsHandled();
    rig.device.advance(3);
    EXPECT_EQ(rig.device.blockEventsHandled(), handled);
    EXPECT_EQ(rig.pump->filledCount(), 4);
}

}  // namespace
}  // namespace brimvale
