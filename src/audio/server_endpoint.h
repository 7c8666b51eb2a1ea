#pragma once
// The skeleton every reconnecting sound-server client shares: one connection
// that tries again by itself after the server went away, and the streams
// living on it, each made anew whenever the connection is back and made again
// after a pause when the server drops the stream alone. A backend supplies
// the connection and what making and dropping a stream means.
//
// Connection provides, on its loop thread or to a holder of its lock:
//   using Server = ...;      what a stream is made on (a context, a core)
//   Server readyServer();    the server streams are made on now, null while
//                            not connected
//   using Timer = ...;       a one-shot timer, null for none
//   Timer startTimer(std::chrono::milliseconds, void (*)(void*), void*);
//                            calls fire(user) once on the loop thread; the
//                            timer is gone once it has fired
//   void cancelTimer(Timer); before it has fired

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>

namespace brimvale {

// One timer for trying something again after it failed: the connection, or
// a stream the server dropped. The pause doubles from the first to the
// longest, so a server that is gone is never asked in a busy loop, and one
// that is back is asked again within the longest pause.
template <typename Timer>
class ServerBackoff {
public:
    static constexpr std::chrono::milliseconds kFirst{100};
    static constexpr std::chrono::milliseconds kLongest{800};

    // Calls fire(user) on the loop thread after the current pause, unless a
    // call is pending already; the next pause is twice as long. fire calls
    // fired() first.
    template <typename Connection>
    void schedule(Connection& connection, void (*fire)(void*), void* user) noexcept {
        if (timer_ != nullptr) return;
        timer_ = connection.startTimer(pause_, fire, user);
        pause_ = std::min(pause_ * 2, kLongest);
    }
    void fired() noexcept { timer_ = nullptr; }
    template <typename Connection>
    void cancel(Connection& connection) noexcept {
        if (timer_ != nullptr) connection.cancelTimer(timer_);
        timer_ = nullptr;
    }
    // After a success, the next failure is tried again soon.
    void reset() noexcept { pause_ = kFirst; }

private:
    Timer timer_ = nullptr;
    std::chrono::milliseconds pause_ = kFirst;
};

// A stream living on the connection. Loop thread, or a holder of the lock.
template <typename Connection>
class ServerEndpoint {
public:
    using Server = typename Connection::Server;

    // The connection is (back) up: whatever stream there was belongs to the
    // old server; the stream is made anew on this one.
    void onServerReady(Server server) noexcept {
        if (closing_) return;
        retry_.cancel(connection_);
        dropStream();
        if (!makeStream(server)) retryLater();
    }
    // The server is gone: forget the stream made on it.
    virtual void onServerLost() noexcept = 0;

protected:
    explicit ServerEndpoint(Connection& connection) noexcept : connection_(connection) {}
    ~ServerEndpoint() = default;

    // Makes the stream on server; false when that failed at once.
    virtual bool makeStream(Server server) noexcept = 0;
    virtual void dropStream() noexcept = 0;
    // Makes the stream again after the backoff's next pause, unless closing.
    void retryLater() noexcept {
        if (!closing_) retry_.schedule(connection_, &onRetry, this);
    }

    Connection& connection_;
    ServerBackoff<typename Connection::Timer> retry_;  // a new stream after the server dropped it
    bool closing_ = false;

private:
    static void onRetry(void* user) noexcept {
        auto* self = static_cast<ServerEndpoint*>(user);
        self->retry_.fired();
        self->dropStream();
        // Without a connection the stream is made when the connection is back.
        const Server server = self->connection_.readyServer();
        if (server != nullptr && !self->makeStream(server)) self->retryLater();
    }
};

// The streams attached to a connection, told when it comes and goes. Fixed
// in size: a backend has one stream of each direction open at a time.
template <typename Endpoint>
class ServerEndpoints {
public:
    void attach(Endpoint& endpoint) noexcept {
        const auto free = std::find(slots_.begin(), slots_.end(), nullptr);
        if (free != slots_.end()) *free = &endpoint;
    }
    void detach(Endpoint& endpoint) noexcept {
        std::replace(slots_.begin(), slots_.end(), &endpoint, static_cast<Endpoint*>(nullptr));
    }
    template <typename Server>
    void serverReady(Server server) noexcept {
        for (Endpoint* endpoint : slots_) {
            if (endpoint != nullptr) endpoint->onServerReady(server);
        }
    }
    void serverLost() noexcept {
        for (Endpoint* endpoint : slots_) {
            if (endpoint != nullptr) endpoint->onServerLost();
        }
    }

private:
    std::array<Endpoint*, 4> slots_{};
};

}  // namespace brimvale
