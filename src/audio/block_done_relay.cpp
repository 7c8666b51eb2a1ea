/*
 * Carries finished buffers from the audio side to the event thread and keeps timing counters on
 * both. post writes a time into a ring and queues the header; deliver reads the ring in the same
 * order. posted_ and delivered_ stay in step because both count only queued events that carry a
 * buffer.
 */
#include "block_done_relay.h"

namespace brimvale {
namespace {

// A failed exchange reloads seen, so the loop also ends once another thread has stored a value at
// least as high.
void raiseTo(std::atomic<std::int64_t>& highest, std::int64_t value) noexcept {
    std::int64_t seen = highest.load(std::memory_order_relaxed);
    while (value > seen && !highest.compare_exchange_weak(seen, value, std::memory_order_relaxed)) {
    }
}

void lowerTo(std::atomic<std::int64_t>& lowest, std::int64_t value) noexcept {
    std::int64_t seen = lowest.load(std::memory_order_relaxed);
    while (value < seen && !lowest.compare_exchange_weak(seen, value, std::memory_order_relaxed)) {
    }
}

}  // namespace

std::int64_t BlockDoneRelay::nowNs() noexcept {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool BlockDoneRelay::start(PlaybackStream* stream, PlaybackCallback callback,
                           std::uintptr_t instance) noexcept {
    // Set before the thread starts, since deliver reads them there.
    stream_ = stream;
    callback_ = callback;
    instance_ = instance;
    // Events a previous run left unhandled were dropped with their post times.
    posted_ = 0;
    delivered_ = 0;
    return events_.start(&deliver, stream, reinterpret_cast<std::uintptr_t>(this));
}

bool BlockDoneRelay::post(BufferHeader& finished, std::int64_t samplesPlayed) noexcept {
    finished.queueState.store(kHeaderDone, std::memory_order_release);
    counters_.blocksPlayed.fetch_add(1, std::memory_order_relaxed);
    // With 4096 samples captured and 2048 played, the lead is 2048.
    const std::int64_t lead =
        counters_.samplesCaptured.load(std::memory_order_relaxed) - samplesPlayed;
    lowerTo(counters_.captureLeadMin, lead);
    raiseTo(counters_.captureLeadMax, lead);
    // Stored before the event is queued, as the event thread may handle it at once. Count 130 uses
    // slot 130 % 128 = 2.
    postTimes_[posted_ % kPostTimes].store(nowNs(), std::memory_order_relaxed);
    if (!events_.post(&finished)) {
        counters_.eventsDropped.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    // Not reached for a dropped event, whose slot the next post then reuses.
    ++posted_;
    return true;
}

void BlockDoneRelay::deliver(PlaybackStream* stream, StreamMessage message, std::uintptr_t instance,
                             std::uintptr_t param1, std::uintptr_t param2) {
    auto* self = reinterpret_cast<BlockDoneRelay*>(instance);
    LiveStreamCounters& counters = self->counters_;
    if (param1 != 0) {
        // A nudge carries no buffer and has no post time.
        const std::int64_t posted =
            self->postTimes_[self->delivered_ % kPostTimes].load(std::memory_order_relaxed);
        ++self->delivered_;
        const std::int64_t waited = nowNs() - posted;
        raiseTo(counters.longestEventWaitNs, waited);
        // The bound is 20,000,000 ns; a wait of exactly that is not late.
        if (waited > std::chrono::nanoseconds(kLateEventBound).count()) {
            counters.lateEvents.fetch_add(1, std::memory_order_relaxed);
        }
    }
    counters.eventThreadRealtime.store(self->events_.realtime(), std::memory_order_relaxed);
    self->callback_(stream, message, self->instance_, param1, param2);
    // Counted after the callback has returned, so an event still running is not included.
    if (param1 != 0) counters.eventsHandled.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace brimvale
