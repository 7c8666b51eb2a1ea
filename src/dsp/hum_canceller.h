#pragma once
// Adaptive mains-hum canceller: predicts each sample from the input one hum period
// earlier through a short LMS-adapted FIR filter and subtracts the prediction.
//
// The arithmetic is done in double precision and rounded to single precision at
// fixed points, so results are reproducible bit for bit. All storage is inside
// the object; neither operation allocates. One instance serves one channel.

#include <cstdint>

#include "block.h"
#include "hum_canceller_kernel.h"

namespace brimvale {

// How the cancelling path is computed; every kernel gives the same results bit for bit.
enum class CancelKernel {
    Portable,  // plain C++, each tap rounded through double precision
    Fused,     // fused multiply-add chains checked tap by tap (x86-64 with AVX2 and FMA)
};

class HumCanceller {
public:
    static constexpr int kLineCapacity = 1100;
    static constexpr int kCoefficientCapacity = 200;
    static constexpr double kMinSampleRate = 8000.0;
    static constexpr double kMaxSampleRate = 48000.0;
    static constexpr double kMinHumFrequency = 50.0;
    static constexpr double kMaxHumFrequency = 60.0;

    // Restarts the canceller for the given rate and mains frequency: the filter
    // becomes a pure one-period delay and the next lineLength-1 samples prefill
    // the lines (output silence). Returns 0 when accepted; 1 when an argument is
    // out of range or NaN, in which case nothing changes.
    int configure(double sampleRate, double humFrequency) noexcept;

    // Cancels sampleCount samples, continuing where the previous call stopped.
    // feedback (0..1) sets how much of the averaged line is the filter's own
    // estimate; gain scales the output. Output samples lie within +-32000.
    // Only after an accepted configure; never concurrently with configure.
    void process(const Sample* input, Sample* output, int sampleCount, float feedback,
                 float gain) noexcept;

    // State, for tests and diagnostics.
    int lineLength() const noexcept { return lineLength_; }
    int halfWidth() const noexcept { return (tapCount_ - 1) / 2; }
    int period() const noexcept { return lineLength_ == 0 ? 0 : lineLength_ - halfWidth() - 1; }
    int tapCount() const noexcept { return tapCount_; }
    int prefillRemaining() const noexcept { return prefillRemaining_; }
    int rawWritePos() const noexcept { return rawWritePos_; }
    int averagedWritePos() const noexcept { return averagedWritePos_; }
    const float* coefficients() const noexcept { return coefficients_; }
    const float* rawLine() const noexcept { return rawLine_; }
    const float* averagedLine() const noexcept { return averagedLine_; }

    // The kernel in use: the fastest this processor supports unless chosen.
    CancelKernel kernel() const noexcept { return kernel_; }
    // Chooses the kernel (tests compare them); false, and no change, when this
    // processor cannot run it.
    bool useKernel(CancelKernel kernel) noexcept;
    static bool kernelSupported(CancelKernel kernel) noexcept;
    // Filter sums in which the Fused kernel found a tap off the defined rounding
    // and which it therefore redid tap by tap, since construction. Rare.
    std::uint64_t redoneSums() const noexcept { return redoneSums_; }

private:
    // The cancelling path for samples [begin, end): the inner loops live here.
    void cancel(const Sample* input, Sample* output, int begin, int end, float feedback,
                float gain) noexcept;

    float rawLine_[kLineCapacity] = {};
    float averagedLine_[kLineCapacity] = {};
    float coefficients_[kCoefficientCapacity] = {};
    int rawWritePos_ = 0;
    int averagedWritePos_ = 0;
    std::int32_t lineLength_ = 0;
    std::int32_t tapCount_ = 0;
    std::int32_t prefillRemaining_ = 0;

    CancelKernel kernel_ = fastestKernel();
    std::uint64_t redoneSums_ = 0;
    // The lines as the kernels work on them (see hum_canceller_kernel.h),
    // filled from the lines when cancelling starts and copied back when it ends.
    cancel_kernel::Workspace<kLineCapacity, kCoefficientCapacity> workspace_;

    static CancelKernel fastestKernel() noexcept;
};

}  // namespace brimvale
