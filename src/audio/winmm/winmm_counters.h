#pragma once
// What the WinMM streams count while they run, for tests and reports. Written
// by the streams' threads, read by anyone.

#include <atomic>
#include <cstdint>

namespace brimvale {

struct WinmmCounters {
    std::atomic<std::uint64_t> deviceBlocksDone{0};    // played by the device, cushion included
    std::atomic<std::uint64_t> blocksReported{0};      // block-done events given to the pump
    std::atomic<std::uint64_t> eventsDropped{0};       // the event thread's queue was full
    std::atomic<std::uint64_t> writesRefused{0};       // no device block free for a write
    std::atomic<std::uint64_t> eventsOwed{0};          // a block was due before the pump wrote it
    std::atomic<std::uint64_t> eventsHeldForInput{0};  // times a due block waited for its input
    std::atomic<std::uint64_t> captureNotReady{0};  // a capture buffer was taken before it was full
    std::atomic<std::uint64_t> captureSamplesDropped{0};  // input the staging ring had no room for
    std::atomic<bool> eventThreadRaised{false};           // the event thread got an audio priority
};

}  // namespace brimvale
