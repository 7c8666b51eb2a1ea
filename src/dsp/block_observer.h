#pragma once
// Whatever looks at each block the signal chain has just written: the spectrum
// window's tap. It is called on the block-event thread right after the block,
// so it must never allocate, lock or wait.

#include "block.h"

namespace brimvale {

struct SignalChain;

class BlockObserver {
public:
    virtual void blockProcessed(const Sample* input, const Sample* output,
                                const SignalChain& chain) noexcept = 0;

protected:
    ~BlockObserver() = default;
};

}  // namespace brimvale
