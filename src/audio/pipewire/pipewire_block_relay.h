#pragma once
// Hands the pump each finished playback buffer once the capture buffer it
// will read alongside is full. PipeWire wakes the two directions on graphs of
// their own (each device drives its own), so the last sample of a playback
// buffer may be taken up to a wake-up before the matching input has arrived:
// the event waits for it, on the block-event thread, never in a process
// callback. Playback's process callback adds the buffers it finished, in
// order; capture's adds one credit per buffer it filled; each event spends one.
// Lives as long as the backend, so either side may wake it at any time.

#include <array>
#include <atomic>
#include <cstdint>

#include "audio/block_event_thread.h"
#include "audio/live_stream_counters.h"
#include "audio/spsc_queue.h"
#include "audio/stream_layer.h"

namespace brimvale {

class PipewireBlockRelay {
public:
    explicit PipewireBlockRelay(LiveStreamCounters& counters) noexcept : counters_(counters) {}

    // Playback's open and close: events go to callback(stream, ..., instance).
    bool start(PlaybackCallback callback, PlaybackStream* stream, std::uintptr_t instance) noexcept;
    void stop() noexcept;
    bool realtime() const noexcept { return events_.realtime(); }

    // Capture's start: no input is counted yet.
    void resetCredits() noexcept { credits_.store(0, std::memory_order_release); }

    // Playback's process callback: header has been taken whole, playedUpTo
    // samples since the restart with it.
    void played(BufferHeader& header, std::int64_t playedUpTo) noexcept;
    // Capture's process callback: one more buffer is full.
    void captured() noexcept;

private:
    static void onWake(PlaybackStream* stream, StreamMessage message, std::uintptr_t instance,
                       std::uintptr_t param1, std::uintptr_t param2);
    void deliverReady() noexcept;

    static constexpr std::size_t kCapacity = 32;

    LiveStreamCounters& counters_;
    BlockEventThread events_;
    SpscQueue<BufferHeader*, kCapacity> played_;
    std::array<std::atomic<std::int64_t>, kCapacity> playedAt_{};
    std::array<std::atomic<std::int64_t>, kCapacity> playedUpTo_{};
    std::atomic<std::int64_t> credits_{0};
    std::atomic<std::int64_t> lastCreditAt_{0};
    std::uint64_t playedCount_ = 0;  // playback's process callback's

    // The event thread's.
    PlaybackCallback callback_ = nullptr;
    PlaybackStream* stream_ = nullptr;
    std::uintptr_t instance_ = 0;
    std::uint64_t deliveredCount_ = 0;
};

}  // namespace brimvale
