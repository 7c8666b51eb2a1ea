// The panel's behaviour without any toolkit: the controller on the simulated
// sound card, seen through a view that records what it is told.

#include "panel_controller.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/simulated/simulated_device.h"
#include "scratch_directory.h"

namespace brimvale {
namespace {

// Status texts are kept as a whole history, so a test can catch one that is repeated or out of
// order. The other setters keep just the latest value.
class RecordingPanelView final : public PanelView {
public:
    explicit RecordingPanelView(const SimulatedDevice& device) : device_(device) {}

    void setStatusText(std::string_view text) override { statuses.emplace_back(text); }
    void setFileNameText(std::string_view text) override { fileName = text; }
    void setLengthText(std::string_view text) override { length = text; }
    void tickModeBox(ProcessingMode mode) override { ticked = mode; }
    void setSliderPositions(int feedback, int volume) override {
        feedbackSlider = feedback;
        volumeSlider = volume;
    }
    // Reads the device inside the call, since a check made after the handler returns couldn't tell
    // whether the streams stopped before or after the panel was ended.
    void endPanel() override {
        ++ended;
        streamsOpenAtEnd = device_.playbackOpen() || device_.captureOpen();
    }

    std::vector<std::string> statuses;
    std::string fileName;
    std::string length;
    // The starting values here and below are ones the tests don't expect: DoubleFrequency is not
    // the start-up mode, -1 is no slider position they look for, and streamsOpenAtEnd is true
    // until endPanel has found both streams closed. A call that never comes therefore fails its
    // check.
    ProcessingMode ticked = ProcessingMode::DoubleFrequency;
    int feedbackSlider = -1;
    int volumeSlider = -1;
    int ended = 0;
    bool streamsOpenAtEnd = true;

private:
    const SimulatedDevice& device_;
};

class PanelControllerTest : public ::testing::Test {
protected:
    // Declaration order matters: the engine and the view take the device, and the controller takes
    // both of them. Members are destroyed in reverse, so nothing is left referring to an object
    // already gone.
    SimulatedDevice device;
    std::unique_ptr<AudioEngine> engine = AudioEngine::create(device);
    RecordingPanelView view{device};
    PanelController controller{*engine, view};
};

TEST_F(PanelControllerTest, InitialisationStartsStreamingWithTheDefaults) {
    controller.OnInitDialog();
    // Comparing the whole vector also proves that the greeting is written once, with no other text
    // before or after it.
    EXPECT_EQ(view.statuses, std::vector<std::string>{"Brimvale lives!"});
    EXPECT_EQ(view.fileName, "VLF001.WAV");
    EXPECT_EQ(view.length, "10 sec");
    EXPECT_EQ(view.ticked, ProcessingMode::StraightThru);
    EXPECT_EQ(engine->mode(), ProcessingMode::StraightThru);
    EXPECT_EQ(view.feedbackSlider, 50);
    EXPECT_EQ(view.volumeSlider, 0);
    EXPECT_EQ(engine->sliders().feedbackPosition(), 50);
    EXPECT_EQ(engine->sliders().volumePosition(), 0);
    EXPECT_TRUE(device.playbackOpen());
    EXPECT_TRUE(device.captureOpen());
}

// The simulated sound card's streams, with a health the test scripts, as a
// sound server's that goes away and comes back.
struct ScriptedHealthBackend final : AudioBackend {
    explicit ScriptedHealthBackend(AudioBackend& streams) : streams_(streams) {}
    // Opening is passed straight to the simulated card, so the streams stay real and open while
    // the test reports them lost. Only the health answer is scripted.
    StreamResult openPlayback(PlaybackStream** stream, const StreamFormat& format,
                              PlaybackCallback callback,
                              std::uintptr_t instance) noexcept override {
        return streams_.openPlayback(stream, format, callback, instance);
    }
    StreamResult openCapture(CaptureStream** stream, const StreamFormat& format) noexcept override {
        return streams_.openCapture(stream, format);
    }
    StreamHealth streamHealth() const noexcept override { return now; }

