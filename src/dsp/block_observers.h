#pragma once
// Several observers of the chain behind its one observer slot, shown each
// block in the order they were added. Observers are added before the streams
// start and never while they run.

#include <array>
#include <cstddef>

#include "block_observer.h"

namespace brimvale {

class BlockObservers final : public BlockObserver {
public:
    static constexpr std::size_t kMaxObservers = 4;

    // False when full.
    bool add(BlockObserver& observer) noexcept {
        if (count_ == kMaxObservers) return false;
        observers_[count_++] = &observer;
        return true;
    }

    void blockProcessed(const Sample* input, const Sample* output,
                        const SignalChain& chain) noexcept override {
        for (std::size_t i = 0; i < count_; ++i)
            observers_[i]->blockProcessed(input, output, chain);
    }

private:
    std::array<BlockObserver*, kMaxObservers> observers_{};
    std::size_t count_ = 0;
};

}  // namespace brimvale
