// The WAV header against reference headers made independently from the file
// format's field table (tests/data/reference-vectors/wavheader-N.bin, N blocks).

#include "export/wave_header.h"

#include <gtest/gtest.h>

#include <string>

#include "dsp/block.h"
#include "export_fakes.h"

namespace brimvale {
namespace {

// Each parameter is a block count that picks the reference file and sets the data size written
// into the header.
class WaveHeaderTest : public ::testing::TestWithParam<int> {};

TEST_P(WaveHeaderTest, MatchesTheReferenceByteForByte) {
    const int blocks = GetParam();
    const auto reference = test::readFile(std::string(BRIMVALE_REFERENCE_VECTORS) + "/wavheader-" +
                                          std::to_string(blocks) + ".bin");
    ASSERT_EQ(reference.size(), kWaveHeaderBytes);

    WaveHeader header = blankWaveHeader();
    // At 1764 bytes a block, 250 blocks give 441,000 data bytes, the default 10 s save.
    setWaveDataBytes(header, std::uint32_t(blocks) * kBlockBytes);
    EXPECT_EQ(std::vector<char>(header.begin(), header.end()), reference);
}

// 7500 blocks are the whole 300 s history, 13,230,000 data bytes.
INSTANTIATE_TEST_SUITE_P(Blocks, WaveHeaderTest, ::testing::Values(1, 10, 250, 7500));

TEST(WaveHeader, SizeFieldsAreRewrittenForEachSave) {
    WaveHeader header = blankWaveHeader();
    setWaveDataBytes(header, 7500 * kBlockBytes);
    // The second size is the smaller: 17,640 fits in two bytes where 13,230,000 needs three, so a
    // byte left over from the first call would break the match.
    setWaveDataBytes(header, 10 * kBlockBytes);
    const auto reference =
        test::readFile(std::string(BRIMVALE_REFERENCE_VECTORS) + "/wavheader-10.bin");
    EXPECT_EQ(std::vector<char>(header.begin(), header.end()), reference);
}

}  // namespace
}  // namespace brimvale
