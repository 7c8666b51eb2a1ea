#include "tracking_canceller.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace brimvale {
namespace {

constexpr int kCells = TrackingCanceller::kTemplateCells;
constexpr int kTaps = TrackingCanceller::kWriteTaps;
constexpr int kPhases = TrackingCanceller::kKernelPhases;
constexpr int kHalfTaps = kTaps / 2;

// Tracking loop, per window of kTrackWindow samples (see the header).
constexpr double kProportionalGain = 0.4;
constexpr double kFrequencyGain = 0.06;
constexpr double kDriftGain = 0.006;
constexpr double kMaxDriftHzPerSecond = 0.05;
constexpr double kMaxCorrection = 4.0;  // cells per window
// What the slope energy of a fundamental of amplitude 20 would be: below
// that the template says too little about the phase to follow it.
constexpr double kFloorAmplitude = 20.0;

// Learning steps beyond kOutlierRatio times their running mean size are cut
// back to it; the mean follows about kSpreadRate of each step.
constexpr double kOutlierRatio = 4.0;
constexpr double kSpreadRate = 1.0 / 1024.0;
constexpr double kMinSpread = 1.0;
// A window whose residual carries this much more energy than its input (1 dB)
// was made worse by cancelling.
constexpr double kWorseThanNothing = 1.2589254117941673;

constexpr double kPi = 3.141592653589793;
constexpr double kCutoff = 0.45;  // of the sample rate: keeps the kernel flat to 0.4
constexpr double kKaiserBeta = 7.0;

// sin(pi * x) by its series after reduction to |x| <= 1/2: +, -, * only, so the
// kernel comes out the same on every build (libm's sin differs between them).
double sinPi(double x) {
    x -= 2.0 * static_cast<double>(static_cast<long long>(x / 2.0));  // now |x| < 2
    if (x > 1.0) x -= 2.0;
    if (x < -1.0) x += 2.0;
    if (x > 0.5) x = 1.0 - x;
    if (x < -0.5) x = -1.0 - x;
    const double z = kPi * x;
    const double z2 = z * z;
    double term = z;
    double sum = z;
    for (int k = 1; k < 14; ++k) {
        term = -term * z2 / double((2 * k) * (2 * k + 1));
        sum += term;
    }
    return sum;
}

// The modified Bessel function I0 by its series, for the Kaiser window.
double besselI0(double x) {
    const double quarter = x * x / 4.0;
    double term = 1.0;
    double sum = 1.0;
    for (int k = 1; k < 40; ++k) {
        term *= quarter / double(k * k);
        sum += term;
    }
    return sum;
}

// Taps for reading the input at a fraction j / kPhases past a sample: tap t
// weighs the sample t - (kHalfTaps - 1) places from it. Each row sums to 1.
using KernelTable = std::array<std::array<double, kTaps>, kPhases + 1>;

KernelTable makeWriteKernel() {
    KernelTable table{};
    const double radius = double(kHalfTaps);
    const double windowScale = 1.0 / besselI0(kKaiserBeta);
    for (int j = 0; j <= kPhases; ++j) {
        const double u = double(j) / double(kPhases);
        double sum = 0.0;
        for (int t = 0; t < kTaps; ++t) {
            const double offset = double(t - (kHalfTaps - 1)) - u;
            const double r = offset / radius;
            const double window =
                r * r < 1.0 ? besselI0(kKaiserBeta * std::sqrt(1.0 - r * r)) : 0.0;
            const double sinc =
                offset == 0.0 ? 2.0 * kCutoff : sinPi(2.0 * kCutoff * offset) / (kPi * offset);
            table[std::size_t(j)][std::size_t(t)] = sinc * window * windowScale;
            sum += table[std::size_t(j)][std::size_t(t)];
        }
        for (double& tap : table[std::size_t(j)]) tap /= sum;
    }
    return table;
}

const KernelTable& writeKernel() {
    static const KernelTable table = makeWriteKernel();
    return table;
}

}  // namespace

TrackingCanceller::TrackingCanceller() noexcept {
    writeKernel();  // made here, on the constructing thread, never in process
}

int TrackingCanceller::configure(double sampleRate, double humFrequency) noexcept {
    if (!(sampleRate >= kMinSampleRate) || !(sampleRate <= kMaxSampleRate) ||
        !(humFrequency >= kMinHumFrequency) || !(humFrequency <= kMaxHumFrequency)) {
        return 1;
    }
    sampleRate_ = sampleRate;
    humFrequency_ = humFrequency;
    nominalStep_ = double(kCells) * humFrequency / sampleRate;
    step_ = nominalStep_;
    stepInUse_ = nominalStep_;
    drift_ = 0.0;
    phase_ = 0.0;
    std::fill(std::begin(template_), std::end(template_), 0.0);
    std::fill(std::begin(inputs_), std::end(inputs_), 0.0);
    std::fill(std::begin(phases_), std::end(phases_), 0.0);
    samplesSeen_ = 0;
    slopeError_ = 0.0;
    slopeEnergy_ = 0.0;
    windowPosition_ = 0;
    memoryFeedback_ = -1.0f;
    spread_ = 0.0;
    inputEnergy_ = 0.0;
    residualEnergy_ = 0.0;
    inputByEstimate_ = 0.0;
    estimateEnergy_ = 0.0;
    return 0;
}

double TrackingCanceller::trackedFrequency() const noexcept {
    return nominalStep_ == 0.0 ? 0.0 : humFrequency_ * step_ / nominalStep_;
}

