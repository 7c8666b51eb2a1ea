// The Record window's behaviour without any toolkit: its choices and what
// they record, Start and Stop on the simulated sound card into a scratch
// folder, the texts of a fault, a pause and a gap, and the arithmetic of
// what the free space holds.

#include "record_controller.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "audio/simulated/simulated_device.h"
#include "audio_engine.h"
#include "dsp/block.h"
#include "program_recorder.h"
#include "record_layout.h"
#include "scratch_directory.h"

namespace brimvale {
namespace {

// 2026-12-18T03:00:10Z.
constexpr std::int64_t kStartMicros = 1'797'562'810'000'000LL;

// Time that stands still until a test moves it, so file names and time texts come out the same on
// each run.
class TestClock final : public UtcClock {
public:
    std::int64_t nowMicros() const noexcept override { return now.load(); }
    // Atomic because the test thread moves the time while the recorder's writer thread may be
    // reading it.
    std::atomic<std::int64_t> now{kStartMicros};
};

class RecordControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A repeating ramp from 1 to 3001 that never yields 0, so captured sound cannot be
        // mistaken for silence.
        device.setCaptureSource([](std::uint64_t index) { return Sample(1 + index % 3001); });
        // The recorder attaches to the engine in its constructor, so this is checked before the
        // engine starts and blocks begin to flow.
        ASSERT_TRUE(recorder.attached());
        ASSERT_EQ(engine->start(), "");
    }
    void TearDown() override {
        // The recorder stops while the engine still runs, then the engine stops. This also follows
        // tests that never started a recording or have already stopped it, so stop() has to accept
        // both.
        recorder.stop("the test ended");
        engine->stop();
    }

    // Seconds of sound through the card, the clock keeping pace: a block's
    // event runs as its last sample comes.
    void play(int seconds) {
        for (int i = 0; i < seconds * kBlocksPerSecond; ++i) {
            clock.now += kBlockMicros;
            device.advance(1);
        }
    }

