#pragma once
// The tracking hum canceller: a second canceller beside HumCanceller, for
// buzz with many harmonics and for programmes with held notes. The same class
// also follows a buzz that is not the mains (a monitor, a display, a
// switch-mode supply), at any fundamental from 20 to 1000 Hz.
//
// It keeps a picture of one period, the template, as M cells spaced evenly in
// phase, and a phase that follows the buzz. Each input sample is cancelled by
// the template read at the sample's phase; the template learns each period by
// averaging in the input, resampled onto its cells. Because the cells are tied
// to the tracked phase, not to whole samples, every harmonic up to the top of
// the band lines up period after period while the frequency drifts; because
// the template is an average of the input, its convergence does not depend on
// the level of the hum.
//
// Arithmetic (all in IEEE double, with +, -, *, / and sqrt only: results are
// the same bit for bit wherever the build keeps -ffp-contract=off, on Linux and
// on the Windows build alike). With fs the sample rate and f0 the nominal
// fundamental:
//
//   Cells. M is the smallest power of two from 32 with M >= 2.2 fs / f0, at
//   most kMaxTemplateCells (1024 for the mains at 22050 Hz).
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
//   fraction sum to 1). With the step s = value - T[c], the limit
//   L = kOutlierRatio * spread + 1 and k = min(|s|, 2L): spread = spread +
//   (k - spread) * r, r = 1/j for the j-th step since configure up to the
//   1024th, kSpreadRate after (spread is 0 at configure); s' = clamp(s, -L, L)
//   (a click far beyond the usual step barely reaches the template);
//   T[c] = T[c] + max(1 - lambda, 1 / (w + 1)) * s', where w counts the
//   earlier writes of cell c: the first periods are averaged plainly, so the
//   start is as quick as the hum allows, and from about one memory on the
//   template is the exponential average of lambda = 1 - 1 / (f0 * memory).
//   The memory in use is min(L, 1.1 s + 0.5 * max(0, elapsed - 4 s)), with
//   L = 0.2 s + 15.6 s * feedback (feedback clamped to 0..1; 8 s at the
//   panel's starting Feedback of 50) and elapsed the time since configure,
//   set when the feedback changes and at every window end: what the template
//   learnt while the lock was pulling in fades within seconds before the
//   memory lengthens; young cells are counted against L. The short picture R,
//   read by the lock only, learns T[c] + s' (before T's update) with the
//   share max(1/4, 1 / (w + 1)): the last few periods.
//
//   Cancelling. At sample n with phase psi, the template is read at
//   a = psi - o (plus M when below 0, less M when M or more), o the read
//   offset below; with i = floor(a), d = a - i, the estimate q is the cubic
//   Lagrange interpolation of T[i-1], T[i], T[i+1], T[i+2] (indices mod M)
//   at d. The output is y = (x - t * q) * gain, clamped to +-32000 and
//   truncated toward zero, with the trust t below. Cells within
//   kWriteTaps / 2 samples of psi are last written one period earlier, so the
//   estimate is always the template of past periods.
//
//   Trust. Every kTrustStep samples counted from configure, with X, Q, S the
//   sums of x * q, q * q, x * x over those samples added to the earlier sums
//   times 1/2: t = clamp((X + sqrt(X^2 + 0.03 S Q)) / Q, 0, 1) (0 while Q is
//   0), the largest share of the estimate that leaves those samples at most
//   0.13 dB louder than the input; but at least clamp(p (1 - lambda) - 1, 0, 1)
//   after p = samples * f0 / fs periods since configure: from two memories on,
//   the whole estimate. Only the first periods' template, which may still
//   hold a tone or a note the averaging has not yet taken out, is held back.
//
//   Lock. At the end of every window of W = kTrackWindow samples counted from
//   configure (however the calls cut the stream), the harmonics R_k and T_k of
//   R and T (k = 1 .. min(M/2 - 1, floor(0.4 fs / f0)), by PeriodSpectrum)
//   give each harmonic's phase error e_k = -Im(R_k conj T_k) / |T_k|^2 *
//   M / (2 pi k) cells (how far the phase runs ahead of the buzz) and weight
//   v_k = |T_k|^2 k^2, cut to at most 3 times the mean weight. The estimates,
//   ordered by e_k (then k), lose the outer quarter of the weight on either
//   side; e = (sum of v e over the middle half) / (its weight + (10 M)^2 / 2),
//   clamped to +-4 M / 1024 cells. A tone between the harmonics, however loud,
//   moves only the estimates of the one or two harmonics beside it, which fall
//   in the outer quarters: the lock follows the buzz as all its harmonics show
//   it. Then drift = clamp(drift - kr * e / W, +-(the step of 0.001 f0 per
//   second) * W / fs); step = step + drift - ki * e / W; when step has reached
//   the nominal step +- the range, drift = 0 and step is clamped there;
//   stepInUse = step - kp * e / W for the next window. kp, ki, kr = 0.4, 0.06,
//   0.006. drift is 0 at configure. Then the lag l = l + 0.1 (e - l) (0 at
//   configure), and the read offset o = l once elapsed >= 2 s (0 before):
//   the template holds the buzz where the tracked phase put it over its
//   memory, so the slow error the loop leaves (it follows the drift's rate but
//   not its changes) is, to within the memory's reach, how far the buzz now
//   sits from where the template holds it; reading there keeps the top
//   harmonics lined up while the mains drifts. The range is
//   min(1 % of f0, 2 Hz): 0.6 Hz at 60 Hz, 0.5 Hz at 50 Hz; a buzz further
//   off is followed at the edge of the range, its harmonics smeared the more
//   the higher they lie.
//
//   Fading. At the same window end, when sum (x - t q)^2 > 10^0.1 * sum x^2
//   (cancelling made the window over 1 dB louder than its input: the hum
//   stopped or fell), every cell is multiplied by clamp(sum x * q / sum q * q,
//   0, 1), the share of the template the window's input still held.
//
// Why it cannot run away or swell: the template is a weighted average of past
// input, never of its own output, so it stays within the input's range times
// the kernel's sum of absolute taps, whatever the input or the phase does; in
// steady state the cancelling is the comb (1 - z^-P) / (1 - lambda z^-P) along
// the tracked period P, whose gain is at most 2 / (1 + lambda): +0.01 dB at
// the starting Feedback's 8 s, +0.08 dB at the 1.1 s of the first seconds,
// +0.45 dB at the shortest memory (the read offset, a few hundredths of a cell
// while locked, moves the notches by as little). While the template
// is young the trust keeps the output within about 0.13 dB of the input over
// its recent samples. There is no prefill: the template starts empty and the
// first output is the input.
//
// All storage is inside the object; neither operation allocates.