void TrackingCanceller::learn(int newest) noexcept {
    const int m = newest - kHalfTaps;
    const double from = phases_[m & (kHistory - 1)];
    double to = phases_[(m + 1) & (kHistory - 1)];
    if (to < from) to += double(kCells);
    const double span = to - from;
    const auto& kernel = writeKernel();
    const double take = 1.0 - lambda_;
    for (int c = static_cast<int>(from) + 1; double(c) <= to; ++c) {
        const double u = (double(c) - from) / span;
        const auto& taps = kernel[std::size_t(static_cast<int>(u * double(kPhases) + 0.5))];
        double value = 0.0;
        for (int t = 0; t < kTaps; ++t) {
            value += taps[std::size_t(t)] * inputs_[(m - (kHalfTaps - 1) + t) & (kHistory - 1)];
        }
        // A click (a sferic, a knock) is no part of the hum: a step far
        // beyond the usual one is cut back to it.
        double& cell = template_[c & (kCells - 1)];
        const double step = value - cell;
        const double limit = kOutlierRatio * spread_ + kMinSpread;
        const double size = step < 0.0 ? -step : step;
        spread_ += (std::min(size, 2.0 * limit) - spread_) * kSpreadRate;
        cell += take * std::clamp(step, -limit, limit);
    }
}

void TrackingCanceller::endTrackWindow() noexcept {
    const double floor = double(kTrackWindow) * kFloorAmplitude * kFloorAmplitude * 2.0 * kPi *
                         kPi / (double(kCells) * double(kCells));
    double error = -slopeError_ / (slopeEnergy_ + floor);
    error = std::clamp(error, -kMaxCorrection, kMaxCorrection);
    const double window = double(kTrackWindow);
    const double maxDrift =
        nominalStep_ / humFrequency_ * kMaxDriftHzPerSecond * window / sampleRate_;
    drift_ = std::clamp(drift_ - kDriftGain * error / window, -maxDrift, maxDrift);
    const double low = nominalStep_ * (1.0 - kMaxDeviation);
    const double high = nominalStep_ * (1.0 + kMaxDeviation);
    step_ += drift_ - kFrequencyGain * error / window;
    if (step_ <= low || step_ >= high) drift_ = 0.0;
    step_ = std::clamp(step_, low, high);
    stepInUse_ = step_ - kProportionalGain * error / window;

    // Cancelling made the window louder than doing nothing: the hum has
    // stopped or fallen. The template keeps only the share of itself the
    // window's input still holds, so no ghost of the old hum lingers.
    if (residualEnergy_ > kWorseThanNothing * inputEnergy_ && estimateEnergy_ > 0.0) {
        const double share = std::clamp(inputByEstimate_ / estimateEnergy_, 0.0, 1.0);
        for (double& cell : template_) cell *= share;
    }
    inputEnergy_ = 0.0;
    residualEnergy_ = 0.0;
    inputByEstimate_ = 0.0;
    estimateEnergy_ = 0.0;
    slopeError_ = 0.0;
    slopeEnergy_ = 0.0;
    windowPosition_ = 0;
}

void TrackingCanceller::process(const Sample* input, Sample* output, int sampleCount,
                                float feedback, float gain) noexcept {
    if (nominalStep_ == 0.0) {  // never configured
        for (int i = 0; i < sampleCount; ++i) output[i] = 0;
        return;
    }
    if (feedback != memoryFeedback_) {
        const double f = std::clamp(double(feedback), 0.0, 1.0);
        const double memorySeconds = 0.2 + 1.8 * f;
        lambda_ = 1.0 - 1.0 / (humFrequency_ * memorySeconds);
        memoryFeedback_ = feedback;
    }
    const double g = double(gain);
    for (int i = 0; i < sampleCount; ++i) {
        // Whole counts of samples stay far below 2^31 within the ring's arithmetic.
        const int n = static_cast<int>(samplesSeen_ & 0x3fffffff);
        const double x = double(input[i]);
        inputs_[n & (kHistory - 1)] = x;
        phases_[n & (kHistory - 1)] = phase_;
        if (samplesSeen_ >= kHalfTaps) learn(n);

        const int cell = static_cast<int>(phase_);
        const double d = phase_ - double(cell);
        const double before = template_[(cell - 1) & (kCells - 1)];
        const double at = template_[cell];
        const double next = template_[(cell + 1) & (kCells - 1)];
        const double after = template_[(cell + 2) & (kCells - 1)];
        const double a1 = -before / 3.0 - at / 2.0 + next - after / 6.0;
        const double a2 = (before + next) / 2.0 - at;
        const double a3 = (after - before) / 6.0 + (at - next) / 2.0;
        const double estimate = at + d * (a1 + d * (a2 + d * a3));
        const double slope = a1 + d * (2.0 * a2 + d * 3.0 * a3);

        const double residual = x - estimate;
        const double y = std::clamp(residual * g, -32000.0, 32000.0);
        output[i] = static_cast<Sample>(y);  // truncated toward zero
        slopeError_ += residual * slope;
        slopeEnergy_ += slope * slope;
        inputEnergy_ += x * x;
        residualEnergy_ += residual * residual;
        inputByEstimate_ += x * estimate;
        estimateEnergy_ += estimate * estimate;

        phase_ += stepInUse_;
        if (phase_ >= double(kCells)) phase_ -= double(kCells);
        ++samplesSeen_;
        if (++windowPosition_ == kTrackWindow) endTrackWindow();
    }
}

}  // namespace brimvale
