#pragma once
// One connection to the desktop's sound server over its native protocol: a
// libpulse threaded mainloop and one context, shared by both streams. When the
// server goes away the connection tries again by itself, waiting longer after
// each failed try (never a busy loop), and tells its streams when it is back.
//
// Every libpulse call from a thread other than the mainloop's is made while
// holding the mainloop lock (PulseConnection::Lock). The mainloop thread holds
// it whenever it runs a callback, and releases it while it waits for the
// server; the audio side never takes it.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>

#include "audio/server_endpoint.h"
#include "pulse_buffer_plan.h"

struct pa_threaded_mainloop;
struct pa_context;
struct pa_time_event;
struct pa_server_info;

namespace brimvale {

class PulseConnection;
// A stream living on the connection (audio/server_endpoint.h).
using PulseEndpoint = ServerEndpoint<PulseConnection>;

class PulseConnection {
public:
    PulseConnection() noexcept;
    ~PulseConnection();
    PulseConnection(const PulseConnection&) = delete;
    PulseConnection& operator=(const PulseConnection&) = delete;

    // Starts the mainloop thread and connects. True when the server answered
    // within timeout; when it did not, nothing keeps trying.
    bool connect(std::chrono::milliseconds timeout) noexcept;

    class Lock {
    public:
        explicit Lock(PulseConnection& connection) noexcept;
        ~Lock();
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        pa_threaded_mainloop* mainloop_;
    };

    using Server = pa_context*;
    using Timer = pa_time_event*;

    // The following with the lock held, or on the mainloop thread.
    pa_context* context() const noexcept { return context_; }
    // Connected, and the server has said who it is.
    bool ready() const noexcept;
    // The context streams are made on now, null while not ready.
    pa_context* readyServer() const noexcept { return ready() ? context_ : nullptr; }
    // Which server answered; meaningful while ready().
    PulseServerKind server() const noexcept { return server_; }
    void attach(PulseEndpoint& endpoint) noexcept { endpoints_.attach(endpoint); }
    void detach(PulseEndpoint& endpoint) noexcept { endpoints_.detach(endpoint); }
    // Releases the lock until done() holds or timeout passes; whether done() holds.
    template <typename Done>
    bool waitUntil(Done done, std::chrono::milliseconds timeout) noexcept {
        TimeoutFlag timedOut(*this, timeout);
        while (!done() && !timedOut.fired) wait();
        return done();
    }
    // Wakes waitUntil on the other threads (mainloop thread).
    void signal() noexcept;
    // Calls fire(user) on the mainloop thread after delay; cancel before it fires
    // with cancelTimer. The handle is freed once it has fired.
    pa_time_event* startTimer(std::chrono::milliseconds delay, void (*fire)(void*),
                              void* user) noexcept;
    void cancelTimer(pa_time_event* timer) noexcept;
    pa_threaded_mainloop* mainloop() const noexcept { return mainloop_; }

    // Any thread: times the connection was made again after the server went away.
    std::uint64_t reconnects() const noexcept {
        return reconnects_.load(std::memory_order_relaxed);
    }
    // Whether a connection is up now.
    bool connected() const noexcept { return connected_.load(std::memory_order_acquire); }

private:
    struct TimeoutFlag {
        TimeoutFlag(PulseConnection& connection, std::chrono::milliseconds timeout) noexcept;
        ~TimeoutFlag();
        static void onFire(void* user) noexcept;
        PulseConnection& connection;
        pa_time_event* timer = nullptr;
        bool fired = false;
    };

    void wait() noexcept;
    bool startContext() noexcept;
    void dropContext() noexcept;
    void scheduleRetry() noexcept;
    static void onContextState(pa_context* context, void* user) noexcept;
    static void onServerInfo(pa_context* context, const pa_server_info* info, void* user) noexcept;
    static void onRetry(void* user) noexcept;

    pa_threaded_mainloop* mainloop_ = nullptr;
    pa_context* context_ = nullptr;
    bool running_ = false;      // the mainloop thread runs
    bool keepTrying_ = false;   // the first connection was made: reconnect on loss
    bool wasReady_ = false;     // the current context had reached ready
    bool serverKnown_ = false;  // the current context's server has said who it is
    PulseServerKind server_ = PulseServerKind::PipewirePulse;
    ServerBackoff<pa_time_event*> retry_;  // a new context after the server went away
    ServerEndpoints<PulseEndpoint> endpoints_;
    std::atomic<std::uint64_t> reconnects_{0};
    std::atomic<bool> connected_{false};
};

}  // namespace brimvale