#include <complex>
#include <cstdint>

#include "block.h"
#include "buzz_range.h"
#include "period_spectrum.h"

namespace brimvale {

class TrackingCanceller {
public:
    static constexpr int kMaxTemplateCells = 2048;  // per period
    static constexpr int kWriteTaps = 16;           // resampling kernel onto the cells
    static constexpr int kKernelPhases = 1024;      // fractions of a sample the kernel is kept for
    static constexpr int kTrackWindow = kBlockSamples;
    static constexpr int kTrustStep = kBlockSamples / 6;  // samples between trust updates
    static constexpr double kMinSampleRate = 8000.0;
    static constexpr double kMaxSampleRate = 48000.0;
    static constexpr double kMinHumFrequency = 50.0;
    static constexpr double kMaxHumFrequency = 60.0;
    static constexpr double kMaxDeviation = 0.01;   // of the nominal frequency: 0.6 Hz at 60 Hz
    static constexpr double kMaxDeviationHz = 2.0;  // and never more than this

    TrackingCanceller() noexcept;

    // Restarts for the given rate and nominal mains frequency: the template is
    // emptied and the phase and frequency start afresh. Returns 0 when
    // accepted; 1 when an argument is out of range or NaN (nothing changes).
    int configure(double sampleRate, double humFrequency) noexcept;

