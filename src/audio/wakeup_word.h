#pragma once
// Sleeping on a 32-bit word until another thread changes it and wakes us, on
// the system's own primitive: a futex on Linux, WaitOnAddress on Windows.
// Waking never blocks or takes a lock, so the audio side may do it. (The
// standard library's atomic wait takes a lock to wake on Windows, and GCC 12's
// version there can miss a wake-up.)

#include <atomic>
#include <cstdint>

namespace brimvale {

// Returns when word no longer holds seen, or spuriously; callers re-check.
void waitWhileEquals(const std::atomic<std::uint32_t>& word, std::uint32_t seen) noexcept;
// Wakes one thread waiting on word.
void wakeOne(std::atomic<std::uint32_t>& word) noexcept;

}  // namespace brimvale
