// The shared capture part with a real device thread and a real pump thread,
// as live backends run it: input in pieces at a rhythm of its own with
// pauses, the pump taking each buffer when it is due (late ones back with
// silence) and queueing it again as the pump does. Every buffer the pump gets
// is either silence or a whole block that follows on from the last one, and
// the device side never touches a buffer the pump has taken back (run under
// the thread sanitizer). Input is left out only as counted: once the device
// thread has stopped, the pump reads on through what still waits, so a gap
// counted at the very end is seen too.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

#include "audio/block_header.h"
#include "audio/capture_input.h"
#include "numbered_input.h"

namespace brimvale {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

using test::numberedSampleAt;

constexpr std::size_t kPiece = kBlockSamples / 2;
// A compressed timeline: a block every 8 ms, input in half blocks every 4 ms.
constexpr auto kBlockPeriod = 8ms;
constexpr auto kPiecePeriod = 4ms;
constexpr int kBlocks = 600;

TEST(CaptureInputThreads, EveryBufferIsSilenceOrTheWholeNextBlock) {
    LiveStreamCounters counters;
    CaptureInput input(counters, nullptr, 22050);
    std::array<std::array<Sample, kBlockSamples>, 3> blocks{};
    std::array<BufferHeader, 3> headers;
    const auto queue = [&input](BufferHeader& header) {
        // As the pump readies a buffer before each hand-over.
        header.flags = 0;
        header.bufferLength = kBlockBytes;
        ASSERT_EQ(input.prepareHeader(header), StreamResult::Ok);
        ASSERT_EQ(input.addBuffer(header), StreamResult::Ok);
    };
    for (std::size_t i = 0; i < headers.size(); ++i) {
        bindBlockHeader(headers[i], blocks[i].data());
        queue(headers[i]);
    }
    const auto t0 = Clock::now();
    input.start(0.0);

    std::atomic<bool> stop{false};
    std::thread device([&] {
        std::mt19937 random(7);
        std::array<Sample, kPiece> piece{};
        std::int64_t sent = 0;
        for (int k = 0; !stop.load(std::memory_order_relaxed); ++k) {
            // Now and then a pause of several pieces, then the pieces at once.
            if (random() % 40 == 0) std::this_thread::sleep_for(kPiecePeriod * (3 + random() % 6));
            std::this_thread::sleep_until(t0 + kPiecePeriod * k);
            for (Sample& s : piece) s = numberedSampleAt(sent++);
            const double now = std::chrono::duration<double>(Clock::now() - t0).count();
            input.take(piece.data(), kPiece, std::nan(""), now);
        }
    });

    test::NumberedBlocks heard;
    for (int b = 0; b < kBlocks; ++b) {
        BufferHeader& header = headers[std::size_t(b) % headers.size()];
        // The block read is the one before the one just come in: due a block late.
        std::this_thread::sleep_until(t0 + kBlockPeriod * (b + 2));
        ASSERT_EQ(input.unprepareHeader(header), StreamResult::Ok);
        heard.read(header.data);
        queue(header);
    }
    stop.store(true);
    device.join();
    const int silent = heard.silent();
    // The input still waiting, read on to the first block it cannot fill.
    for (int b = kBlocks;; ++b) {
        ASSERT_LT(b, kBlocks + 64) << "more input waited than the ring holds";
        input.fillQueued();  // the device's side, its thread gone
        BufferHeader& header = headers[std::size_t(b) % headers.size()];
        ASSERT_EQ(input.unprepareHeader(header), StreamResult::Ok);
        if (heard.read(header.data)) break;
        queue(header);
    }
    input.stop();
    input.giveBackAll();

    std::printf("%d blocks: %d silent, %lld samples skipped, %llu surplus blocks, %llu dropped\n",
                kBlocks, silent, static_cast<long long>(heard.skipped()),
                static_cast<unsigned long long>(counters.captureSurplusBlocks.load()),
                static_cast<unsigned long long>(counters.captureDroppedSamples.load()));
    EXPECT_EQ(heard.broken(), 0) << "a buffer held part of a block, or stale input";
    EXPECT_EQ(std::uint64_t(heard.silent()), counters.captureBehind.load());
    // Input is left out only as counted: a surplus block, or input the ring had no room for.
    EXPECT_EQ(std::uint64_t(heard.skipped()), counters.captureSurplusBlocks.load() * kBlockSamples +
                                                  counters.captureDroppedSamples.load());
    EXPECT_GT(silent, 0) << "the pauses never made input late: the test saw nothing of that path";
}

}  // namespace
}  // namespace brimvale
