#include "wakeup_word.h"

namespace brimvale {

// libstdc++ waits on a futex here, without a lock.
void waitWhileEquals(const std::atomic<std::uint32_t>& word, std::uint32_t seen) noexcept {
    word.wait(seen, std::memory_order_acquire);
}

void wakeOne(std::atomic<std::uint32_t>& word) noexcept { word.notify_one(); }

}  // namespace brimvale
