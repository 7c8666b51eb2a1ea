// The spectrogram pictures, decoded back from their PNG files by stb's
// reader (a decoder apart from the writer): a tone in its row at every file
// length, gaps drawn as gaps, the UTC ticks and the mains marks where they
// belong, and a file that is a well-formed PNG or not there at all.

#include "record/spectrogram_png.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "analysis/waterfall.h"
#include "test_signals.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb_image.h>

namespace brimvale {
namespace {

namespace fs = std::filesystem;

// 2026-12-18T03:00:07.500Z
constexpr std::int64_t kStart = 1'797'562'800'000'000LL + 7'500'000;
// Height of one plot row in Hz: the band from 0 to half the sample rate is shared equally among
// the builder's rows.
constexpr double kRowHz = kSampleRate / 2.0 / SpectrogramBuilder::kRows;

using Rgb = std::array<int, 3>;

// A decoded picture, three bytes a pixel (red, green, blue), with the top row first. at() does not
// check its arguments, so callers must keep x and y inside width and height.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> pixels;
    Rgb at(int x, int y) const {
        // The conversions come before the multiplications, so the index is worked out in
        // std::size_t rather than int.
        const std::size_t i = (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3;
        return {pixels[i], pixels[i + 1], pixels[i + 2]};
    }
};

// Asks stb for 3 channels whatever the file holds, so the pixel stride is fixed; `channels`
// receives the file's own count and is not used. An unreadable file gives nullopt.
std::optional<Picture> decode(const fs::path& path) {
    Picture picture;
    int channels = 0;
    unsigned char* data =
        stbi_load(path.string().c_str(), &picture.width, &picture.height, &channels, 3);
    if (data == nullptr) return std::nullopt;
    // The pixels are copied so that stb's buffer can be released here and the Picture owns its own
    // memory.
    picture.pixels.assign(data,
                          data + std::size_t(picture.width) * std::size_t(picture.height) * 3);
    stbi_image_free(data);
    return picture;
}

// The CRC that PNG uses, a bit at a time: the register starts as all ones, takes each byte at its
// low end and is inverted at the end.
std::uint32_t crc32(const unsigned char* bytes, std::size_t count) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < count; ++i) {
        crc ^= bytes[i];
        // 0 - (crc & 1) is all ones when the low bit is set and zero otherwise, so the polynomial
        // is applied without a branch: a register of 1 becomes 0xEDB88320, and one of 2 becomes 1.
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Each byte is widened before its shift, since a byte of 0x80 or more moved up 24 places would not
// fit an int. The bytes 00 00 00 0D give 13, the length of an IHDR chunk's data.
std::uint32_t bigEndian(const unsigned char* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

// The PNG's structure as any reader checks it: the signature, every chunk's
// CRC, an 8-bit RGB header of the given size first, the end chunk last.
void expectWellFormedPng(const fs::path& path, int width, int height) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty vector, which the size check below reports
    // before the signature is compared.
    const std::vector<unsigned char> file{std::istreambuf_iterator<char>(in), {}};
    const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    ASSERT_GE(file.size(), 8u);
    ASSERT_EQ(std::memcmp(file.data(), signature, 8), 0);
    std::vector<std::string> chunks;
    std::size_t at = 8;
    // A chunk takes 12 bytes besides its data: 4 of length, 4 of type and 4 of CRC. With 13 bytes
    // of data, IHDR starts at 8 and the next chunk at 33.
    while (at + 12 <= file.size()) {
        const std::uint32_t length = bigEndian(&file[at]);
        // The length comes from the file, so it is checked before the data and the CRC behind it
        // are read. A failed ASSERT leaves this function but not the test that called it.
        ASSERT_LE(at + 12 + length, file.size());
        const std::string type(reinterpret_cast<const char*>(&file[at + 4]), 4);
        // The CRC covers the type and the data but not the length field, hence 4 + length bytes
        // from at + 4.
        EXPECT_EQ(crc32(&file[at + 4], 4 + length), bigEndian(&file[at + 8 + length])) << type;
        if (type == "IHDR") {
            EXPECT_EQ(int(bigEndian(&file[at + 8])), width);
            EXPECT_EQ(int(bigEndian(&file[at + 12])), height);
            EXPECT_EQ(file[at + 16], 8);  // bits per channel
            EXPECT_EQ(file[at + 17], 2);  // RGB
        }
        chunks.push_back(type);
        at += 12 + length;
    }
    // Bytes left over after the last whole chunk, too few to make another, show up here.
    EXPECT_EQ(at, file.size());
    ASSERT_FALSE(chunks.empty());
    EXPECT_EQ(chunks.front(), "IHDR");
    EXPECT_EQ(chunks.back(), "IEND");
}

// The level a pixel shows on the colour scale: the nearest of its colours.
double levelOf(Rgb colour) {
    double best = 0.0;
    int bestDistance = 1 << 30;
    for (double db = double(kScaleBottomDb); db <= double(kScaleTopDb); db += 0.25) {
        const std::uint32_t c = waterfallColour(float(db));
        const int dr = int(c >> 16 & 0xFF) - colour[0];
        const int dg = int(c >> 8 & 0xFF) - colour[1];
        const int db2 = int(c & 0xFF) - colour[2];
        const int distance = dr * dr + dg * dg + db2 * db2;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = db;
        }
    }
    return best;
}

// The plot row, from the top, where a frequency should land.
int expectedRow(double hz) { return SpectrogramBuilder::kRows - 1 - int(hz / kRowHz); }

// The amplitude is in sample units and the sum is not clamped, so amplitude and noise together
// must stay within the range of Sample. The sine's phase runs on from sample 0, so there is no
// jump between blocks.
std::vector<Sample> toneInNoise(std::size_t count, double hz, double amplitude) {
    std::vector<Sample> sound = test::noise(count, 3, 30);
    for (std::size_t n = 0; n < count; ++n) {
        sound[n] = Sample(sound[n] + std::lround(amplitude * std::sin(2.0 * std::numbers::pi * hz *
                                                                      double(n) / kSampleRate)));
    }
    return sound;
}

// Feeds whole blocks in order; `sound` must hold at least (fromBlock + blocks) * kBlockSamples
// samples.
void addBlocks(SpectrogramBuilder& builder, const std::vector<Sample>& sound, std::size_t fromBlock,
               std::size_t blocks) {
    for (std::size_t b = fromBlock; b < fromBlock + blocks; ++b)
        builder.addBlock(&sound[b * kBlockSamples]);
}

// Gives each test a folder named after it, so that tests running side by side do not touch each
// other's files. It is emptied before the test as well as after, in case an earlier run was cut
// short.
class SpectrogramPngTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        folder_ = fs::temp_directory_path() / ("brimvale-spectrogram-" + std::string(test->name()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    // Writes the picture, checks the file's structure against the builder's geometry, then decodes
    // it. Call it once the blocks are in, since the width grows with them. If decoding fails the
    // test is marked failed and a 0 by 0 picture comes back.
    Picture write(const SpectrogramBuilder& builder) {
        const fs::path png = folder_ / "2026-12-18T030007Z.png";
        const std::string error = builder.writePng(png);
        EXPECT_EQ(error, "");
        const SpectrogramGeometry g = builder.geometry();
        expectWellFormedPng(png, g.width, g.height);
        std::optional<Picture> picture = decode(png);
        EXPECT_TRUE(picture.has_value()) << stbi_failure_reason();
        return picture.value_or(Picture{});
    }

    fs::path folder_;
};

TEST_F(SpectrogramPngTest, AToneLandsInItsRowAtItsLevelForAClipAnHourFileAndADayFile) {
    struct Case {
        const char* what;
        int maxBlocks;
        int blocks;
        int plotWidth;
    };
    // The longest file a builder is made for sets how many blocks share a column: 1 for the clip,
    // 3000 / 60 = 50 for the hour and 6000 / 5 = 1200 for the day.
    const Case cases[] = {
        {"a 60 s clip", 1500, 1500, 1500},
        {"2 minutes of an hour's file", 90'000, 3000, 60},
        {"4 minutes of a day's file", 2'160'000, 6000, 5},
    };
    constexpr double kToneHz = 3000.0;
    constexpr double kToneDbfs = -20.0;
    // A tenth of full scale is 20 * log10(0.1) = -20 dBFS, the level expected below. The sound is
    // as long as the longest case needs; the shorter ones use its beginning.
    const std::vector<Sample> sound = toneInNoise(6000 * kBlockSamples, kToneHz, 32768.0 * 0.1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SpectrogramBuilder builder(c.maxBlocks);
        builder.begin(kStart, 50);
        addBlocks(builder, sound, 0, std::size_t(c.blocks));
        const SpectrogramGeometry g = builder.geometry();
        EXPECT_EQ(g.plotWidth, c.plotWidth);
        EXPECT_LE(g.plotWidth, SpectrogramBuilder::kMaxColumns + 1);
        const Picture picture = write(builder);
        // The sizes must match before any pixel is read, because at() has no bounds check.
        ASSERT_EQ(picture.width, g.width);
        ASSERT_EQ(picture.height, g.height);
        // Looks at about five columns: 150, 450, 750, 1050 and 1350 of 1500, or 0 to 4 of 5. The
        // max keeps the step from becoming 0, and the loop endless, in a plot under five columns
        // wide.
        for (int x = g.plotWidth / 10; x < g.plotWidth; x += std::max(1, g.plotWidth / 5)) {
            int loudestRow = -1;
            double loudest = -1000.0;
            for (int y = 0; y < g.plotHeight; ++y) {
                const double level = levelOf(picture.at(g.plotLeft + x, g.plotTop + y));
                if (level > loudest) {
                    loudest = level;
                    loudestRow = y;
                }
            }
            // One row of slack, because expectedRow cuts down to a whole row and a tone near a
            // row's edge may peak in the neighbour.
            EXPECT_NEAR(loudestRow, expectedRow(kToneHz), 1) << "column " << x;
            EXPECT_NEAR(loudest, kToneDbfs, 2.0) << "column " << x;
            // Far from the tone, the noise floor (white noise of +-30 reads about -85 dBFS a bin).
            EXPECT_LT(levelOf(picture.at(g.plotLeft + x, g.plotTop + expectedRow(8000.0))), -70.0);
        }
    }
}

TEST_F(SpectrogramPngTest, BlocksNotCapturedAreDrawnAsAGapAndMarkedUnderThePlot) {
    const Rgb gapGrey{128, 128, 128};
    const std::vector<Sample> sound = toneInNoise(1000 * kBlockSamples, 1000.0, 3000.0);
    {
        // A clip, a block a column: 250 blocks captured, 250 lost, 250 captured.
        SpectrogramBuilder builder(1500);
        builder.begin(kStart, 0);
        addBlocks(builder, sound, 0, 250);
        builder.addGap(250);
        // The sound carries on at block 250: its index counts captured blocks, while the builder's
        // columns count the lost ones too.
        addBlocks(builder, sound, 250, 250);
        const SpectrogramGeometry g = builder.geometry();
        ASSERT_EQ(g.plotWidth, 750);
        const Picture picture = write(builder);
        // The first and last columns, the middle of the gap, and both sides of each of its edges.
        for (const int x : {0, 249, 250, 400, 499, 500, 749}) {
            SCOPED_TRACE("column " + std::to_string(x));
            const bool lost = x >= 250 && x < 500;
            int grey = 0;
            for (int y = 0; y < g.plotHeight; ++y)
                grey += picture.at(g.plotLeft + x, g.plotTop + y) == gapGrey;
            EXPECT_EQ(grey, lost ? g.plotHeight : 0);
            // The outer parentheses keep the commas in Rgb{255, 255, 255} from being read as
            // separators of macro arguments.
            EXPECT_EQ((picture.at(g.plotLeft + x, g.gapStripTop) != Rgb{255, 255, 255}), lost);
        }
    }
    {
        // An hour's file, 50 blocks a column: a gap of 10 blocks within a
        // column is marked under it, while the column shows what was captured.
        SpectrogramBuilder builder(90'000);
        builder.begin(kStart, 0);
        addBlocks(builder, sound, 0, 120);
        builder.addGap(10);
        addBlocks(builder, sound, 120, 170);
        const SpectrogramGeometry g = builder.geometry();
        // 120 + 10 + 170 = 300 blocks, at 50 a column. The gap is blocks 120 to 129, inside column
        // 2, which holds blocks 100 to 149.
        ASSERT_EQ(g.plotWidth, 6);
        const Picture picture = write(builder);
        for (int x = 0; x < 6; ++x) {
            SCOPED_TRACE("column " + std::to_string(x));
            EXPECT_EQ((picture.at(g.plotLeft + x, g.gapStripTop) != Rgb{255, 255, 255}), x == 2);
            // An amplitude of 3000 is 20 * log10(3000 / 32768) = -20.8 dBFS. Column 2 must show it
            // as well, from its 40 captured blocks.
            EXPECT_NEAR(levelOf(picture.at(g.plotLeft + x, g.plotTop + expectedRow(1000.0))), -20.8,
                        2.0);
        }
    }
}

TEST_F(SpectrogramPngTest, TicksTheTimeAxisOnWholeUtcStepsAndMarksTheMainsHarmonics) {
    const std::vector<Sample> sound = toneInNoise(1500 * kBlockSamples, 440.0, 3000.0);
    for (const int mainsHz : {50, 60, 0}) {
        SCOPED_TRACE(std::to_string(mainsHz) + " Hz mains");
        SpectrogramBuilder builder(1500);
        builder.begin(kStart, mainsHz);
        addBlocks(builder, sound, 0, 1500);
        const SpectrogramGeometry g = builder.geometry();
        const Picture picture = write(builder);

        // From 03:00:07.5 a column is 40 ms: 03:00:10 is 62.5 columns on,
        // and the ticks come every 5 s, 125 columns apart.
        const Rgb white{255, 255, 255};
        // The 60 s run from 03:00:07.5 to 03:01:07.5, so the ticks go from 03:00:10 to 03:01:05,
        // twelve in all, the last at column 62 + 125 * 11 = 1437. The white neighbours show that a
        // tick is one pixel wide.
        for (int tick = 0; tick < 12; ++tick) {
            const int x = g.plotLeft + 62 + 125 * tick;
            EXPECT_NE(picture.at(x, g.timeAxisTop), white) << "tick " << tick;
            EXPECT_EQ(picture.at(x - 1, g.timeAxisTop), white) << "tick " << tick;
            EXPECT_EQ(picture.at(x + 1, g.timeAxisTop), white) << "tick " << tick;
        }

        // The harmonics, up to the 40th, marked right of the plot.
        const int marks = g.plotLeft + g.plotWidth + 2;
        int marked = 0;
        for (int y = 0; y < g.plotHeight; ++y) marked += picture.at(marks, g.plotTop + y) != white;
        // Exactly one marked row a harmonic; with this count fixed, the one-row slack below cannot
        // hide extra marks.
        EXPECT_EQ(marked, mainsHz == 0 ? 0 : 40);
        for (int h = 1; mainsHz != 0 && h <= 40; ++h) {
            const int row = expectedRow(h * mainsHz);
            EXPECT_TRUE(picture.at(marks, g.plotTop + row) != white ||
                        picture.at(marks, g.plotTop + row - 1) != white ||
                        picture.at(marks, g.plotTop + row + 1) != white)
                << "harmonic " << h;
        }
    }
}

TEST_F(SpectrogramPngTest, SaysWhyWhenItCannotWriteAndLeavesNoFileBehind) {
    SpectrogramBuilder builder(1500);
    builder.begin(kStart, 60);
    // The temporary vector lives until the end of this statement, so its pointer holds for the
    // whole call.
    builder.addBlock(toneInNoise(kBlockSamples, 1000.0, 3000.0).data());
    // The folder "gone" is not created, so the file cannot be opened for writing. The emptiness
    // check at the end also shows that writePng did not make the folder itself.
    const fs::path png = folder_ / "gone" / "2026-12-18T030007Z.png";
    const std::string error = builder.writePng(png);
    EXPECT_NE(error.find(png.string()), std::string::npos) << error;
    EXPECT_TRUE(fs::is_empty(folder_));
}

}  // namespace
}  // namespace brimvale
