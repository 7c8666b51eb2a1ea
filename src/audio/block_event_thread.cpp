#include "block_event_thread.h"

#include <system_error>

#include "audio_thread_priority.h"
#include "wakeup_word.h"

namespace brimvale {

bool BlockEventThread::start(PlaybackCallback callback, PlaybackStream* stream,
                             std::uintptr_t instance) noexcept {
    if (thread_.joinable()) return false;
    callback_ = callback;
    stream_ = stream;
    instance_ = instance;
    stopping_.store(false, std::memory_order_relaxed);
    nudged_.store(false, std::memory_order_relaxed);
    try {
        thread_ = std::thread([this] { run(); });
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

bool BlockEventThread::post(BufferHeader* finished) noexcept {
    if (!queue_.push(finished)) return false;
    wakeups_.fetch_add(1, std::memory_order_release);
    wakeOne(wakeups_);
    return true;
}

void BlockEventThread::nudge() noexcept {
    if (nudged_.exchange(true, std::memory_order_acq_rel)) return;
    wakeups_.fetch_add(1, std::memory_order_release);
    wakeOne(wakeups_);
}

void BlockEventThread::stop() noexcept {
    if (!thread_.joinable()) return;
    stopping_.store(true, std::memory_order_release);
    wakeups_.fetch_add(1, std::memory_order_release);
    wakeOne(wakeups_);
    // After the join the thread has left run(): the event it was handling, if
    // any, has completed, and it checks stopping_ before every further event.
    thread_.join();
    while (queue_.pop()) {
    }
}

void BlockEventThread::run() noexcept {
    realtime_.store(enterAudioPriority(), std::memory_order_release);
    for (;;) {
        const std::uint32_t seen = wakeups_.load(std::memory_order_acquire);
        for (;;) {
            if (stopping_.load(std::memory_order_acquire)) {
                leaveAudioPriority();
                return;
            }
            const auto finished = queue_.pop();
            if (!finished) {
                // Taken after the wake-up count was read: a nudge that comes
                // later changes the count, so the wait returns at once.
                if (!nudged_.exchange(false, std::memory_order_acq_rel)) break;
                callback_(stream_, StreamMessage::BlockDone, instance_, 0, 0);
                continue;
            }
            callback_(stream_, StreamMessage::BlockDone, instance_,
                      reinterpret_cast<std::uintptr_t>(*finished), 0);
            handled_.fetch_add(1, std::memory_order_release);
        }
        waitWhileEquals(wakeups_, seen);
    }
}

}  // namespace brimvale
