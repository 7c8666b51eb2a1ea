#pragma once
// The hum canceller written step by step in the plainest form: every window
// index taken modulo the line length, every tap rounded through double
// precision, one pass after another, and the stability guard sample by sample
// as hum_canceller.h words it. It is slow on purpose and serves as the oracle
// that the program's canceller must match bit for bit.

#include <cstdint>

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

    // The stability guard, as HumCanceller's.
    void setGuardEnabled(bool on) noexcept { guardWanted_ = on; }
    std::uint64_t guardActions() const noexcept { return guardActions_; }
    float feedbackCeiling() const noexcept { return ceiling_; }
    std::int64_t guardEstimateEnergy() const noexcept { return windowE_; }
    std::int64_t guardInputEnergy() const noexcept { return heldX_; }
    std::int32_t guardInputPeak() const noexcept { return heldPeakX_; }

private:
    float rawLine_[kLineCapacity] = {};
    float averagedLine_[kLineCapacity] = {};
    float coefficients_[kCoefficientCapacity] = {};
    int rawWritePos_ = 0;
    int averagedWritePos_ = 0;
    int lineLength_ = 0;
    int tapCount_ = 0;
    int prefillRemaining_ = 0;

    void endGuardWindow(float feedbackInUse) noexcept;
    void guardTest(float feedbackInUse) noexcept;
    void guardStep(float feedbackInUse) noexcept;

    bool guardWanted_ = true;
    bool guardOn_ = true;
    int guardWindow_ = 1;  // the period
    int windowCount_ = 0;  // samples of the current window
    std::int64_t windowE_ = 0;
    std::int64_t windowX_ = 0;
    std::int32_t peakE_ = 0;  // since the last test
    std::int32_t peakX_ = 0;  // of the current window
    std::int64_t heldX_ = 0;
    std::int32_t heldPeakX_ = 0;
    float ceiling_ = 0.0f;
    std::uint64_t guardActions_ = 0;
};

}  // namespace brimvale
