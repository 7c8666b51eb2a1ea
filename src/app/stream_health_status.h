#pragma once
// What the status line says while the streams run, as their health changes:
// while sound cannot flow, the start-up failure text of the stream that was
// lost ("Can't open wave out device!" or "Can't open wave in device!"); once
// it flows again, the greeting. Polled on the user-interface thread; it
// answers nothing when nothing changed, so the texts of other messages (Save's)
// stand until the health changes.

#include <string_view>

#include "audio/stream_health.h"

namespace brimvale {

class StreamHealthStatus {
public:
    explicit StreamHealthStatus(std::string_view greeting) noexcept : greeting_(greeting) {}

    // After start succeeded, the streams flowing; before that, and after
    // stop, polling answers nothing.
    void started() noexcept {
        running_ = true;
        shown_ = StreamHealth::Flowing;
    }
    void stopped() noexcept { running_ = false; }

    // The text the status line is to show now that the health is now, or
    // empty to leave it as it is.
    std::string_view poll(StreamHealth now) noexcept;

private:
    std::string_view greeting_;
    bool running_ = false;
    StreamHealth shown_ = StreamHealth::Flowing;
};

}  // namespace brimvale
