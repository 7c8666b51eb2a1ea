#pragma once
// The thread that runs the block pump. The audio side posts each finished
// playback buffer here (lock-free, never blocking); this thread hands them to
// the playback callback in order, one at a time. The audio callback itself
// never runs the pump: stream operations are not allowed there, and the pump
// may take longer than a callback should.

#include <atomic>
#include <cstdint>
#include <thread>

#include "spsc_queue.h"
#include "stream_layer.h"

namespace brimvale {

class BlockEventThread {
public:
    BlockEventThread() = default;
    BlockEventThread(const BlockEventThread&) = delete;
    BlockEventThread& operator=(const BlockEventThread&) = delete;
    ~BlockEventThread() { stop(); }

    // Starts the thread. Each posted header becomes one
    // callback(stream, BlockDone, instance, header, 0). False if no thread could be made.
    bool start(PlaybackCallback callback, PlaybackStream* stream, std::uintptr_t instance) noexcept;

    // Audio side, one producer at a time. False when the queue is full (the caller counts it).
    bool post(BufferHeader* finished) noexcept;

    // Any thread, never blocking: the thread runs the callback once more, with
    // header 0, after the events already posted; nudges that come before it
    // runs are folded into one. For a stream whose events wait on something
    // other than its own device.
    void nudge() noexcept;

    // Ends the thread: an event already running completes, events still queued
    // are discarded. When this returns no event runs and none can follow.
    // Not to be called from the event thread itself.
    void stop() noexcept;

    bool running() const noexcept { return thread_.joinable(); }
    std::uint64_t eventsHandled() const noexcept {
        return handled_.load(std::memory_order_acquire);
    }
    // Whether the thread got real-time scheduling (where the system allows it).
    bool realtime() const noexcept { return realtime_.load(std::memory_order_acquire); }

private:
    void run() noexcept;

    static constexpr std::size_t kQueueCapacity = 64;
    SpscQueue<BufferHeader*, kQueueCapacity> queue_;
    std::atomic<std::uint32_t> wakeups_{0};
    std::atomic<bool> stopping_{false};
    std::atomic<bool> nudged_{false};
    std::atomic<std::uint64_t> handled_{0};
    std::atomic<bool> realtime_{false};
    PlaybackCallback callback_ = nullptr;
    PlaybackStream* stream_ = nullptr;
    std::uintptr_t instance_ = 0;
    std::thread thread_;
};

}  // namespace brimvale
