#pragma once
// What the WinMM streams count beyond what every live stream counts.
// Written by the streams' threads, read by anyone.

#include <atomic>
#include <cstdint>

#include "audio/live_stream_counters.h"

namespace brimvale {

struct WinmmCounters : LiveStreamCounters {
    std::atomic<std::uint64_t> deviceBlocksDone{0};    // played by the device, cushion included
    std::atomic<std::uint64_t> blocksReported{0};      // block-done events given to the pump
    std::atomic<std::uint64_t> writesRefused{0};       // no device block free for a write
    std::atomic<std::uint64_t> eventsOwed{0};          // a block was due before the pump wrote it
    std::atomic<std::uint64_t> eventsHeldForInput{0};  // times a due block waited for its input
};

}  // namespace brimvale
