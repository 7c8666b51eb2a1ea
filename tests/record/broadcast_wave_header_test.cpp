// The Broadcast Wave header the Windows build writes without libsndfile,
// read back by libsndfile here: the stream format, the samples, the start in
// bext (date, time and the time reference in samples since midnight), and a
// file whose sizes were last set before more data came (a crash) opening
// with what they say.

#include "record/broadcast_wave_header.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstdio>
#include <string>
#include <vector>

#include "dsp/block.h"
#include "record/utc_time.h"
#include "record_test_support.h"
#include "scratch_directory.h"

namespace brimvale {
namespace {

// Header, then frames; the header's sizes say headerFrames.
void writeFile(const std::string& path, int channels, std::int64_t start,
               const std::vector<Sample>& samples, std::size_t headerFrames) {
    BroadcastWaveHeader header = broadcastWaveHeader(channels, start);
    setBroadcastWaveDataBytes(
        header, std::uint32_t(headerFrames * std::size_t(channels) * kBytesPerSample));
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(header.data(), 1, header.size(), file);
    std::fwrite(samples.data(), sizeof(Sample), samples.size(), file);
    std::fclose(file);
}

TEST(BroadcastWaveHeader, OpensInLibsndfileWithItsSamplesAndItsStart) {
    test::ScratchDirectory folder;
    // 2026-12-18T03:00:00.5Z: 3.5 h and a half second since midnight.
    const std::int64_t start = test::kTestDayMicros + 3 * 3600 * kMicrosPerSecond + 500'000;
    for (const int channels : {1, 2}) {
        SCOPED_TRACE(channels);
        std::vector<Sample> samples(std::size_t(channels) * 5000);
        for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = Sample(int(i % 4001) - 2000);
        const std::string path = folder.file("take" + std::to_string(channels) + ".wav");
        writeFile(path, channels, start, samples, 5000);

        SF_INFO info{};
        SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
        ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
        EXPECT_EQ(info.samplerate, kSampleRate);
        EXPECT_EQ(info.channels, channels);
        EXPECT_EQ(info.frames, 5000);
        EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
        std::vector<Sample> read(samples.size());
        EXPECT_EQ(sf_readf_short(file, read.data(), 5000), 5000);
        EXPECT_EQ(read, samples);

        SF_BROADCAST_INFO bext{};
        ASSERT_EQ(sf_command(file, SFC_GET_BROADCAST_INFO, &bext, sizeof bext), SF_TRUE);
        EXPECT_EQ(std::string(bext.description),
                  "Brimvale recording, first sample at 2026-12-18T03:00:00.500000Z");
        EXPECT_EQ(std::string(bext.originator), "Brimvale");
        EXPECT_EQ(std::string(bext.origination_date, 10), "2026-12-18");
        EXPECT_EQ(std::string(bext.origination_time, 8), "03:00:00");
        const std::uint64_t reference =
            (std::uint64_t(bext.time_reference_high) << 32) | bext.time_reference_low;
        EXPECT_EQ(reference, std::uint64_t(3 * 3600 * kSampleRate + kSampleRate / 2));
        EXPECT_EQ(bext.version, 1);
        sf_close(file);
    }
}

TEST(BroadcastWaveHeader, AFileCutShortOpensWithWhatItsSizesSay) {
    test::ScratchDirectory folder;
    const std::vector<Sample> samples(3000, Sample(1234));
    const std::string path = folder.file("cut.wav");
    writeFile(path, 1, test::kTestDayMicros, samples, 2205);
    const test::FileSound sound = test::readSound(path);
    EXPECT_EQ(sound.channels, 1);
    EXPECT_EQ(sound.samples.size(), 2205u);
    EXPECT_EQ(sound.samples.front(), 1234);
}

}  // namespace
}  // namespace brimvale
