/*
 * Holds at most one pending timer and lengthens the pause each time one is scheduled.
 */
#include "pulse_backoff.h"

#include <algorithm>

#include "pulse_connection.h"

namespace brimvale {

void PulseBackoff::schedule(PulseConnection& connection, void (*fire)(void*), void* user) noexcept {
    if (timer_ != nullptr) return;
    timer_ = connection.startTimer(pause_, fire, user);
    // The pauses run 100, 200, 400 and 800 ms, then stay at 800 until reset.
    pause_ = std::min(pause_ * 2, kLongest);
}

void PulseBackoff::cancel(PulseConnection& connection) noexcept {
    if (timer_ != nullptr) connection.cancelTimer(timer_);
    timer_ = nullptr;
}

}  // namespace brimvale
