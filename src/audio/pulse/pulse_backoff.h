#pragma once
// One timer for trying something again after it failed: the connection, or a
// stream the server dropped. The pause doubles from the first to the longest,
// so a server that is gone is never asked in a busy loop, and one that is back
// is asked again within the longest pause. Mainloop thread only, or a holder
// of the connection's lock.

#include <chrono>

struct pa_time_event;

namespace brimvale {

class PulseConnection;

class PulseBackoff {
public:
    static constexpr std::chrono::milliseconds kFirst{100};
    static constexpr std::chrono::milliseconds kLongest{800};

    // Calls fire(user) on the mainloop thread after the current pause, unless
    // a call is pending already; the next pause is twice as long.
    void schedule(PulseConnection& connection, void (*fire)(void*), void* user) noexcept;
    // fire calls this first: the timer is gone once it has fired.
    void fired() noexcept { timer_ = nullptr; }
    void cancel(PulseConnection& connection) noexcept;
    // After a success, the next failure is tried again soon.
    void reset() noexcept { pause_ = kFirst; }

private:
    pa_time_event* timer_ = nullptr;
    std::chrono::milliseconds pause_ = kFirst;
};

}  // namespace brimvale
