// Event clips: a burst over a quiet input is saved from `before` seconds
// ahead of its rise to `after` seconds past it, sample for sample what was
// recorded, named by the UTC second of the rise, with its spectrogram.

#include "record/event_clips.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "record/utc_time.h"
#include "record_test_support.h"
#include "scratch_directory.h"

namespace brimvale {
namespace {

using test::kTestDayMicros;

// Noise of the given amplitude; the sample's place in the run tells it apart.
Sample noiseAt(std::int64_t index, int amplitude) {
    std::uint32_t x = std::uint32_t(index) * 2654435761U;
    x ^= x >> 15;
    return Sample(int(x % std::uint32_t(2 * amplitude + 1)) - amplitude);
}

TEST(EventClips, BurstIsSavedWithItsLeadInAndSpectrogram) {
    test::ScratchDirectory folder;
    test::EventList events;
    RecordingSettings settings;
    settings.folder = folder.path();
    settings.events.on = true;
    settings.events.beforeSeconds = 5;
    settings.events.afterSeconds = 4;
    std::vector<Sample> fed;
    {
        EventClips clips(settings, makeSndfileWriter(), events);
        std::array<Sample, kBlockSamples> block{};
        const int burstBlock = 70 * kBlocksPerSecond;  // at 00:01:10
        for (int b = 0; b < 90 * kBlocksPerSecond; ++b) {
            const bool loud = b >= burstBlock && b < burstBlock + 3 * kBlocksPerSecond;
            for (int i = 0; i < kBlockSamples; ++i) {
                block[std::size_t(i)] =
                    noiseAt(std::int64_t(b) * kBlockSamples + i, loud ? 10000 : 300);
            }
            fed.insert(fed.end(), block.begin(), block.end());
            clips.addBlock(block.data(), block.data(), kTestDayMicros + b * kBlockMicros, 50);
        }
        EXPECT_EQ(clips.clipsSaved(), 1);
    }
    EXPECT_EQ(folder.entries(), (std::vector<std::string>{"event-2026-12-18T000110Z.flac",
                                                          "event-2026-12-18T000110Z.png"}));
    EXPECT_EQ(events.count("event"), 1);
    EXPECT_EQ(events.count("event-clip"), 1);
    const test::FileSound clip = test::readSound(folder.file("event-2026-12-18T000110Z.flac"));
    // From 00:01:05 to 00:01:14, the recorded sound itself.
    const std::size_t from = std::size_t(65 * kSampleRate);
    ASSERT_EQ(clip.samples.size(), std::size_t(9 * kSampleRate));
    EXPECT_TRUE(
        std::equal(clip.samples.begin(), clip.samples.end(), fed.begin() + std::ptrdiff_t(from)));
}

}  // namespace
}  // namespace brimvale
