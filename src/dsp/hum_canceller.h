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
// counted in windows of `period` samples (one hum period), however the calls
// cut the stream; the guard tests at every 32nd sample of a window (counted
// from its start) and at its last (once, where the two fall together). Let x be each input sample,
// prefill samples included, and, for each cancelled sample, e the hum estimate q of that sample
// (after its clamp to +-32000) truncated toward zero to an integer. Over the current window so far:
// X = sum of x*x, Px = the largest |x|; E = sum of e*e over its cancelled samples since the
// window's start or the last action, and Pe = the largest |e| since the last test. Sums are in
// 64-bit integers.
//
// Held input. At the end of every window, first: Xh = max(X, Xh - floor(Xh /
// 16)) and Ph = max(Px, Ph - floor(Ph / 16)) (both 0 after a configure); after
// the test, X, Px and E start again from 0. A loud stretch of input, the
// prefill's included, so stands for its own echo in the averaged line, which
// at everyday feedback fades faster than 1/16 a period.
//
// Test. At each test point, with H = max(X, Xh) and P = max(Px, Ph), the
// guard acts when it is on (see setGuardEnabled), f, the feedback in use for
// the last sample, is greater than 0, and either
//   the peak test: Pe > 8000 and 2 * Pe > 3 * P, or
//   the energy test: E > period * 10000 (an estimate of level 100 throughout
//   a window) and E > 2 * H.
// Pe starts again from 0 after every test, whether or not the guard acts. A
// test that falls within the prefill cannot pass: there is no estimate yet.
//
// Action. The action comes after the test point's sample has been fully
// cancelled (its output written and both lines updated). Each cell 0 ..
// lineLength - 1 of the averaged line takes the value of the same cell of the
// raw line (what feedback 0 would have left there); the feedback ceiling
// becomes single(f * 0.5); E becomes 0. The coefficients, the raw line, the
// write positions, X, Px, the held values and the window count stay as they
// are. The next sample is cancelled as usual, from the mended line. A
// configure drops the sums and peaks of the window it cuts short, and the
// held values, along with everything else of the guard.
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
// no larger than the input has recently been. An echo in the averaged line (a
// click in the prefill, a sound that stops abruptly) fades by the feedback
// each period, faster than the held input at everyday feedback. It never
// acted in our measurements over hum with noise, buzz of 40 harmonics, and
// clicks and claps in the prefill followed by quiet hum, at feedback 0 to 90;
// over hum under a noise-like programme or abruptly gated noise bursts, and
// natural-radio sound (sferics near full scale, whistlers, a pink floor)
// under hum, at feedback 0 to 75; at rates from 8000 to 48000 Hz. A runaway
// grows each period until the clamp, and its estimate passes the input's held
// peak or energy within a few periods, well before the clamp. At feedback 0
// the averaged line is the raw line and there is nothing to mend.
//
// What a listener hears: a runaway stops within a few hum periods of rising
// above the programme, in every case we measured before any of its output
// samples reached the clamp, and
// cancelling carries on at half the feedback (see README.md for measured
// figures). A hum that stops abruptly leaves a ghost of itself, no louder
// than the hum was, which fades as the feedback lets it (within about a
// second at feedback 0.9, over seconds near 1, when the filter holds still);
// the guard removes it only when it is loud enough to pass a test above.
// Staying out of the way keeps the full feedback for when the hum returns.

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
    float estimates_[StabilityGuard::kMaxWindow] = {};  // the kernels' estimates, for the guard
    // The lines as the kernels work on them (see hum_canceller_kernel.h),
    // filled from the lines when cancelling starts and copied back when it ends.
    cancel_kernel::Workspace<kLineCapacity, kCoefficientCapacity> workspace_;

    static CancelKernel fastestKernel() noexcept;
};

}  // namespace brimvale
