// The recorder on the running engine: the block event hands over, the writer
// thread writes, and the files put end to end are, sample for sample, what
// the simulated sound card played, while the disk stalls and 16 s of sound
// wait in the hand-off. Run under ThreadSanitizer as well.

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "app/audio_engine.h"
#include "audio/simulated/simulated_device.h"
#include "record/recorder.h"
#include "record/sound_file_writer.h"
#include "record_test_support.h"
#include "scratch_directory.h"

namespace brimvale {
namespace {

using test::kTestDayMicros;

// Told on the writer thread, read after it has stopped.
class Events final : public RecorderEvents {
public:
    void recorderEvent(std::int64_t, std::string_view event, std::string_view) override {
        std::lock_guard lock(mutex_);
        names_.emplace_back(event);
    }
    int count(std::string_view event) const {
        std::lock_guard lock(mutex_);
        return int(std::count(names_.begin(), names_.end(), event));
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> names_;
};

// A disk that stalls now and then for 2.2 s: the hand-off holds 20 s of sound.
class StallingWriter final : public SoundFileWriter {
public:
    explicit StallingWriter(std::unique_ptr<SoundFileWriter> inner) : inner_(std::move(inner)) {}
    bool open(const std::filesystem::path& path, RecordingFormat format, int channels,
              std::int64_t start) override {
        return inner_->open(path, format, channels, start);
    }
    bool write(const Sample* frames, std::int64_t count) override {
        if (++writes_ % 1000 == 300) std::this_thread::sleep_for(std::chrono::milliseconds(2200));
        return inner_->write(frames, count);
    }
    void secure() override { inner_->secure(); }
    std::int64_t close() override { return inner_->close(); }
    const std::string& error() const override { return inner_->error(); }

private:
    std::unique_ptr<SoundFileWriter> inner_;
    int writes_ = 0;
};

TEST(RecorderOnTheEngine, FilesEndToEndAreWhatWasPlayed) {
    test::ScratchDirectory folder;
    test::SetClock clock;
    clock.now = kTestDayMicros + 35 * kMicrosPerSecond;
    Events events;
    SimulatedDevice device;
    device.setCaptureSource([](std::uint64_t index) { return Sample(1 + index % 30011); });
    auto engine = AudioEngine::create(device);
    Recorder recorder(clock, events);
    ASSERT_TRUE(engine->addBlockObserver(recorder.tap()));
    RecordingSettings settings;
    settings.folder = folder.path() / "night";
    settings.fileMinutes = 1;
    settings.channels = RecordedChannels::InputAndCleaned;
    ASSERT_EQ(recorder.start(settings, std::make_unique<StallingWriter>(makeSndfileWriter())), "");
    ASSERT_EQ(engine->start(), "");
    const int ticks = 75 * kBlocksPerSecond;
    for (int t = 0; t < ticks; ++t) {
        device.advance(1);
        clock.now += kBlockMicros;
        // As fast as the writer goes, but never more than 400 blocks (16 s of
        // sound) ahead of it: each stall of the disk lets that many pile up,
        // of the 512 the hand-off holds, however slow the machine.
        while (t + 1 - recorder.status().samples / kBlockSamples > 400) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    recorder.stop("the test ends");
    engine->stop();
    EXPECT_EQ(recorder.tap().blocksLost(), 0U);

    std::vector<Sample> cleaned;
    std::vector<Sample> input;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(settings.folder)) {
        if (entry.path().extension() == ".flac") files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    ASSERT_EQ(files.size(), 2U);  // from 00:00:35 and 00:01:00
    for (auto png : files)
        EXPECT_TRUE(std::filesystem::exists(png.replace_extension(".png"))) << png;
    EXPECT_EQ(files[1].filename(), "2026-12-18T000100Z.flac");
    for (const auto& file : files) {
        const test::FileSound sound = test::readSound(file);
        ASSERT_EQ(sound.channels, 2);
        for (std::size_t i = 0; i < sound.samples.size(); i += 2) {
            input.push_back(sound.samples[i]);
            cleaned.push_back(sound.samples[i + 1]);
        }
    }
    // Every block the pump made, in order. The card plays two primed blocks
    // of silence first, and the last two made were still queued when it stopped.
    const std::vector<Sample> played = device.playedSamples();
    ASSERT_EQ(cleaned.size(), std::size_t(ticks) * kBlockSamples);
    ASSERT_EQ(played.size(), cleaned.size());
    EXPECT_TRUE(std::equal(cleaned.begin(), cleaned.end() - 2 * kBlockSamples,
                           played.begin() + 2 * kBlockSamples));
    EXPECT_EQ(input, cleaned);
    EXPECT_EQ(events.count("file-closed"), 2);
    EXPECT_EQ(events.count("recorder-overrun"), 0);
    // The input's figures once a minute: the first minute's, and the last one's at the stop.
    EXPECT_EQ(events.count("minute"), 2);
    EXPECT_EQ(events.count("processing"), 1);
}

}  // namespace
}  // namespace brimvale
