// The capture ring running over while the pump is stalled, step by step on
// one thread: input keeps coming with no buffer taken back, more than the
// ring holds, then the pump takes its buffers in turn again, twice over.
// Every buffer the pump gets is still silence or a whole block following on
// from the last one, and the input left out is exactly what was counted.
// And the other way round: the device thread stalls while the pump goes on.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "audio/block_header.h"
#include "audio/capture_input.h"
#include "numbered_input.h"

namespace brimvale {
namespace {

constexpr std::size_t kRing = CaptureInput::kRingSamples;

struct OverflowCase {
    const char* what;
    std::size_t piece;    // the device hands input over in pieces this long
    std::size_t stalled;  // input that comes while the pump takes nothing
};

void PrintTo(const OverflowCase& c, std::ostream* out) { *out << c.what; }

class CaptureInputOverflow : public ::testing::TestWithParam<OverflowCase> {
protected:
    CaptureInputOverflow() {
        for (std::size_t i = 0; i < headers_.size(); ++i) {
            bindBlockHeader(headers_[i], blocks_[i].data());
            queue(headers_[i]);
        }
        input_.start(0.0);
    }

    void queue(BufferHeader& header) {
        header.flags = 0;
        header.bufferLength = kBlockBytes;
        ASSERT_EQ(input_.prepareHeader(header), StreamResult::Ok);
        ASSERT_EQ(input_.addBuffer(header), StreamResult::Ok);
    }

    void feed(std::size_t count) {
        std::vector<Sample> piece;
        while (count > 0) {
            piece.resize(std::min(count, GetParam().piece));
            for (Sample& s : piece) s = test::numberedSampleAt(sent_++);
            input_.take(piece.data(), piece.size(), std::nan(""), 0.0);
            count -= piece.size();
        }
    }

    // The pump's turn: the next buffer back, read, and queued again.
    void takeBuffer() {
        BufferHeader& header = headers_[taken_++ % headers_.size()];
        ASSERT_EQ(input_.unprepareHeader(header), StreamResult::Ok);
        heard_.read(header.data);
        queue(header);
    }

    LiveStreamCounters counters_;
    CaptureInput input_{counters_, nullptr, kSampleRate};
    std::array<std::array<Sample, kBlockSamples>, 3> blocks_{};
    std::array<BufferHeader, 3> headers_;
    std::int64_t sent_ = 0;
    std::size_t taken_ = 0;
    test::NumberedBlocks heard_;
};

TEST_P(CaptureInputOverflow, AStallCostsOnlyCountedInputBetweenWholeBlocks) {
    // Long enough after each stall for the pump to read through all the ring
    // held, at a block of input per block taken.
    constexpr int kBlocksAfter = int(kRing / kBlockSamples) + 8;
    for (int stall = 0; stall < 2; ++stall) {
        feed(GetParam().stalled);
        for (int b = 0; b < kBlocksAfter; ++b) {
            feed(kBlockSamples);
            takeBuffer();
        }
    }
    const std::uint64_t dropped = counters_.captureDroppedSamples.load();
    std::printf("%s: %zu blocks, %lld samples skipped, %llu dropped\n", GetParam().what, taken_,
                static_cast<long long>(heard_.skipped()), static_cast<unsigned long long>(dropped));
    EXPECT_EQ(heard_.broken(), 0) << "a buffer held a jump, or input heard before";
    EXPECT_EQ(heard_.silent(), 0) << "input was waiting for every buffer";
    EXPECT_GT(dropped, 0U) << "the ring never ran over";
    EXPECT_EQ(std::uint64_t(heard_.skipped()), dropped);
    EXPECT_EQ(counters_.captureSurplusBlocks.load(), 0U);
}

INSTANTIATE_TEST_SUITE_P(
    Stalls, CaptureInputOverflow,
    ::testing::Values(OverflowCase{"half blocks", kBlockSamples / 2, kRing + 20 * kBlockSamples},
                      // Pieces that end inside blocks, and a ring that ends inside one too.
                      OverflowCase{"pieces across block edges", 1000, kRing + 5000},
                      OverflowCase{"one piece longer than the ring", kRing + 3000, kRing + 3000}),
    [](const ::testing::TestParamInfo<OverflowCase>& param) {
        std::string name = param.param.what;
        for (char& ch : name) {
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        }
        return name;
    });

// The device thread stalls while the pump goes on, each buffer taken back
// with silence and queued again, far more often than there are entries. Every
// one queues again, every silence is counted, and once input comes again the
// blocks follow on from the last one heard.
TEST(CaptureInputDeviceStall, ThePumpQueuesAgainHoweverLongTheDeviceThreadStalls) {
    LiveStreamCounters counters;
    CaptureInput input(counters, nullptr, kSampleRate);
    std::array<std::array<Sample, kBlockSamples>, 3> blocks{};
    std::array<BufferHeader, 3> headers;
    const auto queue = [&input](BufferHeader& header) {
        header.flags = 0;
        header.bufferLength = kBlockBytes;
        ASSERT_EQ(input.prepareHeader(header), StreamResult::Ok);
        ASSERT_EQ(input.addBuffer(header), StreamResult::Ok);
    };
    for (std::size_t i = 0; i < headers.size(); ++i) {
        bindBlockHeader(headers[i], blocks[i].data());
        queue(headers[i]);
    }
    input.start(0.0);
    std::int64_t sent = 0;
    const auto feed = [&] {
        std::array<Sample, kBlockSamples / 2> piece{};
        for (int half = 0; half < 2; ++half) {
            for (Sample& s : piece) s = test::numberedSampleAt(sent++);
            input.take(piece.data(), piece.size(), std::nan(""), 0.0);
        }
    };
    test::NumberedBlocks heard;
    std::size_t taken = 0;
    const auto takeBuffer = [&] {
        BufferHeader& header = headers[taken++ % headers.size()];
        ASSERT_EQ(input.unprepareHeader(header), StreamResult::Ok);
        heard.read(header.data);
        queue(header);
    };

    constexpr int kStalledBlocks = 40;
    for (int b = 0; b < 3; ++b) feed();
    for (int b = 0; b < 3; ++b) takeBuffer();
    for (int b = 0; b < kStalledBlocks; ++b) takeBuffer();
    for (int b = 0; b < 10; ++b) {
        feed();
        takeBuffer();
    }
    EXPECT_EQ(heard.broken(), 0);
    EXPECT_EQ(heard.silent(), kStalledBlocks);
    EXPECT_EQ(counters.captureBehind.load(), std::uint64_t{kStalledBlocks});
    EXPECT_EQ(heard.skipped(), 0);
    EXPECT_EQ(counters.blocksCaptured.load(), 13U);
}

}  // namespace
}  // namespace brimvale