    StreamHealth now = StreamHealth::Flowing;

private:
    AudioBackend& streams_;
};

// Six polls, but only three of them write. The first finds the streams flowing, as the greeting
// already says. PlaybackLost writes its text once, and the second poll in that state adds nothing.
// Flowing brings the greeting back, and CaptureLost writes its own text.
TEST(PanelControllerHealth, TheStatusLineFollowsStreamsLostAndRegainedUntilQuit) {
    SimulatedDevice device;
    ScriptedHealthBackend health(device);
    auto engine = AudioEngine::create(health);
    RecordingPanelView view{device};
    PanelController controller{*engine, view};
    controller.OnInitDialog();
    controller.OnStreamHealthTimer();
    health.now = StreamHealth::PlaybackLost;
    controller.OnStreamHealthTimer();
    controller.OnStreamHealthTimer();
    health.now = StreamHealth::Flowing;
    controller.OnStreamHealthTimer();
    health.now = StreamHealth::CaptureLost;
    controller.OnStreamHealthTimer();
    // After Quit a change of health must be ignored. Without that rule the last poll would add a
    // third greeting to the list.
    controller.OnOK();
    health.now = StreamHealth::Flowing;
    controller.OnStreamHealthTimer();
    EXPECT_EQ(view.statuses,
              (std::vector<std::string>{"Brimvale lives!", "Can't open wave out device!",
                                        "Brimvale lives!", "Can't open wave in device!"}));
}

TEST_F(PanelControllerTest, AFailedStartShowsItsTextAndLeavesTheBoxesEmpty) {
    // Only the capture side is made to fail, yet playback must not be open at the end either: a
    // failed start leaves no half-open pair of streams.
    device.failNext(SimulatedDevice::Operation::OpenCapture, StreamResult::NoDevice);
    controller.OnInitDialog();
    EXPECT_EQ(view.statuses, std::vector<std::string>{"Can't open wave in device!"});
    EXPECT_EQ(view.fileName, "");
    EXPECT_EQ(view.length, "");
    EXPECT_FALSE(device.playbackOpen());
}

TEST_F(PanelControllerTest, EachModeHandlerTicksItsBoxAndStoresItsMode) {
    controller.OnInitDialog();
    struct Case {
        void (PanelController::*handler)();
        ProcessingMode mode;
        int retuneTo;  // what the canceller is asked to restart for, 0 for nothing
    };
    // The order of rows counts, since the controller and engine carry over from one to the next.
    // Choosing HumNull60 a second time must ask for 60 again although the mode is unchanged, while
    // the rows without a hum ask for nothing.
    const Case cases[] = {
        {&PanelController::OnHumNull60, ProcessingMode::HumNull60, 60},
        {&PanelController::OnHumNull60, ProcessingMode::HumNull60, 60},  // again: learns afresh
        {&PanelController::OnHumNull50, ProcessingMode::HumNull50, 50},
        {&PanelController::OnDoubleFrequency, ProcessingMode::DoubleFrequency, 0},
        {&PanelController::OnHalfFrequency, ProcessingMode::HalfFrequency, 0},
        {&PanelController::OnStraightThru, ProcessingMode::StraightThru, 0},
        {&PanelController::OnStraightThru, ProcessingMode::StraightThru, 0},
    };
    for (const Case& c : cases) {
        // Adds the mode's number to a failure message, as the checks below are the same lines for
        // every row.
        SCOPED_TRACE(static_cast<int>(c.mode));
        (controller.*c.handler)();
        EXPECT_EQ(view.ticked, c.mode);
        EXPECT_EQ(engine->mode(), c.mode);
        // No block ran since, so the request is still waiting for the pump.
        EXPECT_EQ(engine->pendingRetune(), c.retuneTo);
        // One block takes it, so the next case starts with none waiting.
        device.advance(1);
        EXPECT_EQ(engine->pendingRetune(), 0);
    }
}

TEST_F(PanelControllerTest, TheSimulatedCardNeverLosesItsStreams) {
    controller.OnInitDialog();
    // Several polls, not one, so that a text written again on each poll would show up as extra
    // entries.
    for (int poll = 0; poll < 3; ++poll) controller.OnStreamHealthTimer();
    EXPECT_EQ(view.statuses, std::vector<std::string>{"Brimvale lives!"});
}

TEST_F(PanelControllerTest, SliderMovesReachTheBlockEvents) {
    controller.OnInitDialog();
    controller.OnFeedbackMoved(100);
    controller.OnVolumeMoved(37);
    // Read back from the engine's sliders, not from the view, so the test shows that the moves got
    // past the controller.
    EXPECT_EQ(engine->sliders().feedbackPosition(), 100);
    EXPECT_EQ(engine->sliders().volumePosition(), 37);
}

TEST_F(PanelControllerTest, SaveAndTheSpinnersGoToTheExport) {
    // Save writes to the working directory, so the scratch one has to be in place before OnSave.
    // Its entries then hold nothing but this test's files.
    test::ScratchWorkingDirectory scratch;
    controller.OnInitDialog();
    // Save needs some recorded blocks; with none it would write no file and no "Done".
    device.advance(30);
    // A positive delta steps down: 10 sec becomes 9, and further on file number 2 goes back to 1.
    // The handlers return 0 in both cases.
    EXPECT_EQ(controller.OnLengthDelta(+1), 0) << "the down arrow; the spinner completes it";
    EXPECT_EQ(view.length, "9 sec");
    controller.OnSave();
    EXPECT_EQ(view.statuses.back(), "Done");
    EXPECT_EQ(view.fileName, "VLF002.WAV");
    // The box already shows VLF002.WAV, the name for the next save, while the file on disk has the
    // name shown before it.
    EXPECT_EQ(scratch.entries(), std::vector<std::string>{"VLF001.WAV"});
    EXPECT_EQ(controller.OnFileNumberDelta(+1), 0);
    EXPECT_EQ(view.fileName, "VLF001.WAV");
}

TEST_F(PanelControllerTest, QuitStopsTheStreamsBeforeThePanelEnds) {
    // Each handler gets its own device, engine, view and controller. With shared ones, the second
    // handler would find the streams already stopped by the first and prove nothing.
    for (auto quit : {&PanelController::OnOK, &PanelController::OnCancel}) {
        SimulatedDevice otherDevice;
        auto otherEngine = AudioEngine::create(otherDevice);
        RecordingPanelView otherView{otherDevice};
        PanelController otherController{*otherEngine, otherView};
        otherController.OnInitDialog();
        otherDevice.advance(3);
        (otherController.*quit)();
        EXPECT_EQ(otherView.ended, 1);
        EXPECT_FALSE(otherView.streamsOpenAtEnd);
    }
}

}  // namespace
}  // namespace brimvale
