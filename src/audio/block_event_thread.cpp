#include "block_event_thread.h"

#include <pthread.h>
#include <sched.h>

#include <system_error>

namespace brimvale {
namespace {

// A modest real-time priority: above ordinary work so a loaded machine does
// not make us late, below the audio server's own threads.
constexpr int kEventThreadPriority = 10;

bool tryRealtimeScheduling() noexcept {
    sched_param param{};
    param.sched_priority = kEventThreadPriority;
    return pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
}

}  // namespace

bool BlockEventThread::start(PlaybackCallback callback, PlaybackStream* stream,
                             std::uintptr_t instance) noexcept {
    if (thread_.joinable()) return false;
    callback_ = callback;
    stream_ = stream;
    instance_ = instance;
    stopping_.store(false, std::memory_order_relaxed);
    try {
        thread_ = std::thread([this] { run(); });
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

bool BlockEventThread::post(BufferHeader* finished) noexcept {
    if (!queue_.push(finished)) {
        dropped_.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    wakeups_.fetch_add(1, std::memory_order_release);
    wakeups_.notify_one();
    return true;
}

void BlockEventThread::stop() noexcept {
    if (!thread_.joinable()) return;
    stopping_.store(true, std::memory_order_release);
    wakeups_.fetch_add(1, std::memory_order_release);
    wakeups_.notify_one();
    // After the join the thread has left run(): the event it was handling, if
    // any, has completed, and it checks stopping_ before every further event.
    thread_.join();
    while (queue_.pop()) {
    }
}

void BlockEventThread::run() noexcept {
    realtime_.store(tryRealtimeScheduling(), std::memory_order_release);
    for (;;) {
        const std::uint32_t seen = wakeups_.load(std::memory_order_acquire);
        for (;;) {
            if (stopping_.load(std::memory_order_acquire)) return;
            const auto finished = queue_.pop();
            if (!finished) break;
            callback_(stream_, StreamMessage::BlockDone, instance_,
                      reinterpret_cast<std::uintptr_t>(*finished), 0);
            handled_.fetch_add(1, std::memory_order_release);
        }
        wakeups_.wait(seen, std::memory_order_acquire);
    }
}

}  // namespace brimvale
