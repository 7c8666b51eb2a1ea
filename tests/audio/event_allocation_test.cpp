// Handling block events never allocates. Every operator new in this program is
// counted unless it comes from the test's own thread (which drives the clock,
// records the sink and sets things up); what remains is the event thread.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>

#include "audio_rig.h"

namespace {

std::atomic<long> foreignAllocations{0};
thread_local bool onTestThread = false;

void* allocate(std::size_t size) {
    if (!onTestThread) foreignAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace brimvale {
namespace {

using test::AudioRig;

TEST(EventAllocation, TheCounterSeesAllocationsOnOtherThreads) {
    onTestThread = true;
    const long before = foreignAllocations.load();
    std::thread([] { delete new int(1); }).join();
    EXPECT_GT(foreignAllocations.load(), before);
}

TEST(EventAllocation, AThousandEventsInEveryModeWithEitherCancellerAllocateNothing) {
    onTestThread = true;
    AudioRig rig;
    rig.device.setCaptureSource([](std::uint64_t i) { return Sample(i * 7 % 20000); });
    ASSERT_EQ(rig.start(), "");  // the event thread is made here, before counting
    rig.device.advance(2);

    const long before = foreignAllocations.load();
    const ProcessingMode modes[] = {ProcessingMode::StraightThru, ProcessingMode::HumNull60,
                                    ProcessingMode::DoubleFrequency, ProcessingMode::HumNull50,
                                    ProcessingMode::HalfFrequency};
    for (int round = 0; round < 10; ++round) {
        // Either canceller; a switch restarts the one taken up in the next block.
        rig.settings.setCanceller(round % 3 == 1 ? CancellerChoice::Tracking
                                                 : CancellerChoice::Standard);
        for (ProcessingMode mode : modes) {
            if (mode == ProcessingMode::HumNull60 || mode == ProcessingMode::HumNull50) {
                rig.chooseHumMode(mode);
            } else {
                rig.settings.setMode(mode);
            }
            rig.sliders.setVolumePosition(round * 10);
            rig.device.advance(20);
        }
    }
    EXPECT_EQ(rig.device.blockEventsHandled(), 1002u);
    EXPECT_EQ(foreignAllocations.load() - before, 0);
}

}  // namespace
}  // namespace brimvale
