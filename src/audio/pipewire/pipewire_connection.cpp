/*
 * Runs one PipeWire thread loop with a context and at most one core, and replaces the core after
 * the daemon goes away. connect starts the loop and waits until onCoreDone sees the first sync
 * answered. A broken connection reaches onCoreError, which arms a timer; coreLost then tells the
 * endpoints, drops the core and schedules a retry, which passes through startCore and onCoreDone
 * again. core_, ready_ and keepTrying_ change with the loop's lock held or on the loop thread,
 * while the atomics may be read from any thread.
 */
#include "pipewire_connection.h"

#include <pipewire/core.h>
#include <pipewire/pipewire.h>
#include <pipewire/thread-loop.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <new>

#include "pipewire_identity.h"

namespace brimvale {
namespace {

constexpr std::int64_t kNsPerSecond = 1'000'000'000;

timespec after(std::chrono::nanoseconds delay) noexcept {
    const std::int64_t ns = delay.count() > 0 ? delay.count() : 1;  // zero would disarm
    // tv_nsec has to stay below one second, hence the split: 1500 ms becomes 1 s and 500,000,000
    // ns.
    return timespec{static_cast<time_t>(ns / kNsPerSecond), static_cast<long>(ns % kNsPerSecond)};
}

}  // namespace

PipewireConnection::PipewireConnection() noexcept {
    pw_init(nullptr, nullptr);
    loop_ = pw_thread_loop_new("brimvale-pw", nullptr);
    // A failure here leaves loop_ or context_ null, and connect returns false on either.
    if (loop_ == nullptr) return;
    context_ = pw_context_new(pw_thread_loop_get_loop(loop_),
                              pipewire_identity::applicationProperties(), 0);
}

PipewireConnection::~PipewireConnection() {
    if (loop_ != nullptr) {
        if (running_) {
            {
                const Lock lock(*this);
                keepTrying_ = false;
                retry_.cancel(*this);
                if (lossTimer_ != nullptr) destroyTimer(lossTimer_);
                lossTimer_ = nullptr;
                dropCore();
            }
            // Stopped with the lock released: stopping joins the loop thread, which needs the lock
            // to finish its turn. The context goes after the thread has ended, and the loop it was
            // made on goes last.
            pw_thread_loop_stop(loop_);
        }
        if (context_ != nullptr) pw_context_destroy(context_);
        pw_thread_loop_destroy(loop_);
    }
    pw_deinit();
}

PipewireConnection::Lock::Lock(PipewireConnection& connection) noexcept : loop_(connection.loop_) {
    pw_thread_loop_lock(loop_);
}

PipewireConnection::Lock::~Lock() { pw_thread_loop_unlock(loop_); }

bool PipewireConnection::connect(std::chrono::milliseconds timeout) noexcept {
    if (loop_ == nullptr || context_ == nullptr) return false;
    if (!running_) {
        if (pw_thread_loop_start(loop_) < 0) return false;
        running_ = true;
    }
    const Lock lock(*this);
    // Made before the core, because onCoreError arms it without a null check; a repeated connect
    // keeps the one it has.
    if (lossTimer_ == nullptr) lossTimer_ = addTimer(&onLossTimer, this);
    if (lossTimer_ == nullptr || !startCore()) return false;
    // The wait gives up the lock, so the loop thread can run onCoreDone. If the connection breaks
    // meanwhile, coreLost clears core_ and the wait ends before the timeout.
    waitUntil([this] { return ready_ || core_ == nullptr; }, timeout);
    if (!ready_) {
        dropCore();
        return false;
    }
    // Set after the first answer, so that onCoreDone does not count the first connection as a
    // reconnect and a failed first try schedules no retry.
    keepTrying_ = true;
    return true;
}

void PipewireConnection::signal() noexcept { pw_thread_loop_signal(loop_, false); }

// An absolute time on the loop's clock: waitUntil takes it once, so repeated wake-ups do not
// stretch the timeout.
std::int64_t PipewireConnection::deadlineAfter(std::chrono::milliseconds timeout) noexcept {
    timespec when{};
    pw_thread_loop_get_time(loop_, &when,
                            std::chrono::duration_cast<std::chrono::nanoseconds>(timeout).count());
    return std::int64_t{when.tv_sec} * kNsPerSecond + when.tv_nsec;
}

bool PipewireConnection::waitBefore(std::int64_t deadline) noexcept {
    timespec when{static_cast<time_t>(deadline / kNsPerSecond),
                  static_cast<long>(deadline % kNsPerSecond)};
    // Zero means some signal came, not that the awaited condition holds; waitUntil tests that
    // again.
    return pw_thread_loop_timed_wait_full(loop_, &when) == 0;
}

spa_source* PipewireConnection::addTimer(void (*fire)(void*, std::uint64_t), void* user) noexcept {
    return pw_loop_add_timer(pw_thread_loop_get_loop(loop_), fire, user);
}

void PipewireConnection::armTimer(spa_source* timer, std::chrono::nanoseconds delay) noexcept {
    timespec value = after(delay);
    // The null interval makes the timer fire once per arming, and false makes the value relative
    // to now.
    pw_loop_update_timer(pw_thread_loop_get_loop(loop_), timer, &value, nullptr, false);
}

void PipewireConnection::destroyTimer(spa_source* timer) noexcept {
    pw_loop_destroy_source(pw_thread_loop_get_loop(loop_), timer);
}

// The source carries this record's address as its user data, so the record must outlive the
// source. It is freed by cancelTimer or, once fired, by onOneShot; a handle that has fired must
// not be cancelled.
struct PipewireConnection::OneShot {
    PipewireConnection& connection;
    spa_source* source;
    void (*fire)(void*);
    void* user;
};

PipewireConnection::OneShot* PipewireConnection::startTimer(std::chrono::milliseconds delay,
                                                            void (*fire)(void*),
                                                            void* user) noexcept {
    auto* timer = new (std::nothrow) OneShot{*this, nullptr, fire, user};
    if (timer == nullptr) return nullptr;
    timer->source = addTimer(&onOneShot, timer);
    if (timer->source == nullptr) {
        delete timer;
        return nullptr;
    }
    armTimer(timer->source, delay);
    return timer;
}

void PipewireConnection::cancelTimer(OneShot* timer) noexcept {
    if (timer == nullptr) return;
    destroyTimer(timer->source);
    delete timer;
}

void PipewireConnection::onOneShot(void* user, std::uint64_t) noexcept {
    auto* timer = static_cast<OneShot*>(user);
    // Copied first, since the record is gone before fire runs. fire may then start a new timer, as
    // onRetry does, without meeting the old one.
    const OneShot call = *timer;
    // A source may be destroyed from the loop's own context, its callback included.
    call.connection.destroyTimer(call.source);
    delete timer;
    call.fire(call.user);
}

const pw_core_events& PipewireConnection::coreEvents() noexcept {
    // Static because the listener keeps a pointer to the table; events left null are skipped.
    static const pw_core_events table = [] {
        pw_core_events made{};
        made.version = PW_VERSION_CORE_EVENTS;
        made.done = &onCoreDone;
        made.error = &onCoreError;
        return made;
    }();
    return table;
}

bool PipewireConnection::startCore() noexcept {
    dropCore();
    // Where no daemon listens the socket refuses at once: no waiting here.
    core_ = pw_context_connect(context_, pipewire_identity::applicationProperties(), 0);
    if (core_ == nullptr) return false;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wold-style-cast"  // libpipewire's method macros
    pw_core_add_listener(core_, &coreListener_, &coreEvents(), this);
    // True from here means only that the connection is begun. The daemon's answer carries this
    // number back, and onCoreDone sets ready_ when it matches.
    syncSeq_ = pw_core_sync(core_, PW_ID_CORE, 0);
#pragma GCC diagnostic pop
    return true;
}

void PipewireConnection::dropCore() noexcept {
    if (core_ == nullptr) return;
    // Unhooked before the disconnect, so that taking the core down cannot call back into this
    // object.
    spa_hook_remove(&coreListener_);
    coreListener_ = spa_hook{};
    pw_core_disconnect(core_);
    core_ = nullptr;
    ready_ = false;
    connected_.store(false, std::memory_order_release);
}

void PipewireConnection::onCoreDone(void* user, std::uint32_t id, int seq) noexcept {
    auto* self = static_cast<PipewireConnection*>(user);
    if (id != PW_ID_CORE || seq != self->syncSeq_ || self->ready_) return;
    self->ready_ = true;
    self->connected_.store(true, std::memory_order_release);
    // The backoff is reset by an answered sync, not by an opened socket: a daemon that accepts and
    // then dies still counts as a failed try.
    self->retry_.reset();
    if (self->keepTrying_) {
        self->reconnects_.fetch_add(1, std::memory_order_relaxed);
        self->endpoints_.serverReady(self->core_);
    }
    self->signal();
}

void PipewireConnection::onCoreError(void* user, std::uint32_t id, int, int res,
                                     const char*) noexcept {
    auto* self = static_cast<PipewireConnection*>(user);
    // Errors of single objects reach their own listeners; only a broken
    // connection is the core's business.
    if (id != PW_ID_CORE || res != -EPIPE) return;
    // Cleared ahead of the teardown: a stream that fails from now on sees connected() false and
    // leaves its recovery to the connection.
    self->connected_.store(false, std::memory_order_release);
    // The core and the streams on it are taken down outside the core's own
    // callback, on the loop's next turn.
    self->armTimer(self->lossTimer_, std::chrono::nanoseconds(1));
    self->signal();
}

void PipewireConnection::onLossTimer(void* user, std::uint64_t) noexcept {
    static_cast<PipewireConnection*>(user)->coreLost();
}

void PipewireConnection::coreLost() noexcept {
    if (core_ == nullptr) return;
    // A core lost before it answered was not announced to the endpoints, so they are not told of
    // its loss; the retry below is scheduled all the same.
    const bool wasReady = ready_;
    if (wasReady && keepTrying_) {
        endpoints_.serverLost();
    }
    dropCore();
    if (keepTrying_) retry_.schedule(*this, &onRetry, this);
    signal();
}

void PipewireConnection::onRetry(void* user) noexcept {
    auto* self = static_cast<PipewireConnection*>(user);
    // onOneShot has already deleted the timer, so the backoff must hear that it is spent before
    // another is scheduled.
    self->retry_.fired();
    if (!self->keepTrying_) return;
    // A core that starts but breaks before answering is handled by coreLost, which schedules the
    // next try.
    if (!self->startCore()) self->retry_.schedule(*self, &onRetry, self);
}

}  // namespace brimvale
