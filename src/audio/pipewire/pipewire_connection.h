#pragma once
// One connection to the PipeWire daemon: a pw_thread_loop, one context and
// its core, shared by both streams. When the daemon goes away the connection
// tries again by itself, waiting longer after each failed try (never a busy
// loop), and tells its streams when it is back.
//
// Every libpipewire call from a thread other than the loop's is made while
// holding the loop's lock (PipewireConnection::Lock). The loop thread holds
// it whenever it runs a callback; the streams' process callbacks run on the
// context's data thread and never take it.

#include <spa/utils/hook.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>

#include "audio/server_endpoint.h"

struct pw_thread_loop;
struct pw_context;
struct pw_core;
struct pw_core_events;
struct spa_source;

namespace brimvale {

class PipewireConnection;
// A stream living on the core (audio/server_endpoint.h).
using PipewireEndpoint = ServerEndpoint<PipewireConnection>;

class PipewireConnection {
public:
    PipewireConnection() noexcept;
    ~PipewireConnection();
    PipewireConnection(const PipewireConnection&) = delete;
    PipewireConnection& operator=(const PipewireConnection&) = delete;

    // Starts the loop thread and connects. True when a daemon answered within
    // timeout; when none did, nothing keeps trying.
    bool connect(std::chrono::milliseconds timeout) noexcept;

    class Lock {
    public:
        explicit Lock(PipewireConnection& connection) noexcept;
        ~Lock();
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        pw_thread_loop* loop_;
    };

    using Server = pw_core*;
    struct OneShot;
    using Timer = OneShot*;

    // The following with the lock held, or on the loop thread.
    pw_core* core() const noexcept { return ready_ ? core_ : nullptr; }
    pw_core* readyServer() const noexcept { return core(); }
    void attach(PipewireEndpoint& endpoint) noexcept { endpoints_.attach(endpoint); }
    void detach(PipewireEndpoint& endpoint) noexcept { endpoints_.detach(endpoint); }
    // Releases the lock until done() holds or timeout passes; whether done() holds.
    template <typename Done>
    bool waitUntil(Done done, std::chrono::milliseconds timeout) noexcept {
        const std::int64_t deadline = deadlineAfter(timeout);
        while (!done()) {
            if (!waitBefore(deadline)) break;
        }
        return done();
    }
    // Wakes waitUntil on the other threads.
    void signal() noexcept;
    // A timer on the loop: fire(user, expirations) on the loop thread once
    // armed; destroy it with destroyTimer.
    spa_source* addTimer(void (*fire)(void*, std::uint64_t), void* user) noexcept;
    void armTimer(spa_source* timer, std::chrono::nanoseconds delay) noexcept;
    void destroyTimer(spa_source* timer) noexcept;
    // Calls fire(user) once on the loop thread after delay, unless cancelled
    // before with cancelTimer; null when no timer could be made.
    OneShot* startTimer(std::chrono::milliseconds delay, void (*fire)(void*), void* user) noexcept;
    void cancelTimer(OneShot* timer) noexcept;

    // Any thread.
    // Times the connection was made again after the daemon went away.
    std::uint64_t reconnects() const noexcept {
        return reconnects_.load(std::memory_order_relaxed);
    }
    // Whether a connection is up now.
    bool connected() const noexcept { return connected_.load(std::memory_order_acquire); }

private:
    std::int64_t deadlineAfter(std::chrono::milliseconds timeout) noexcept;
    // Waits for a signal until deadline; false once it has passed.
    bool waitBefore(std::int64_t deadline) noexcept;
    bool startCore() noexcept;
    void dropCore() noexcept;
    void coreLost() noexcept;
    static const pw_core_events& coreEvents() noexcept;
    static void onCoreDone(void* user, std::uint32_t id, int seq) noexcept;
    static void onCoreError(void* user, std::uint32_t id, int seq, int res,
                            const char* message) noexcept;
    static void onLossTimer(void* user, std::uint64_t expirations) noexcept;
    static void onRetry(void* user) noexcept;
    static void onOneShot(void* user, std::uint64_t expirations) noexcept;

    pw_thread_loop* loop_ = nullptr;
    pw_context* context_ = nullptr;
    pw_core* core_ = nullptr;
    spa_hook coreListener_{};
    spa_source* lossTimer_ = nullptr;  // handles a loss outside the core's own callback
    int syncSeq_ = -1;
    bool running_ = false;           // the loop thread runs
    bool ready_ = false;             // the current core answered its first sync
    bool keepTrying_ = false;        // the first connection was made: reconnect on loss
    ServerBackoff<OneShot*> retry_;  // a new core after the daemon went away
    ServerEndpoints<PipewireEndpoint> endpoints_;
    std::atomic<std::uint64_t> reconnects_{0};
    std::atomic<bool> connected_{false};
};

}  // namespace brimvale