    // Waits for the writer thread to have taken what was played: at most 30 s,
    // for a minute of sound encoded and drawn under a sanitizer.
    template <typename Until>
    bool waitFor(Until until) {
        // Each round asks for a fresh status and then sleeps in real time. TestClock does not move
        // meanwhile, so waiting adds no recorded time, and the condition can come true only
        // through the writer's own progress. A timeout returns false for the caller to assert on.
        for (int i = 0; i < 3000; ++i) {
            if (until(recorder.status())) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    // Refreshes first, as the window's timer would, and then reads the line. Tests that read
    // controller.texts() directly check instead what the last call left there without a refresh.
    // It returns a reference, so copy the string if it must outlast the next refresh.
    const std::string& text(RecordController& controller, RecordController::TextLine line) {
        controller.OnRefreshTimer();
        return controller.texts()[line].text;
    }

    // The order of these members matters: the engine is built on the device, and the recorder on
    // the engine and the clock. Destruction runs in reverse, so the recorder goes first and the
    // scratch folder last.
    test::ScratchDirectory scratch;
    TestClock clock;
    SimulatedDevice device;
    std::unique_ptr<AudioEngine> engine = AudioEngine::create(device);
    ProgramRecorder recorder{*engine, &clock};
};

TEST_F(RecordControllerTest, OffersTheChoicesWithTheirDefaultsAndRecordsWhatTheySay) {
    RecordController controller(recorder, scratch.path());
    const auto& choices = controller.choices();
    ASSERT_EQ(choices.size(), std::size_t{RecordController::kChoiceCount});
    EXPECT_EQ(choices[RecordController::kMinutesChoice].items.size(), 7u);
    EXPECT_EQ(choices[RecordController::kMinutesChoice].items[5], "60 minutes");
    EXPECT_EQ(choices[RecordController::kFormatChoice].items[0], "FLAC (lossless)");
    const RecordingSettings defaults = controller.settings();
    EXPECT_EQ(defaults.folder, scratch.path());
    EXPECT_EQ(defaults.fileMinutes, 60);
    EXPECT_EQ(defaults.format, RecordingFormat::Flac);
    EXPECT_EQ(defaults.channels, RecordedChannels::Cleaned);
    EXPECT_FALSE(defaults.events.on);

    // The rows build on one another, since one controller takes them all: each lists the complete
    // settings expected after its own choice and those above it. Inserting or moving a row changes
    // what the later ones must expect.
    const struct {
        RecordController::Choice choice;
        int item;
        int minutes;
        RecordingFormat format;
        RecordedChannels channels;
        bool events;
    } cases[] = {
        {RecordController::kMinutesChoice, 0, 1, RecordingFormat::Flac, RecordedChannels::Cleaned,
         false},
        {RecordController::kMinutesChoice, 6, 1440, RecordingFormat::Flac,
         RecordedChannels::Cleaned, false},
        {RecordController::kFormatChoice, 1, 1440, RecordingFormat::Wav, RecordedChannels::Cleaned,
         false},
        {RecordController::kChannelsChoice, 1, 1440, RecordingFormat::Wav,
         RecordedChannels::InputAndCleaned, false},
        {RecordController::kEventsChoice, 1, 1440, RecordingFormat::Wav,
         RecordedChannels::InputAndCleaned, true},
        // Out of range: nothing changes.
        {RecordController::kMinutesChoice, 7, 1440, RecordingFormat::Wav,
         RecordedChannels::InputAndCleaned, true},
        {RecordController::kFormatChoice, -1, 1440, RecordingFormat::Wav,
         RecordedChannels::InputAndCleaned, true},
    };
    // The minutes list has 7 items, so item 6, a day of 1440 minutes, is the last valid one and
    // item 7 the first beyond it; -1 tests the lower end.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.choice) + " item " + std::to_string(c.item));
        controller.OnChoice(c.choice, c.item);
        const RecordingSettings settings = controller.settings();
        EXPECT_EQ(settings.fileMinutes, c.minutes);
        EXPECT_EQ(settings.format, c.format);
        EXPECT_EQ(settings.channels, c.channels);
        EXPECT_EQ(settings.events.on, c.events);
    }

    // A build without FLAC offers WAV alone, and records it.
    RecordController wavOnly(recorder, scratch.path(), false);
    ASSERT_EQ(wavOnly.choices()[RecordController::kFormatChoice].items.size(), 1u);
    // Item 0 means FLAC in the full list but WAV here, so an item's position alone does not tell
    // the format.
    EXPECT_EQ(wavOnly.settings().format, RecordingFormat::Wav);
}

TEST_F(RecordControllerTest, StartRecordsAFileAndStopClosesIt) {
    // The test never creates this folder; starting the recording has to.
    const std::filesystem::path folder = scratch.path() / "night";
    RecordController controller(recorder, folder);
    EXPECT_TRUE(controller.canStart());
    EXPECT_FALSE(controller.canStop());
    EXPECT_EQ(text(controller, RecordController::kStateText), "Not recording");
    controller.OnChoice(RecordController::kMinutesChoice, 0);
    controller.OnChoice(RecordController::kEventsChoice, 1);
    controller.OnStart();
    // Read without a refresh, so OnStart() itself must have brought the text up to date. It is
    // checked before recording() so that a failed start prints its reason.
    EXPECT_EQ(controller.texts()[RecordController::kMessageText].text, "");
    ASSERT_TRUE(controller.recording());
    EXPECT_FALSE(controller.canChange());

    play(12);
    ASSERT_TRUE(waitFor([](const RecorderStatus& s) { return s.fileSamples >= 12 * kSampleRate; }));
    EXPECT_EQ(text(controller, RecordController::kStateText),
              "Recording, files of 1 minute on whole UTC times");
    EXPECT_EQ(text(controller, RecordController::kFileText),
              "2026-12-18T030010Z.flac, 12 s so far");
    EXPECT_NE(text(controller, RecordController::kSpaceText).find(" at this rate"),
              std::string::npos)
        << "a FLAC file of 12 s gives its own rate";
    EXPECT_EQ(text(controller, RecordController::kGapsText), "none");

    // While recording the choices stay as they record.
    controller.OnChoice(RecordController::kMinutesChoice, 5);
    controller.OnFolder("elsewhere");
    EXPECT_EQ(controller.settings().fileMinutes, 1);
    EXPECT_EQ(controller.folder(), folder.string());

    // A window opened again shows the run under way.
    RecordController reopened(recorder, scratch.path());
    // This controller was given another folder and would default to 60 minutes without events, so
    // the values seen here can come only from the recording under way.
    EXPECT_EQ(reopened.folder(), folder.string());
    EXPECT_EQ(reopened.settings().fileMinutes, 1);
    EXPECT_TRUE(reopened.settings().events.on);

    // Past the minute: the first file is finished, the next one open.
    play(50);
    // 12 s and 50 s after 03:00:10 make 03:01:12. Files change on the whole UTC minute, not a
    // minute after Start, so the first one closes at 03:01:00 with 50 s in it and the second takes
    // its name from that time.
    ASSERT_TRUE(waitFor([](const RecorderStatus& s) { return s.filesClosed == 1; }));
    EXPECT_EQ(text(controller, RecordController::kFileText).substr(0, 24),
              "2026-12-18T030100Z.flac,");
    EXPECT_NE(text(controller, RecordController::kFileText).find("; 1 file finished"),
              std::string::npos);

    // Nothing waits or refreshes after this call, so OnStop() must have ended the recording and
    // updated the texts by the time it returns.
    controller.OnStop();
    EXPECT_FALSE(controller.recording());
    EXPECT_TRUE(controller.canStart());
    EXPECT_EQ(controller.texts()[RecordController::kStateText].text, "Not recording");
    EXPECT_TRUE(std::filesystem::exists(folder / "2026-12-18T030010Z.flac"));
    EXPECT_TRUE(std::filesystem::exists(folder / "2026-12-18T030100Z.flac"));
    EXPECT_TRUE(std::filesystem::exists(folder / "brimvale-2026-12-18.csv"))
        << "the day log goes beside the recordings";
}

TEST_F(RecordControllerTest, SaysWhyItCannotStart) {
    const std::filesystem::path notAFolder = scratch.path() / "file";
    // Leaves an empty regular file where the folder should go, so no folder can be made at that
    // path or below it.
    std::FILE* file = std::fopen(notAFolder.string().c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    const struct {
        std::string folder;
        std::string startsWith;
    } cases[] = {
        {"", "Cannot record: choose a folder for the recordings first."},
        {notAFolder.string(), "Cannot record: cannot make the folder " + notAFolder.string()},
        {(notAFolder / "below").string(), "Cannot record: cannot make the folder "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        // Each case gets a new controller on the same recorder. A failed start must leave the
        // recorder idle, or the next controller would take over the settings of a running
        // recording.
        RecordController controller(recorder, c.folder);
        controller.OnStart();
        EXPECT_FALSE(controller.recording());
        const RecordText& message = controller.texts()[RecordController::kMessageText];
        // Only the beginning is compared; whatever the message adds after it is left open.
        EXPECT_EQ(message.text.substr(0, c.startsWith.size()), c.startsWith);
        EXPECT_EQ(message.tone, TextTone::Alarm);
    }
}

TEST_F(RecordControllerTest, ShowsAGapAndAPauseAsTheyHappen) {
    const std::filesystem::path folder = scratch.path() / "night";
    RecordController controller(recorder, folder);
    controller.OnChoice(RecordController::kFormatChoice, 1);
    controller.OnStart();
    play(2);
    ASSERT_TRUE(waitFor([](const RecorderStatus& s) { return s.fileSamples >= 2 * kSampleRate; }));

    // The stream gives nothing for 3 s: silence in its place, and said so.
    clock.now += 3 * kMicrosPerSecond;
    // The clock went from 03:00:12 to 03:00:15 without a device.advance(), so no block arrived for
    // that time. The writer has to notice this from the clock, with no audio event to prompt it.
    ASSERT_TRUE(waitFor([](const RecorderStatus& s) { return s.silentBlocks > 0; }));
    const std::string gaps = text(controller, RecordController::kGapsText);
    // The text is cut before the last digit of the seconds, so any time from 03:00:10 to 03:00:19
    // matches; the sound stopped at about 03:00:12.
    EXPECT_NE(gaps.find(" of silence where no sound came; no sound since 03:00:1"),
              std::string::npos)
        << gaps;
    EXPECT_EQ(controller.texts()[RecordController::kGapsText].tone, TextTone::Warning);
    play(1);
    // 2 s of sound, about 3 s of silence and 1 s of new sound come to some 6 s. Passing 5 s shows
    // that the silence was written into the same file and that sound followed it.
    ASSERT_TRUE(waitFor([](const RecorderStatus& s) { return s.fileSamples > 5 * kSampleRate; }));
    EXPECT_EQ(text(controller, RecordController::kGapsText).find("no sound since"),
              std::string::npos);

    // The folder goes: recording pauses, and says why.
    std::filesystem::remove_all(folder);
    play(2);
    ASSERT_TRUE(waitFor([](const RecorderStatus& s) { return s.paused; }));
    EXPECT_EQ(text(controller, RecordController::kStateText).substr(0, 7), "Paused:");
    EXPECT_EQ(controller.texts()[RecordController::kStateText].tone, TextTone::Alarm);
    const std::string why = "Recording paused: the folder " + folder.string() + " is missing";
    // rfind() with position 0 can match only at the very start, so a result of 0 means that the
    // message begins with this text.
    EXPECT_EQ(text(controller, RecordController::kMessageText).rfind(why, 0), 0u)
        << controller.texts()[RecordController::kMessageText].text;
    EXPECT_TRUE(controller.canStop()) << "a paused recording is still under way";

    // It comes back: recording resumes by itself in a new file.
    std::filesystem::create_directories(folder);
    play(6);
    // OnStart() is not called again, so the recorder must find the folder by itself. Samples in
    // the file are required as well, because a cleared pause alone would not show that recording
    // goes on.
    ASSERT_TRUE(waitFor([](const RecorderStatus& s) { return !s.paused && s.fileSamples > 0; }));
    EXPECT_EQ(text(controller, RecordController::kMessageText), "");
    EXPECT_EQ(text(controller, RecordController::kStateText).substr(0, 9), "Recording");
}

TEST(RecordFigures, SayWhatTheFreeSpaceHoldsAndHowLongAFileIs) {
    // WAV, one channel: 44100 bytes a second, 158.76 MB an hour.
    EXPECT_DOUBLE_EQ(uncompressedBytesPerSecond(RecordedChannels::Cleaned), 44100.0);
    EXPECT_DOUBLE_EQ(uncompressedBytesPerSecond(RecordedChannels::InputAndCleaned), 88200.0);
    // Hours are bytes / (rate x 3600): 100'000'000'000 / (88200 x 3600) = 314.94. A rate of 0 must
    // give 0 hours rather than a division by zero.
    const struct {
        std::uint64_t freeBytes;
        double bytesPerSecond;
        double hours;
    } holds[] = {
        {158'760'000, 44100.0, 1.0},
        {100'000'000'000, 88200.0, 314.94},
        {1'000'000, 44100.0, 0.0063},
        {1'000'000, 0.0, 0.0},
    };
    for (const auto& h : holds) {
        EXPECT_NEAR(hoursHeld(h.freeBytes, h.bytesPerSecond), h.hours, 0.005) << h.freeBytes;
    }

    // Units are decimal, and larger ones show more digits: none after the point for kB and MB, one
    // for GB and two for TB, where the zero in 2.50 is kept.
    const struct {
        std::uint64_t bytes;
        const char* text;
    } sizes[] = {{12'345, "12 kB"},
                 {850'400'000, "850 MB"},
                 {120'540'000'000, "120.5 GB"},
                 {2'500'000'000'000, "2.50 TB"}};
    for (const auto& s : sizes) EXPECT_EQ(sizeText(s.bytes), s.text);

    const struct {
        std::int64_t seconds;
        const char* text;
    } lengths[] = {{0, "0 s"},
                   {7, "7 s"},
                   {754, "12 min 34 s"},
                   {3723, "1 h 02 min 03 s"},
                   {86399, "23 h 59 min 59 s"}};
    // lengthText() takes samples, not seconds, hence the factor. 3723 s is 3600 + 2 x 60 + 3, and
    // the minutes and seconds after an hour are padded to two digits.
    for (const auto& l : lengths) EXPECT_EQ(lengthText(l.seconds * kSampleRate), l.text);

    // A folder still to be made: the space of the disk it will be on.
    test::ScratchDirectory scratch;
    std::uint64_t free = 0;
    // Neither "a" nor "b" exists, so the lookup has to climb two levels to a folder that does.
    EXPECT_TRUE(freeSpaceOf(scratch.path() / "a" / "b", free));
    EXPECT_GT(free, 0u);
}

// Checks the form's arithmetic alone, without a window. The positions are computed from the number
// of choices and text lines, so adding one to the controller shifts the rows below it, and this
// test follows because it uses the same counts.
TEST(RecordForm, RowsFollowOneAnotherWithoutOverlap) {
    constexpr int kChoices = RecordController::kChoiceCount;
    constexpr int kLines = RecordController::kTextCount;
    const RecordForm& form = kRecordForm;
    EXPECT_GE(form.choiceTop(0), form.folderTop + kRecordControlHeight);
    for (int i = 1; i < kChoices; ++i) {
        EXPECT_GE(form.choiceTop(i), form.choiceTop(i - 1) + kRecordControlHeight);
    }
    EXPECT_GE(form.buttonsTop(kChoices), form.choiceTop(kChoices - 1) + kRecordControlHeight);
    EXPECT_GE(form.textTop(kChoices, 0), form.buttonsTop(kChoices) + kRecordControlHeight);
    // A field's last column is left + width - 1, so Browse may touch the field but not cover it.
    EXPECT_GT(form.browseLeft, form.fieldLeft + kRecordFieldWidth - 1);
    EXPECT_EQ(form.height(kChoices, kLines),
              form.textTop(kChoices, kLines - 1) + 2 * kRecordTextHeight + kRecordMargin)
        << "the message, last, has two lines' room";
}

}  // namespace
}  // namespace brimvale
