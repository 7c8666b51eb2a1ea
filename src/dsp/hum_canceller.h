#pragma once
// Adaptive mains-hum canceller: predicts each sample from the input one hum period
// earlier through a short LMS-adapted FIR filter and subtracts the prediction.
//
// The arithmetic is done in double precision and rounded to single precision at
// fixed points, so results are reproducible bit for bit. All storage is inside
// the object; neither operation allocates. One instance serves one channel.
//
// Stability guard
// ---------------
// The averaged line feeds the filter's estimate back into itself with weight
// `feedback`, while the filter adapts on the raw input alone. Where the input
// gives the adaptation nothing to go on (a sustained tone that is not a
// multiple of the mains frequency, the wrong mains frequency, feedback near 1)
// the filter's gain times `feedback` can exceed 1 at some frequency, and that
// loop grows until the estimate sits at its +-32000 clamp: a full-scale
// screech. The guard stops it, in exact integer arithmetic, as follows.
//
// Windows. From each accepted configure on, the samples passed to process are
// counted in windows of 882 samples, however the calls cut the stream; a
// prefill sample takes its place in a window but is not measured. For each
// cancelled sample let x be the input sample and e the hum estimate q of that
// sample (after its clamp to +-32000) truncated toward zero to an integer. A
// window's sums are X = sum of x*x and E = sum of e*e over its cancelled
// samples, in 64-bit integers.
//
// Smoothing. At the end of every window (the 882nd sample since the last end
// or the configure), with the smoothed energies Es and Xs (64-bit integers, 0
// after a configure): Es = Es - floor(Es / 2) + E; Xs = Xs - floor(Xs / 2) + X;
// then the window's sums start again from 0.
//
// Test. Right after that, the guard acts when all of these hold: it is on (see
// setGuardEnabled); f, the feedback in use for the window's last sample, is
// greater than 0; Es > 17640000 (what Es settles at for an estimate of level
// 100 throughout: 2 * 882 * 100 * 100); and Es > 2 * Xs. (A window that ends
// within the prefill cannot pass: nothing has been measured since the
// configure.)
//
// Action. Each cell 0 .. lineLength - 1 of the averaged line takes the value of
// the same cell of the raw line (what feedback 0 would have left there); the
// feedback ceiling becomes single(f * 0.5); Es becomes 0. The coefficients, the
// raw line, the write positions, Xs and the window count stay as they are. The
// next sample is cancelled as usual, from the mended line.
//
// Feedback in use. Every cancelled sample uses, in place of `feedback`, the
// feedback in use: the ceiling when feedback > ceiling, else feedback. The
// ceiling is +infinity after each configure, so until the guard acts the
// canceller's recursion is exactly what it is without the guard, bit for bit.
// The ceiling only falls, each action halving it again, until the next
// configure.
//
// Why it stays out of the way. The coefficients adapt so that the raw line
// predicts the input; in the stable regime the estimate is that prediction
// applied to an average of past periods, i.e. the periodic part of the input,
// whose energy is at most the input's. Measured over hum with noise, buzz of 40
// harmonics, hum under a noise-like programme and under abruptly gated noise
// bursts, at rates from 8000 to 48000 Hz and feedback 0 to 95, Es never came
// above Xs by more than 1.4 dB, against the 3 dB the test needs. The smoothing
// spans about two windows, longer than the period by which the estimate lags
// the input, so a sound that stops abruptly does not count. A runaway grows
// without bound until the clamp and passes any ratio. At feedback 0 the
// averaged line is the raw line and there is nothing to mend.
//
// What a listener hears: a runaway stops about a tenth of a second after it
// becomes audible above the programme, and cancelling carries on at half the
// feedback (see README.md for measured figures). A hum that stops abruptly at
// high feedback can leave a ghost that the filter then no longer unlearns;
// the guard removes that as well.

#include <cstdint>

#include "block.h"
#include "hum_canceller_guard.h"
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

    // Whether the stability guard (above) may act, from the next accepted
    // configure on; on unless turned off. Off gives the literal recursion,
    // for comparisons; the guard then still measures.
    void setGuardEnabled(bool on) noexcept { guardWanted_ = on; }
    // The guard's state since the last configure: whether it may act, how
    // often it has acted, the feedback ceiling, the smoothed energies.
    const StabilityGuard& guard() const noexcept { return guard_; }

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
    bool guardWanted_ = true;
    StabilityGuard guard_;
    float estimates_[StabilityGuard::kWindow] = {};  // the kernels' estimates, for the guard
    // The lines as the kernels work on them (see hum_canceller_kernel.h),
    // filled from the lines when cancelling starts and copied back when it ends.
    cancel_kernel::Workspace<kLineCapacity, kCoefficientCapacity> workspace_;

    static CancelKernel fastestKernel() noexcept;
};

}  // namespace brimvale
