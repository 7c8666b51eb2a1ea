#pragma once
// The tracking hum canceller: a second canceller beside HumCanceller, for
// buzz with many harmonics and for programmes with held notes.
//
// It keeps a picture of one mains period, the hum template, as kTemplateCells
// cells spaced evenly in mains phase, and a phase that follows the mains. Each
// input sample is cancelled by the template read at the sample's phase; the
// template learns each period by averaging in the input, resampled onto its
// cells. Because the cells are tied to the tracked phase, not to whole
// samples, every harmonic up to the top of the band lines up period after
// period while the mains frequency drifts; because the template is an average
// of the input over about `memory` periods, its convergence does not depend
// on the level of the hum.
//
// Arithmetic (all in IEEE double, with +, -, *, / and sqrt only: results are
// the same bit for bit wherever the build keeps -ffp-contract=off, on Linux and
// on the Windows build alike). With fs the sample rate, f0 the nominal mains
// frequency and M = kTemplateCells:
//
//   Phase. psi, in cells (0 <= psi < M), advances each sample by the step in
//   use: psi = psi + stepInUse, less M when it reaches M. At configure psi = 0
//   and step = stepInUse = M * f0 / fs.
//
//   Learning. Input sample n is written into the template kWriteTaps / 2
//   samples late: for the interval between samples m = n - kWriteTaps/2 and
//   m + 1, every cell boundary c (a whole number, taken mod M) with
//   psi[m] < c <= psi[m+1] (psi[m+1] + M when it wrapped) gets the input at
//   the fraction u = (c - psi[m]) / (psi[m+1] - psi[m]) past sample m,
//   interpolated by the windowed-sinc kernel of kWriteTaps taps for the
//   fraction nearest to u in steps of 1/kKernelPhases (the taps of each
//   fraction sum to 1), and with the step s = value - T[c] and the limit
//   L = kOutlierRatio * spread + 1, spread = spread + (min(|s|, 2L) - spread)
//   * kSpreadRate (0 at configure) and T[c] = T[c] + (1 - lambda) * clamp(s,
//   -L, L): a click far beyond the usual step barely reaches the template. Here
//   lambda = 1 - 1 / (f0 * memory), memory = 0.2 s + 1.8 s * feedback
//   (feedback clamped to 0..1; 1.1 s at the panel's starting Feedback of 50).
//
//   Cancelling. At sample n with phase psi (i = floor(psi), d = psi - i), the
//   estimate q is the cubic Lagrange interpolation of T[i-1], T[i], T[i+1],
//   T[i+2] (indices mod M) at d, and q' its derivative in psi. The output is
//   y = (x - q) * gain, clamped to +-32000 and truncated toward zero.
//   Cells within kWriteTaps / 2 samples of psi are last written one period
//   earlier, so the estimate is always the template of past periods.
//
//   Tracking. At the end of every window of W = kTrackWindow samples counted
//   from configure (however the calls cut the stream), with A = sum of
//   (x - q) * q' and B = sum of q' * q' over the window and F = W * 2 * pi^2 *
//   20^2 / M^2 (B for a fundamental of amplitude 20): the phase error
//   e = clamp(-A / (B + F), -4, 4) cells (how far the phase runs ahead of the
//   hum's picture); drift = clamp(drift - kr * e / W, +-(the step of
//   0.05 Hz) * W / fs); step = step + drift - ki * e / W; when step has reached
//   the nominal step * (1 +- kMaxDeviation), drift = 0 and step is clamped
//   there; stepInUse = step - kp * e / W for the next window. kp, ki, kr = 0.4,
//   0.06, 0.006: the drift term follows a mains frequency that keeps moving
//   without lagging behind it. drift is 0 at configure.
//
//   Fading. At the same window end, when sum (x - q)^2 > 10^0.1 * sum x^2
//   (cancelling made the window over 1 dB louder than its input: the hum
//   stopped or fell), every cell is multiplied by clamp(sum x * q / sum q * q,
//   0, 1), the share of the template the window's input still held.
//
// Why it cannot run away or swell: the template is a weighted average of past
// input, never of its own output, so it stays within the input's range times
// the kernel's sum of absolute taps, whatever the input or the phase does; in
// steady state the cancelling is the comb (1 - z^-P) / (1 - lambda z^-P) along
// the tracked period P, whose gain is at most 2 / (1 + lambda): +0.08 dB at
// the starting Feedback, +0.45 dB at the shortest memory. There is no
// prefill: the template starts empty and the first output is the input.
//
// All storage is inside the object; neither operation allocates.

#include <cstdint>

#include "block.h"

namespace brimvale {

class TrackingCanceller {
public:
    static constexpr int kTemplateCells = 1024;  // per mains period
    static constexpr int kWriteTaps = 16;        // resampling kernel onto the cells
    static constexpr int kKernelPhases = 1024;   // fractions of a sample the kernel is kept for
    static constexpr int kTrackWindow = kBlockSamples;
    static constexpr double kMinSampleRate = 8000.0;
    static constexpr double kMaxSampleRate = 48000.0;
    static constexpr double kMinHumFrequency = 50.0;
    static constexpr double kMaxHumFrequency = 60.0;
    static constexpr double kMaxDeviation = 0.01;  // of the nominal frequency: 0.6 Hz at 60 Hz

    TrackingCanceller() noexcept;

    // Restarts for the given rate and nominal mains frequency: the template is
    // emptied and the phase and frequency start afresh. Returns 0 when
    // accepted; 1 when an argument is out of range or NaN (nothing changes).
    int configure(double sampleRate, double humFrequency) noexcept;

    // Cancels sampleCount samples, continuing where the previous call stopped.
    // feedback (0..1) sets the template's memory; gain scales the output.
    // Output samples lie within +-32000. Never concurrently with configure.
    void process(const Sample* input, Sample* output, int sampleCount, float feedback,
                 float gain) noexcept;

    // The mains frequency being followed, in Hz (0 before a configure).
    double trackedFrequency() const noexcept;

private:
    static constexpr int kHistory = 32;  // input samples and phases kept, a power of two

    void learn(int newest) noexcept;
    void endTrackWindow() noexcept;

    double template_[kTemplateCells] = {};
    double inputs_[kHistory] = {};
    double phases_[kHistory] = {};
    std::int64_t samplesSeen_ = 0;  // since configure
    double sampleRate_ = 0.0;
    double humFrequency_ = 0.0;
    double nominalStep_ = 0.0;
    double step_ = 0.0;
    double stepInUse_ = 0.0;
    double drift_ = 0.0;  // change of step per window
    double phase_ = 0.0;
    double slopeError_ = 0.0;  // the window's sums A and B
    double slopeEnergy_ = 0.0;
    int windowPosition_ = 0;
    float memoryFeedback_ = -1.0f;  // the feedback lambda was computed for
    double lambda_ = 0.0;
    double spread_ = 0.0;       // running mean size of the learning steps
    double inputEnergy_ = 0.0;  // the window's sums of x * x, (x - q)^2, x * q, q * q
    double residualEnergy_ = 0.0;
    double inputByEstimate_ = 0.0;
    double estimateEnergy_ = 0.0;
};

}  // namespace brimvale