    // The same for a buzz of any fundamental from kMinBuzzFrequency to
    // kMaxBuzzFrequency (a monitor, a display, a switch-mode supply).
    int configureBuzz(double sampleRate, double fundamental) noexcept;

    // Cancels sampleCount samples, continuing where the previous call stopped.
    // feedback (0..1) sets the template's memory; gain scales the output.
    // Output samples lie within +-32000. Never concurrently with configure.
    void process(const Sample* input, Sample* output, int sampleCount, float feedback,
                 float gain) noexcept;

    // The fundamental being followed, in Hz (0 before a configure).
    double trackedFrequency() const noexcept;
    // How far the tracked fundamental may move from the nominal, in Hz.
    double trackingRange() const noexcept;
    // The cells of one period in use (a power of two).
    int templateCells() const noexcept { return cells_; }

private:
    static constexpr int kHistory = 32;  // input samples and phases kept, a power of two

    int start(double sampleRate, double fundamental) noexcept;
    void learn(int newest) noexcept;
    void endTrackWindow() noexcept;
    void updateTrust() noexcept;
    void useMemory() noexcept;

    struct Estimate {
        double cells;   // the phase error one harmonic shows
        double weight;  // what it knows of it
        int harmonic;
    };
    double phaseError() noexcept;

    double template_[kMaxTemplateCells] = {};
    double shortTemplate_[kMaxTemplateCells] = {};  // the last few periods' picture
    std::uint16_t writes_[kMaxTemplateCells] = {};  // times each cell was learnt, saturating
    // The input ring twice over, so that the kWriteTaps samples a cell reads
    // lie side by side wherever the ring wraps.
    double inputs_[2 * kHistory] = {};
    double phases_[kHistory] = {};
    PeriodSpectrum spectrum_;
    std::complex<double> templateHarmonics_[kMaxTemplateCells / 2 + 1];
    std::complex<double> recentHarmonics_[kMaxTemplateCells / 2 + 1];
    Estimate estimates_[kMaxTemplateCells / 2];
    int harmonics_ = 0;             // harmonics the lock reads
    std::int64_t samplesSeen_ = 0;  // since configure
    int cells_ = 0;
    double sampleRate_ = 0.0;
    double humFrequency_ = 0.0;
    double deviation_ = 0.0;  // of the step, either way
    double nominalStep_ = 0.0;
    double step_ = 0.0;
    double stepInUse_ = 0.0;
    double drift_ = 0.0;  // change of step per window
    double phase_ = 0.0;
    double phaseLag_ = 0.0;    // the lock's error, smoothed: how far the template lags the buzz
    double readOffset_ = 0.0;  // cells the estimate is read behind the phase
    int windowPosition_ = 0;
    int trustPosition_ = 0;
    float memoryFeedback_ = -1.0f;  // the feedback memoryLimit_ was computed for
    double memoryLimit_ = 0.0;      // seconds, set by the feedback
    double lambda_ = 0.0;
    int youngWrites_ = 0;       // cells written fewer times still take a plain mean
    double spread_ = 0.0;       // running mean size of the learning steps
    int spreadCount_ = 0;       // steps in the mean while it is still a plain mean
    double inputEnergy_ = 0.0;  // the window's sums of x * x, (x - q)^2, x * q, q * q
    double residualEnergy_ = 0.0;
    double inputByEstimate_ = 0.0;
    double estimateEnergy_ = 0.0;
    double trustInputByEstimate_ = 0.0;  // decaying sums of x * q and q * q for the trust
    double trustEstimateEnergy_ = 0.0;
    double trustPartInputByEstimate_ = 0.0;
    double trustPartEstimateEnergy_ = 0.0;
    double trustInputEnergy_ = 0.0;
    double trustPartInputEnergy_ = 0.0;
    double trust_ = 0.0;  // share of the estimate taken off
};

}  // namespace brimvale
