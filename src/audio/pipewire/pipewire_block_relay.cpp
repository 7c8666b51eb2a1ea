/*
 * Pairs finished playback buffers with filled capture buffers and calls the pump once per pair.
 * The process callbacks only record times, queue a header or add a credit, and nudge; the event
 * thread then enters through onWake, and deliverReady sends out the pairs that are complete.
 */
#include "pipewire_block_relay.h"

#include <algorithm>
#include <chrono>

#include "pipewire_stream_rules.h"

namespace brimvale {
namespace {

// An event handled later than this after both its buffers were ready is
// counted late: the graph then still holds most of the next block.
constexpr std::chrono::milliseconds kLateEventBound{20};

void raiseTo(std::atomic<std::int64_t>& highest, std::int64_t value) noexcept {
    std::int64_t seen = highest.load(std::memory_order_relaxed);
    // A failed exchange reloads seen, so the loop ends once value is stored or a higher one is
    // there: with value 8, if seen goes from 5 to 9, nothing is written.
    while (value > seen && !highest.compare_exchange_weak(seen, value, std::memory_order_relaxed)) {
    }
}

void lowerTo(std::atomic<std::int64_t>& lowest, std::int64_t value) noexcept {
    std::int64_t seen = lowest.load(std::memory_order_relaxed);
    while (value < seen && !lowest.compare_exchange_weak(seen, value, std::memory_order_relaxed)) {
    }
}

}  // namespace

bool PipewireBlockRelay::start(PlaybackCallback callback, PlaybackStream* stream,
                               std::uintptr_t instance) noexcept {
    callback_ = callback;
    stream_ = stream;
    instance_ = instance;
    while (played_.pop()) {
    }
    // The callback fields are set before this, since the event thread reads them. The relay itself
    // travels as the instance, which onWake casts back.
    return events_.start(&onWake, stream, reinterpret_cast<std::uintptr_t>(this));
}

void PipewireBlockRelay::stop() noexcept { events_.stop(); }

void PipewireBlockRelay::played(BufferHeader& header, std::int64_t playedUpTo) noexcept {
    playedAt_[playedCount_ % kCapacity].store(pipewire_rules::steadyNs(),
                                              std::memory_order_relaxed);
    playedUpTo_[playedCount_ % kCapacity].store(playedUpTo, std::memory_order_relaxed);
    // The time and position are stored before the push, so they are in place when the event thread
    // pops the header.
    if (!played_.push(&header)) {
        counters_.eventsDropped.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    ++playedCount_;
    events_.nudge();
}

void PipewireBlockRelay::captured() noexcept {
    // Stored before the credit is released, so a thread that sees the credit sees this time or a
    // later one.
    lastCreditAt_.store(pipewire_rules::steadyNs(), std::memory_order_relaxed);
    credits_.fetch_add(1, std::memory_order_acq_rel);
    events_.nudge();
}

void PipewireBlockRelay::onWake(PlaybackStream*, StreamMessage, std::uintptr_t instance,
                                std::uintptr_t, std::uintptr_t) {
    reinterpret_cast<PipewireBlockRelay*>(instance)->deliverReady();
}

void PipewireBlockRelay::deliverReady() noexcept {
    counters_.eventThreadRealtime.store(events_.realtime(), std::memory_order_relaxed);
    while (credits_.load(std::memory_order_acquire) > 0) {
        const auto header = played_.pop();
        // The credit is checked first, so no header is popped without one. With a credit but no
        // header, the credit stays for a later wake.
        if (!header) return;
        credits_.fetch_sub(1, std::memory_order_acq_rel);
        const std::size_t slot = deliveredCount_ % kCapacity;
        ++deliveredCount_;
        // The wait counts from the later of the two: played at 100 ms, credited at 112 ms and
        // handled at 130 ms makes 18 ms, which is not late.
        const std::int64_t ready = std::max(playedAt_[slot].load(std::memory_order_relaxed),
                                            lastCreditAt_.load(std::memory_order_relaxed));
        // The pump reads the matching input now: how far capture is ahead of it.
        const std::int64_t lead = counters_.samplesCaptured.load(std::memory_order_relaxed) -
                                  playedUpTo_[slot].load(std::memory_order_relaxed);
        lowerTo(counters_.captureLeadMin, lead);
        raiseTo(counters_.captureLeadMax, lead);
        const std::int64_t waited = pipewire_rules::steadyNs() - ready;
        raiseTo(counters_.longestEventWaitNs, waited);
        if (waited > std::chrono::nanoseconds(kLateEventBound).count()) {
            counters_.lateEvents.fetch_add(1, std::memory_order_relaxed);
        }
        callback_(stream_, StreamMessage::BlockDone, instance_,
                  reinterpret_cast<std::uintptr_t>(*header), 0);
        counters_.eventsHandled.fetch_add(1, std::memory_order_relaxed);
    }
}

}  // namespace brimvale
