#pragma once
// The hum canceller written step by step in the plainest form: every window
// index taken modulo the line length, every tap rounded through double
// precision, one pass after another. It is slow on purpose and serves as the
// oracle that the program's canceller must match bit for bit.

#include "dsp/block.h"

namespace brimvale {

class LiteralHumCanceller {
public:
    static constexpr int kLineCapacity = 1100;
    static constexpr int kCoefficientCapacity = 200;

    int configure(double sampleRate, double humFrequency) noexcept;
    void process(const Sample* input, Sample* output, int sampleCount, float feedback,
                 float gain) noexcept;

    int lineLength() const noexcept { return lineLength_; }
    int tapCount() const noexcept { return tapCount_; }
    int prefillRemaining() const noexcept { return prefillRemaining_; }
    int rawWritePos() const noexcept { return rawWritePos_; }
    int averagedWritePos() const noexcept { return averagedWritePos_; }
    const float* coefficients() const noexcept { return coefficients_; }
    const float* rawLine() const noexcept { return rawLine_; }
    const float* averagedLine() const noexcept { return averagedLine_; }

private:
    float rawLine_[kLineCapacity] = {};
    float averagedLine_[kLineCapacity] = {};
    float coefficients_[kCoefficientCapacity] = {};
    int rawWritePos_ = 0;
    int averagedWritePos_ = 0;
    int lineLength_ = 0;
    int tapCount_ = 0;
    int prefillRemaining_ = 0;
};

}  // namespace brimvale
