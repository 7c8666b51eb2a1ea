// Nothing is lost on a fault: a write that fails (a full disk, a refused
// write) pauses the recording with the file closed on what it holds, a
// folder taken away pauses it too, and either way it resumes by itself in a
// new file within 10 s of the trouble ending, never touching finished files.
// A full disk is a real one where the tests may mount a small tmpfs (root).

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "record/recording_writer.h"
#include "record/retention.h"
#include "record_test_support.h"
#include "scratch_directory.h"

namespace brimvale {
namespace {

using test::EventList;
using test::kTestDayMicros;
using test::MemoryWriter;

constexpr std::int64_t kSecond = kMicrosPerSecond;

// Feeds steady blocks on an exact clock; returns the clock after them.
struct SteadyFeed {
    RecordingWriter& writer;
    std::int64_t now;
    std::array<Sample, kBlockSamples> block{};
    int blocks = 0;

    void seconds(double s) {
        for (int n = 0; n < int(s * kBlocksPerSecond); ++n, ++blocks) {
            for (int i = 0; i < kBlockSamples; ++i) {
                block[std::size_t(i)] = Sample((blocks * 7 + i) % 2000);
            }
            writer.addBlock(nullptr, block.data(), now);
            now += kBlockMicros;
        }
    }
};

std::string readAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

struct WriteFailureCase {
    const char* what;
    bool failOpens;         // else writes fail part way through a file
    const char* reasonHas;  // in the pause event
};

class WriteFailure : public testing::TestWithParam<WriteFailureCase> {};

TEST_P(WriteFailure, PausesThenResumesInANewFileWithin10s) {
    const WriteFailureCase c = GetParam();
    test::ScratchDirectory folder;
    EventList events;
    auto record = std::make_shared<MemoryWriter::Record>();
    RecordingSettings settings;
    settings.folder = folder.path();
    RecordingWriter writer(settings, std::make_unique<MemoryWriter>(record), events);
    SteadyFeed feed{writer, kTestDayMicros + 10 * kSecond};
    if (c.failOpens) {
        record->failOpens = true;
    } else {
        feed.seconds(3);
        record->failWritesAfter = record->framesWritten + 1000;
    }
    feed.seconds(2);
    ASSERT_TRUE(writer.paused()) << c.what;
    ASSERT_EQ(events.count("recording-paused"), 1);
    for (const auto& e : events.events) {
        if (e.event == "recording-paused") {
            EXPECT_NE(e.detail.find(c.reasonHas), std::string::npos) << e.detail;
        }
    }
    // What was written is closed, with what it holds; nothing is open.
    for (const auto& file : record->files) EXPECT_TRUE(file.closed);
    const std::size_t filesBefore = record->files.size();

    // The trouble ends; a new file begins within 10 s, and no block it gets is lost after.
    record->failOpens = false;
    record->failWritesAfter = -1;
    const std::int64_t cleared = feed.now;
    std::int64_t resumedAfter = -1;
    for (int b = 0; b < 15 * kBlocksPerSecond && resumedAfter < 0; ++b) {
        feed.seconds(1.0 / kBlocksPerSecond);
        if (!writer.paused() && record->files.size() > filesBefore)
            resumedAfter = feed.now - cleared;
    }
    ASSERT_GE(resumedAfter, 0);
    EXPECT_LE(resumedAfter, 10 * kSecond);
    EXPECT_EQ(events.count("recording-resumed"), 1);
    EXPECT_EQ(events.count("recording-paused"), 1);  // once, not once per try
}

INSTANTIATE_TEST_SUITE_P(
    Faults, WriteFailure,
    testing::Values(WriteFailureCase{"writes refused part way", false, "cannot write in"},
                    WriteFailureCase{"no permission to create a file", true, "Permission denied"}));

TEST(RecordingFaults, FolderTakenAwayPausesAndItsReturnResumes) {
    test::ScratchDirectory scratch;
    const auto folder = scratch.path() / "night";
    std::filesystem::create_directory(folder);
    EventList events;
    RecordingSettings settings;
    settings.folder = folder;
    settings.fileMinutes = 1;
    settings.format = RecordingFormat::Wav;
    RecordingWriter writer(settings, makeSndfileWriter(), events);
    SteadyFeed feed{writer, kTestDayMicros + 50 * kSecond};
    feed.seconds(15);  // one whole file of 10 s, and 5 s of the next
    const auto finished = folder / "2026-12-18T000050Z.wav";
    const std::string finishedBytes = readAll(finished);
    ASSERT_FALSE(finishedBytes.empty());

    // The disk is unplugged: its folder goes away with the file being written.
    const auto away = scratch.path() / "unplugged";
    std::filesystem::rename(folder, away);
    feed.seconds(2);
    EXPECT_TRUE(writer.paused());
    bool said = false;
    for (const auto& e : events.events) {
        said |= e.event == "recording-paused" && e.detail.find("is missing") != std::string::npos;
    }
    EXPECT_TRUE(said);
    feed.seconds(20);  // paused: nothing to write to, nothing else made
    EXPECT_FALSE(std::filesystem::exists(folder));

    // Plugged in again.
    std::filesystem::rename(away, folder);
    feed.seconds(10);
    EXPECT_FALSE(writer.paused());
    writer.end("the test ends");
    EXPECT_EQ(readAll(finished), finishedBytes);  // never touched
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        ++files;
        // Each whole, header and data agreeing.
        const test::FileSound sound = test::readSound(entry.path());
        EXPECT_EQ(std::int64_t(sound.samples.size()) * 2 + 44 <= std::int64_t(entry.file_size()),
                  true)
            << entry.path();
        EXPECT_GT(sound.samples.size(), 0U) << entry.path();
    }
    EXPECT_EQ(files, 3);  // the finished one, the one cut short, the one after the return
}

// A real full disk: a tmpfs of 3 MB, where the tests may mount one.
class FullDisk : public testing::TestWithParam<RecordingFormat> {
protected:
    void SetUp() override {
        mountPoint_ = scratch_.path() / "disk";
        std::filesystem::create_directory(mountPoint_);
        if (geteuid() != 0 || mount("tmpfs", mountPoint_.c_str(), "tmpfs", 0, "size=3m") != 0) {
            GTEST_SKIP() << "cannot mount a small tmpfs here (needs root)";
        }
        mounted_ = true;
    }
    void TearDown() override {
        if (mounted_) umount(mountPoint_.c_str());
    }
    test::ScratchDirectory scratch_;
    std::filesystem::path mountPoint_;
    bool mounted_ = false;
};

TEST_P(FullDisk, FileClosedOnWhatItHoldsAndRecordingResumesWhenThereIsRoom) {
    EventList events;
    RecordingSettings settings;
    settings.folder = mountPoint_;
    settings.format = GetParam();
    settings.channels = RecordedChannels::InputAndCleaned;
    RecordingWriter writer(settings, makeSndfileWriter(), events);
    // Another program's file takes a third of the disk.
    { std::ofstream(mountPoint_ / "other.dat") << std::string(1'000'000, 'x'); }
    SteadyFeed feed{writer, kTestDayMicros + 10 * kSecond};
    for (int s = 0; s < 600 && !writer.paused(); ++s) feed.seconds(1);
    ASSERT_TRUE(writer.paused());
    bool said = false;
    for (const auto& e : events.events) {
        said |= e.event == "recording-paused" && e.detail.find("is full") != std::string::npos;
    }
    EXPECT_TRUE(said);
    std::vector<std::filesystem::path> recordings;
    for (const auto& entry : std::filesystem::directory_iterator(mountPoint_)) {
        if (isRecordingName(entry.path().filename().string())) recordings.push_back(entry.path());
    }
    ASSERT_EQ(recordings.size(), 1U);
    const test::FileSound held = test::readSound(recordings[0]);
    EXPECT_EQ(held.channels, 2);
    EXPECT_GT(held.samples.size(), std::size_t(kSampleRate));
    // Each frame read back is what was fed, to the last: header and data agree.
    std::int64_t wrong = 0;
    for (std::size_t f = 0; f < held.samples.size() / 2; ++f) {
        const int b = int(f / kBlockSamples), i = int(f % kBlockSamples);
        wrong += held.samples[2 * f + 1] != Sample((b * 7 + i) % 2000) ? 1 : 0;
    }
    EXPECT_EQ(wrong, 0);
    feed.seconds(30);
    EXPECT_TRUE(writer.paused());  // still full: no file made meanwhile

    std::filesystem::remove(mountPoint_ / "other.dat");
    const std::int64_t cleared = feed.now;
    while (writer.paused() && feed.now - cleared < 15 * kSecond) feed.seconds(0.04);
    EXPECT_FALSE(writer.paused());
    EXPECT_LE(feed.now - cleared, 10 * kSecond);
    feed.seconds(2);
    writer.end("the test ends");
    EXPECT_EQ(test::readSound(recordings[0]).samples, held.samples);  // never touched
}

INSTANTIATE_TEST_SUITE_P(BothFormats, FullDisk,
                         testing::Values(RecordingFormat::Flac, RecordingFormat::Wav));

TEST(Retention, DeletesOnlyTheOldestOfItsOwnRecordings) {
    test::ScratchDirectory folder;
    const auto put = [&](const std::string& name, std::size_t bytes) {
        std::ofstream(folder.file(name)) << std::string(bytes, 'x');
    };
    put("2026-12-15T000000Z.flac", 100);
    put("2026-12-15T000000Z.png", 10);
    put("2026-12-16T120000Z.wav", 100);
    put("event-2026-12-16T130000Z.flac", 50);
    put("2026-12-17T230000Z.flac", 100);
    put("2026-12-18T000000Z.flac", 100);
    put("old-notes.txt", 1000);
    put("2026-12-01T000000Z.flac.keep", 100);

    // Two days from the 18th, 00:30.
    RetentionResult kept = applyRetention(folder.path(), 2, 0, kTestDayMicros + 1800 * kSecond);
    EXPECT_EQ(kept.removed,
              (std::vector<std::string>{"2026-12-15T000000Z.flac", "2026-12-15T000000Z.png"}));
    EXPECT_TRUE(kept.error.empty());
    // At most 260 bytes of recordings: the oldest go until they fit.
    kept = applyRetention(folder.path(), 0, 260, kTestDayMicros + 1800 * kSecond);
    EXPECT_EQ(kept.removed, (std::vector<std::string>{"2026-12-16T120000Z.wav"}));
    // Never the newest, however small the limit.
    kept = applyRetention(folder.path(), 0, 1, kTestDayMicros + 1800 * kSecond);
    EXPECT_EQ(folder.entries(),
              (std::vector<std::string>{"2026-12-01T000000Z.flac.keep", "2026-12-18T000000Z.flac",
                                        "old-notes.txt"}));
}

}  // namespace
}  // namespace brimvale
