#pragma once
// Bounded lock-free queue for one producer thread and one consumer thread.
// Storage is fixed at compile time; push and pop never allocate or block.

#include <array>
#include <atomic>
#include <cstddef>
#include <optional>

namespace brimvale {

template <typename T, std::size_t Capacity>
class SpscQueue {
    static_assert(Capacity >= 2 && (Capacity & (Capacity - 1)) == 0, "power of two");

public:
    // Producer only. False when full.
    bool push(const T& value) noexcept {
        const std::size_t tail = tail_.load(std::memory_order_relaxed);
        if (tail - head_.load(std::memory_order_acquire) == Capacity) return false;
        slots_[tail & (Capacity - 1)] = value;
        tail_.store(tail + 1, std::memory_order_release);
        return true;
    }

    // Consumer only.
    std::optional<T> pop() noexcept {
        const std::size_t head = head_.load(std::memory_order_relaxed);
        if (head == tail_.load(std::memory_order_acquire)) return std::nullopt;
        T value = slots_[head & (Capacity - 1)];
        head_.store(head + 1, std::memory_order_release);
        return value;
    }

    // Consumer only: the element pop would return, without removing it.
    const T* front() const noexcept {
        const std::size_t head = head_.load(std::memory_order_relaxed);
        if (head == tail_.load(std::memory_order_acquire)) return nullptr;
        return &slots_[head & (Capacity - 1)];
    }

    // While neither side moves (for checks): each queued element, front first.
    template <typename Visit>
    void forEach(Visit&& visit) const {
        const std::size_t tail = tail_.load(std::memory_order_acquire);
        for (std::size_t i = head_.load(std::memory_order_acquire); i != tail; ++i) {
            visit(slots_[i & (Capacity - 1)]);
        }
    }

    bool empty() const noexcept {
        return head_.load(std::memory_order_acquire) == tail_.load(std::memory_order_acquire);
    }

private:
    alignas(64) std::atomic<std::size_t> head_{0};
    alignas(64) std::atomic<std::size_t> tail_{0};
    std::array<T, Capacity> slots_{};
};

}  // namespace brimvale
