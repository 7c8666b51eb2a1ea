// Start-up failing at each of its steps: the text start returns, which streams
// it closed and in what order, that nothing after the failing step was tried,
// and that the program is left closed, with no event and an empty history, so
// that stop afterwards touches nothing.

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string_view>
#include <vector>

#include "audio_rig.h"

namespace brimvale::test {
namespace {

using Op = SimulatedDevice::Operation;

struct FailingStep {
    const char* name;
    Op operation;
    int skipCalls;  // the failing call is the one after this many calls of it
    std::string_view text;
    // Whether the capture stream was open when the step failed.
    bool captureOpened;
};

void PrintTo(const FailingStep& step, std::ostream* out) { *out << step.name; }

const FailingStep kFailingSteps[] = {
    {"OpenPlayback", Op::OpenPlayback, 0, AudioDevices::kCantOpenWaveOut, false},
    {"OpenCapture", Op::OpenCapture, 0, AudioDevices::kCantOpenWaveIn, false},
    {"PreparePlaybackSlot0", Op::PreparePlaybackHeader, 0, AudioDevices::kCantPrepareWaveOut, true},
    {"PreparePlaybackSlot1", Op::PreparePlaybackHeader, 1, AudioDevices::kCantPrepareWaveOut, true},
    {"WritePlaybackSlot0", Op::WritePlayback, 0, AudioDevices::kCantWriteWaveOut, true},
    {"WritePlaybackSlot1", Op::WritePlayback, 1, AudioDevices::kCantWriteWaveOut, true},
    {"PrepareCaptureBuffer0", Op::PrepareCaptureHeader, 0, AudioDevices::kCantPrepareWaveIn, true},
    {"PrepareCaptureBuffer1", Op::PrepareCaptureHeader, 1, AudioDevices::kCantPrepareWaveIn, true},
    {"AddCaptureBuffer0", Op::AddCaptureBuffer, 0, AudioDevices::kCantReadWaveIn, true},
    // Three buffers are queued by then, on both streams.
    {"AddCaptureBuffer1", Op::AddCaptureBuffer, 1, AudioDevices::kCantReadWaveIn, true},
};

std::vector<Op> operations(const std::vector<SimulatedDevice::LoggedCall>& log) {
    std::vector<Op> result;
    for (const auto& call : log) result.push_back(call.operation);
    return result;
}

class StartFailure : public ::testing::TestWithParam<FailingStep> {};

TEST_P(StartFailure, ReturnsTheStepsTextAndClosesWhatItOpened) {
    const FailingStep& step = GetParam();
    AudioRig rig;
    rig.device.failNext(step.operation, StreamResult::DeviceError, step.skipCalls);

    EXPECT_EQ(rig.start(), step.text);

    const auto log = rig.device.log();
    const std::vector<Op> calls = operations(log);
    const auto failed = std::find_if(
        log.begin(), log.end(), [](const auto& call) { return call.result != StreamResult::Ok; });
    ASSERT_NE(failed, log.end());
    EXPECT_EQ(failed->operation, step.operation);
    // After the failing call: the closes, and nothing else.
    const std::vector<Op> after(calls.begin() + (failed - log.begin()) + 1, calls.end());
    std::vector<Op> closes;
    if (step.operation != Op::OpenPlayback) closes.push_back(Op::ClosePlayback);
    if (step.captureOpened) closes.push_back(Op::CloseCapture);
    EXPECT_EQ(after, closes);
    if (step.operation == Op::OpenPlayback) {
        EXPECT_EQ(std::count(calls.begin(), calls.end(), Op::OpenCapture), 0)
            << "capture is never opened when playback fails to";
    }
    for (const Op never : {Op::StartCapture, Op::RestartPlayback}) {
        EXPECT_EQ(std::count(calls.begin(), calls.end(), never), 0)
            << SimulatedDevice::operationName(never) << " after a failed start";
    }

    EXPECT_FALSE(rig.device.playbackOpen());
    EXPECT_FALSE(rig.device.captureOpen());
    EXPECT_FALSE(rig.devices.running());
    // The start indices were never set: nothing counts as history.
    EXPECT_EQ(rig.pump->filledCount(), 0);
    EXPECT_EQ(rig.pump->writeIndex(), 0);
    // Buffers queued before the failure were given back, none left queued.
    for (int i = 0; i < 2; ++i) {
        EXPECT_NE(rig.pump->playbackHeader(i).queueState.load(), kHeaderInQueue) << "slot " << i;
        EXPECT_NE(rig.pump->captureHeader(i).queueState.load(), kHeaderInQueue) << "buffer " << i;
    }

    rig.device.advance(3);
    EXPECT_EQ(rig.device.blockEventsPosted(), 0u);

    rig.device.clearLog();
    rig.devices.stop();
    EXPECT_TRUE(rig.device.log().empty()) << "stop after a failed start touched a stream";
}

INSTANTIATE_TEST_SUITE_P(EachStep, StartFailure, ::testing::ValuesIn(kFailingSteps),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace brimvale::test
