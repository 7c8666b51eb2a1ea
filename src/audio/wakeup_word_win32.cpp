#include <windows.h>

#include "wakeup_word.h"

namespace brimvale {

static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t) &&
              std::atomic<std::uint32_t>::is_always_lock_free);

void waitWhileEquals(const std::atomic<std::uint32_t>& word, std::uint32_t seen) noexcept {
    // The system compares the word with seen under its own lock before it sleeps,
    // so a change (and its wake) that came first is never missed.
    WaitOnAddress(const_cast<std::atomic<std::uint32_t>*>(&word), &seen, sizeof seen, INFINITE);
}

void wakeOne(std::atomic<std::uint32_t>& word) noexcept { WakeByAddressSingle(&word); }

}  // namespace brimvale
