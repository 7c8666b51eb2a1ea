// The recorder's files on Windows, written as Broadcast Wave through the
// system's file API: the recording writer cuts them on whole UTC minutes,
// each holds its header (bext with the start, sizes that agree with the
// data) and its samples, put end to end they are what was handed over, an
// existing file is never replaced, and FLAC is refused with a clear reason.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "record/broadcast_wave_header.h"
#include "record/recorder_events.h"
#include "record/recording_writer.h"
#include "record/sound_file_writer.h"
#include "record/utc_time.h"
#include "scratch_directory.h"

namespace brimvale {
namespace {

// 2026-12-18T03:00:50Z.
constexpr std::int64_t kStart = 1'797'562'850'000'000LL;

// Gathers each event as one line of text; the file checks below print it when they fail, so the
// recorder's own account appears beside the missing file.
class NoEvents final : public RecorderEvents {
public:
    void recorderEvent(std::int64_t, std::string_view event, std::string_view detail) override {
        told += std::string(event) + ": " + std::string(detail) + "\n";
    }
    std::string told;
};

std::vector<std::uint8_t> bytesOf(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Reads four bytes, lowest first. Each is widened before its shift, so a top byte of 0x80 or more
// does not overflow a signed int. The caller must make sure that at + 3 is inside the vector.
std::uint32_t u32At(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return std::uint32_t(bytes[at]) | std::uint32_t(bytes[at + 1]) << 8 |
           std::uint32_t(bytes[at + 2]) << 16 | std::uint32_t(bytes[at + 3]) << 24;
}

TEST(RecordingFilesOnWindows, CutOnWholeMinutesAndJoinSampleForSample) {
    test::ScratchDirectory folder;
    RecordingSettings settings;
    EXPECT_EQ(settings.format, RecordingFormat::Wav) << "WAV is this build's default";
    settings.folder = folder.path();
    settings.fileMinutes = 1;
    settings.channels = RecordedChannels::InputAndCleaned;
    NoEvents events;
    {
        // The writer lives only in this inner block, so it is destroyed before the files are read
        // back.
        RecordingWriter writer(settings, makeRecordingFileWriter(), events);
        writer.begin(kStart);
        std::vector<Sample> input(kBlockSamples), output(kBlockSamples);
        std::int64_t n = 0;
        // 20 s: 10 s in the first file, 10 s in the next.
        for (int block = 0; block < 20 * kBlocksPerSecond; ++block) {
            // n runs on across blocks, and the two channels repeat at different lengths, so
            // swapped channels or a lost block show up. At n = 20000 the input is 20000 and the
            // output is -3.
            for (int i = 0; i < kBlockSamples; ++i, ++n) {
                input[std::size_t(i)] = Sample(n % 20011);
                output[std::size_t(i)] = Sample(-(n % 19997));
            }
            writer.addBlock(input.data(), output.data(), kStart + block * kBlockMicros);
        }
        writer.end("the test ended");
    }
    ASSERT_TRUE(std::filesystem::exists(folder.path() / "2026-12-18T030050Z.wav")) << events.told;
    ASSERT_TRUE(std::filesystem::exists(folder.path() / "2026-12-18T030100Z.wav")) << events.told;

    // Not reset between the files: the second must carry on at the very sample after the first
    // one's last.
    std::int64_t n = 0;
    for (const char* name : {"2026-12-18T030050Z.wav", "2026-12-18T030100Z.wav"}) {
        SCOPED_TRACE(name);
        const std::vector<std::uint8_t> bytes = bytesOf(folder.path() / name);
        ASSERT_GT(bytes.size(), kBroadcastWaveHeaderBytes);
        // The data size is the header's last four bytes, directly before the samples.
        const std::uint32_t dataBytes = u32At(bytes, kBroadcastWaveHeaderBytes - 4);
        EXPECT_EQ(dataBytes, bytes.size() - kBroadcastWaveHeaderBytes);
        // The RIFF size leaves out its own tag and size field, 8 bytes together.
        EXPECT_EQ(u32At(bytes, 4), bytes.size() - 8);
        // Ten seconds in each file, as 03:00:50 is ten seconds short of the minute; a frame is two
        // channels of two bytes.
        EXPECT_EQ(dataBytes, std::uint32_t(10 * kSampleRate * 4));
        EXPECT_EQ(std::memcmp(bytes.data() + 12, "bext", 4), 0);
        // Skips the 12-byte RIFF start and the chunk's 8-byte tag and size; the string ends at the
        // first zero byte.
        const std::string description(reinterpret_cast<const char*>(bytes.data() + 20));
        // 51 fixed characters plus the four that differ; n is 0 only for the first file.
        EXPECT_EQ(description.substr(0, 55),
                  std::string("Brimvale recording, first sample at 2026-12-18T03:0") +
                      (n == 0 ? "0:50" : "1:00"));
        for (std::size_t at = kBroadcastWaveHeaderBytes; at + 3 < bytes.size(); at += 4, ++n) {
            const auto left = Sample(bytes[at] | bytes[at + 1] << 8);
            const auto right = Sample(bytes[at + 2] | bytes[at + 3] << 8);
            // Stops at the first difference, since one slipped sample would make nearly all later
            // ones fail too.
            if (left != Sample(n % 20011) || right != Sample(-(n % 19997))) {
                ADD_FAILURE() << "sample " << n << " differs";
                return;
            }
        }
    }
    EXPECT_EQ(n, 20 * kSampleRate);
}

TEST(RecordingFilesOnWindows, NeverReplaceAFileAndRefuseFlac) {
    test::ScratchDirectory folder;
    const std::filesystem::path taken = folder.path() / "2026-12-18T030050Z.wav";
    // The temporary stream closes at the end of this statement, so the text is written before the
    // writer tries the name.
    std::ofstream(taken) << "someone else's";
    const auto writer = makeRecordingFileWriter();
    EXPECT_FALSE(writer->open(taken, RecordingFormat::Wav, 1, kStart));
    EXPECT_NE(writer->error().find("2026-12-18T030050Z.wav: "), std::string::npos)
        << writer->error();
    // An open that emptied the file before failing would leave 0 bytes here.
    EXPECT_EQ(bytesOf(taken).size(), std::strlen("someone else's"));

    RecordingSettings flac;
    flac.folder = folder.path();
    flac.format = RecordingFormat::Flac;
    EXPECT_EQ(settingsProblem(flac), "FLAC is not available in this build: record WAV");
}

}  // namespace
}  // namespace brimvale
