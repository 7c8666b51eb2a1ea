// The recorder's writer side, driven block by block with a clock of the
// test's own: files on whole UTC boundaries that join without a sample
// missing or repeated, their tags, a day of drift between the sound card and
// the system clock, a lost stream recorded as silence.

#include "record/recording_writer.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <fstream>

#include "record_test_support.h"
#include "scratch_directory.h"

namespace brimvale {
namespace {

using test::EventList;
using test::kTestDayMicros;
using test::MemoryWriter;

constexpr std::int64_t kSecond = kMicrosPerSecond;

// The cleaned sound at a sample of the stream: never zero, never repeating
// within a file's reach of a mistake. The input is its negative.
Sample cleanedAt(std::int64_t index) { return Sample(1 + index % 30011); }

// A sound card feeding the writer: its clock `ppm` fast against the system
// clock, the block events now and then late by up to `jitterMicros`.
struct CardFeed {
    RecordingWriter& writer;
    std::int64_t startMicros;
    double ppm = 0.0;
    std::int64_t jitterMicros = 0;
    std::int64_t blocks = 0;
    std::uint32_t random = 12345;

    // The system clock's time of a sample the card delivers.
    std::int64_t trueTimeOf(std::int64_t sample) const {
        return startMicros + std::int64_t(std::llround(double(sample) * 1e6 /
                                                       (kSampleRate * (1.0 + ppm * 1e-6))));
    }
    std::int64_t lateness() {
        random = random * 1664525U + 1013904223U;
        if (jitterMicros == 0) return 0;
        return (random >> 8) % 8 == 0 ? std::int64_t((random >> 12) % std::uint32_t(jitterMicros))
                                      : 0;
    }
    void feed(std::int64_t count) {
        std::array<Sample, kBlockSamples> in{};
        std::array<Sample, kBlockSamples> out{};
        for (std::int64_t b = 0; b < count; ++b, ++blocks) {
            const std::int64_t first = blocks * kBlockSamples;
            Sample value = cleanedAt(first);
            for (int i = 0; i < kBlockSamples; ++i) {
                out[std::size_t(i)] = value;
                in[std::size_t(i)] = Sample(-value);
                value = value == 30011 ? Sample(1) : Sample(value + 1);
            }
            writer.addBlock(in.data(), out.data(), trueTimeOf(first) + lateness());
        }
    }
};

struct FormatCase {
    RecordingFormat format;
    RecordedChannels channels;
    const char* extension;
};

class RecordingFiles : public testing::TestWithParam<FormatCase> {};

TEST_P(RecordingFiles, StartOnBoundariesAndJoinBitForBit) {
    const FormatCase c = GetParam();
    test::ScratchDirectory folder;
    EventList events;
    RecordingSettings settings;
    settings.folder = folder.path();
    settings.fileMinutes = 1;
    settings.format = c.format;
    settings.channels = c.channels;
    const std::int64_t start = kTestDayMicros + (3 * 3600 + 58 * 60 + 37) * kSecond + 250'000;
    std::int64_t fed = 0;
    {
        RecordingWriter writer(settings, makeSndfileWriter(), events);
        CardFeed card{writer, start};
        card.feed(150 * kBlocksPerSecond);  // 2.5 minutes
        fed = card.blocks * kBlockSamples;
        writer.end("the test ends");
    }
    const std::string x = c.extension;
    ASSERT_EQ(folder.entries(),
              (std::vector<std::string>{"2026-12-18T035837Z" + x, "2026-12-18T035900Z" + x,
                                        "2026-12-18T040000Z" + x, "2026-12-18T040100Z" + x}));
    // The first ends where 03:59:00 begins: 22.75 s after its first sample.
    std::vector<Sample> joined;
    std::vector<std::int64_t> lengths;
    const int channels = channelCount(c.channels);
    for (const auto& name : folder.entries()) {
        const test::FileSound sound = test::readSound(folder.file(name));
        ASSERT_EQ(sound.channels, channels) << name;
        lengths.push_back(std::int64_t(sound.samples.size()) / channels);
        joined.insert(joined.end(), sound.samples.begin(), sound.samples.end());
    }
    EXPECT_EQ(lengths[0], samplesCovering(22'750'000));
    EXPECT_EQ(lengths[1], 60LL * kSampleRate);
    EXPECT_EQ(lengths[2], 60LL * kSampleRate);
    ASSERT_EQ(std::int64_t(joined.size()), fed * channels);
    std::int64_t wrong = 0;
    for (std::int64_t i = 0; i < fed; ++i) {
        const Sample cleaned = joined[std::size_t(i * channels + channels - 1)];
        wrong += cleaned != cleanedAt(i) ? 1 : 0;
        if (channels == 2) wrong += joined[std::size_t(2 * i)] != Sample(-cleanedAt(i)) ? 1 : 0;
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(events.count("file-opened"), 4);
    EXPECT_EQ(events.count("file-closed"), 4);

    // The start of each file is inside it.
    SF_INFO info{};
    SNDFILE* file = sf_open(folder.file("2026-12-18T035900Z" + x).c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr);
    if (c.format == RecordingFormat::Wav) {
        SF_BROADCAST_INFO bext{};
        ASSERT_EQ(sf_command(file, SFC_GET_BROADCAST_INFO, &bext, sizeof bext), SF_TRUE);
        EXPECT_EQ(std::string(bext.origination_date, 10), "2026-12-18");
        EXPECT_EQ(std::string(bext.origination_time, 8), "03:59:00");
        const std::uint64_t reference =
            std::uint64_t(bext.time_reference_high) << 32 | bext.time_reference_low;
        EXPECT_EQ(reference, std::uint64_t(3 * 3600 + 59 * 60) * kSampleRate);
    } else {
        const char* date = sf_get_string(file, SF_STR_DATE);
        ASSERT_NE(date, nullptr);
        EXPECT_EQ(std::string(date).substr(0, 20), "2026-12-18T03:59:00.");
    }
    sf_close(file);
}

INSTANTIATE_TEST_SUITE_P(
    EachFormat, RecordingFiles,
    testing::Values(FormatCase{RecordingFormat::Flac, RecordedChannels::Cleaned, ".flac"},
                    FormatCase{RecordingFormat::Wav, RecordedChannels::Cleaned, ".wav"},
                    FormatCase{RecordingFormat::Flac, RecordedChannels::InputAndCleaned, ".flac"},
                    FormatCase{RecordingFormat::Wav, RecordedChannels::InputAndCleaned, ".wav"}));

TEST(RecordingWriter, NewRunNeverReplacesAFile) {
    test::ScratchDirectory folder;
    { std::ofstream(folder.file("2026-12-18T035837Z.flac")) << "an earlier run's"; }
    EventList events;
    RecordingSettings settings;
    settings.folder = folder.path();
    {
        RecordingWriter writer(settings, makeSndfileWriter(), events);
        CardFeed card{writer, kTestDayMicros + (3 * 3600 + 58 * 60 + 37) * kSecond};
        card.feed(kBlocksPerSecond);
    }
    EXPECT_EQ(folder.entries(),
              (std::vector<std::string>{"2026-12-18T035837Z-2.flac", "2026-12-18T035837Z.flac"}));
    std::ifstream earlier(folder.file("2026-12-18T035837Z.flac"));
    std::string text;
    std::getline(earlier, text);
    EXPECT_EQ(text, "an earlier run's");
    EXPECT_EQ(
        std::int64_t(test::readSound(folder.file("2026-12-18T035837Z-2.flac")).samples.size()),
        std::int64_t(kSampleRate));
}

// A day of 60-minute files with the sound card's clock 1000 ppm off the
// system clock, both ways: 24 files, not a sample missing or repeated, each
// named on its hour within a block of the system clock.
class DayOfDrift : public testing::TestWithParam<double> {};

TEST_P(DayOfDrift, ReanchorsAtEachBoundary) {
    const double ppm = GetParam();
    test::ScratchDirectory folder;
    EventList events;
    auto record = std::make_shared<MemoryWriter::Record>();
    record->expected = cleanedAt;
    RecordingSettings settings;
    settings.folder = folder.path();
    RecordingWriter writer(settings, std::make_unique<MemoryWriter>(record), events);
    CardFeed card{writer, kTestDayMicros, ppm, 30'000};
    // Up to the last whole block before the next midnight by the system clock.
    while (card.trueTimeOf((card.blocks + 1) * kBlockSamples) <=
           kTestDayMicros + 86'400 * kSecond) {
        card.feed(1);
    }
    writer.end("the day is over");

    ASSERT_EQ(record->files.size(), 24U);
    EXPECT_EQ(record->mismatches, 0);
    EXPECT_EQ(record->framesWritten, card.blocks * kBlockSamples);
    std::int64_t worst = 0;
    for (std::size_t k = 0; k < record->files.size(); ++k) {
        const auto& file = record->files[k];
        char hour[64];
        std::snprintf(hour, sizeof hour, "2026-12-18T%02zu0000Z.flac", k);
        EXPECT_EQ(file.path.filename().string(), hour);
        worst = std::max(worst, std::abs(file.startUtcMicros - card.trueTimeOf(file.firstSample)));
    }
    EXPECT_LE(worst, kBlockMicros);
    EXPECT_EQ(writer.reanchors(), 23);
    // 1000 ppm of an hour is 3.6 s.
    EXPECT_NEAR(double(writer.largestDriftMicros()), 3.6e6, 0.1e6);
    EXPECT_EQ(events.count("clock-reanchored"), 23);
    std::printf(
        "[ figures ] %+.0f ppm: 24 h in %zu files, %lld samples, %lld missing or repeated; "
        "drift before re-anchoring up to %.1f ms, %d re-anchorings; named starts within "
        "%.2f ms of the system clock\n",
        ppm, record->files.size(), static_cast<long long>(record->framesWritten),
        static_cast<long long>(record->mismatches), double(writer.largestDriftMicros()) / 1000,
        writer.reanchors(), double(worst) / 1000);
}

INSTANTIATE_TEST_SUITE_P(BothWays, DayOfDrift, testing::Values(1000.0, -1000.0));

TEST(RecordingWriter, LostStreamIsRecordedAsSilenceOfItsLength) {
    test::ScratchDirectory folder;
    EventList events;
    auto record = std::make_shared<MemoryWriter::Record>();
    RecordingSettings settings;
    settings.folder = folder.path();
    settings.fileMinutes = 1;
    RecordingWriter writer(settings, std::make_unique<MemoryWriter>(record), events);
    const std::int64_t start = kTestDayMicros + 50 * kSecond;
    CardFeed card{writer, start};
    card.feed(5 * kBlocksPerSecond);
    // Nothing comes for 7 s (a sound server restarting); the writer wakes
    // every 20 ms. The minute boundary falls in the gap.
    std::int64_t now = card.trueTimeOf(card.blocks * kBlockSamples);
    for (int i = 0; i < 350; ++i, now += 20'000) writer.idle(now);
    // The card comes back on the system clock's time.
    const std::int64_t backAt = now;
    card.startMicros += backAt - card.trueTimeOf(card.blocks * kBlockSamples);
    card.feed(10 * kBlocksPerSecond);
    writer.end("the test ends");

    EXPECT_EQ(events.count("stream-lost"), 1);
    EXPECT_EQ(events.count("stream-back"), 1);
    EXPECT_NEAR(double(writer.silentBlocks()), 7.0 * kBlocksPerSecond, 1.0);
    ASSERT_EQ(record->files.size(), 2U);
    EXPECT_EQ(record->files[1].path.filename().string(), "2026-12-18T000100Z.flac");
    EXPECT_EQ(record->files[0].frames, samplesCovering(10 * kSecond));
    // Everything that came and the silence between: the timeline went on.
    EXPECT_EQ(record->framesWritten, (card.blocks + writer.silentBlocks()) * kBlockSamples);
}

}  // namespace
}  // namespace brimvale
