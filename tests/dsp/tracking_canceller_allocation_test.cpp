// The tracking canceller allocates nothing once made: not to configure, not
// to process, not when the chain switches to it. Every operator new in this
// program is counted.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "dsp/block_processor.h"
#include "dsp/gain_table.h"
#include "dsp/signal_chain_parts.h"
#include "dsp/tracking_canceller.h"

namespace {

// Only ever counts up, since the deletes leave it alone, so a test compares two readings, not the
// total.
std::atomic<long> allocations{0};

void* allocate(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would pass for exhausted memory here, so an empty request
    // asks for one byte.
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
// Memory comes from malloc above, so each delete form must hand it back to free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace brimvale {
namespace {

TEST(TrackingCancellerAllocation, ConfigureProcessAndSwitchingAllocateNothing) {
    auto parts = std::make_unique<SignalChainParts>();
    fillGainTable(parts->gains);
    std::vector<Sample> input(kBlockSamples), output(kBlockSamples);
    for (int i = 0; i < kBlockSamples; ++i) input[std::size_t(i)] = Sample(i * 37 % 20000 - 10000);

    // Read after the parts and both buffers are made, so their own allocations stay out of the
    // difference.
    const long before = allocations.load();
    // Periods of 2 and 3 over six rounds reach all four pairs: round 0 is Tracking at 50, 1
    // Specified at 60, 2 Tracking at 60, 3 Specified at 50.
    for (int round = 0; round < 6; ++round) {
        parts->settings.setCanceller(round % 2 == 0 ? CancellerChoice::Tracking
                                                    : CancellerChoice::Specified);
        parts->selectMode(round % 3 == 0 ? ProcessingMode::HumNull50 : ProcessingMode::HumNull60);
        for (int b = 0; b < 30; ++b) processBlock(input.data(), output.data(), parts->chain);
    }
    // 48000 is the highest rate configure accepts, so storage that grew with the rate would show
    // up here.
    parts->tracking.canceller.configure(48000, 50);
    parts->tracking.canceller.process(input.data(), output.data(), kBlockSamples, 1.0f, 2.0f);
    EXPECT_EQ(allocations.load() - before, 0);
}

}  // namespace
}  // namespace brimvale
