#include "tracking_canceller.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>

namespace brimvale {
namespace {

constexpr int kTaps = TrackingCanceller::kWriteTaps;
constexpr int kPhases = TrackingCanceller::kKernelPhases;
constexpr int kHalfTaps = kTaps / 2;
// Cells read off the input side by side: their reads do not depend on one
// another, so several run at once instead of one after the other.
constexpr int kReadTogether = 4;

// Tracking loop, per window of kTrackWindow samples (see the header).
constexpr double kProportionalGain = 0.4;
constexpr double kFrequencyGain = 0.06;
constexpr double kDriftGain = 0.006;
constexpr double kMaxDriftPerSecond = 0.001;     // of the nominal frequency: 0.06 Hz/s at 60 Hz
constexpr double kMaxCorrection = 4.0 / 1024.0;  // of a period per window
// The read follows this share of each window's phase error (about ten
// windows), from kReadFrom seconds on, once the lock has pulled in.
constexpr double kReadFollow = 0.1;
constexpr double kReadFrom = 2.0;

// The template's memory: Feedback sets it from kShortestMemory to
// kShortestMemory + kMemoryPerFeedback seconds (8 s at the panel's starting
// position). It is at most kStartMemory for the first kGrowFrom seconds, so
// that the periods learnt while the lock was still pulling in fade within
// seconds instead of lingering in a long average, and grows by kGrowRate
// seconds a second after that.
constexpr double kShortestMemory = 0.2;
constexpr double kMemoryPerFeedback = 15.6;
constexpr double kStartMemory = 1.1;
constexpr double kGrowFrom = 4.0;
constexpr double kGrowRate = 0.5;
// Cells per period: at least this many per sample, so that the cubic read
// follows the top harmonics closely.
constexpr double kCellsPerSample = 2.2;
constexpr int kMinCells = 32;
// The weight of a fundamental of amplitude 20: below that the template says
// too little about the phase to follow it.
constexpr double kFloorAmplitude = 20.0;
// The short picture the template is compared with takes this share of each
// period: a memory of a few periods.
constexpr double kShortTake = 0.25;
// Harmonics are read up to this share of the sample rate (the kernel's flat band).
constexpr double kTopHarmonic = 0.4;
// No harmonic weighs more than this many times the mean, and the estimates
// in the outer kTrim of the weight on either side are left out.
constexpr double kMostWeight = 3.0;
constexpr double kTrim = 0.25;

// Learning steps beyond kOutlierRatio times their running mean size are cut
// back to it; the mean follows about kSpreadRate of each step.
constexpr double kOutlierRatio = 4.0;
constexpr double kSpreadRate = 1.0 / 1024.0;
constexpr double kMinSpread = 1.0;
constexpr int kPlainSpreadSteps = 1024;  // the first steps' mean is a plain one
// A window whose residual carries this much more energy than its input (1 dB)
// was made worse by cancelling.
constexpr double kWorseThanNothing = 1.2589254117941673;

constexpr double kPi = 3.141592653589793;
constexpr double kCutoff = 0.45;  // of the sample rate: keeps the kernel flat to 0.4
constexpr double kKaiserBeta = 7.0;

// The trust: the estimate is taken off in the share the recent input shows it
// holds, as far as taking it off cannot make the output louder than the input.
// Its sums fade quickly, since at the start the template changes every period.
constexpr double kTrustMemory = 2.0;    // trust steps: about 14 ms
constexpr double kLouderAtMost = 0.03;  // in power, over the input: 0.13 dB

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
            const double sinc = offset == 0.0
                                    ? 2.0 * kCutoff
                                    : portableSinPi(2.0 * kCutoff * offset) / (kPi * offset);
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
    if (!(humFrequency >= kMinHumFrequency) || !(humFrequency <= kMaxHumFrequency)) return 1;
    return start(sampleRate, humFrequency);
}

int TrackingCanceller::configureBuzz(double sampleRate, double fundamental) noexcept {
    if (!(fundamental >= kMinBuzzFrequency) || !(fundamental <= kMaxBuzzFrequency)) return 1;
    return start(sampleRate, fundamental);
}

int TrackingCanceller::start(double sampleRate, double fundamental) noexcept {
    if (!(sampleRate >= kMinSampleRate) || !(sampleRate <= kMaxSampleRate)) return 1;
    const double samplesPerPeriod = sampleRate / fundamental;
    cells_ = kMinCells;
    while (cells_ < kMaxTemplateCells && double(cells_) < kCellsPerSample * samplesPerPeriod) {
        cells_ *= 2;
    }
    sampleRate_ = sampleRate;
    humFrequency_ = fundamental;
    nominalStep_ = double(cells_) * fundamental / sampleRate;
    const double rangeHz = std::min(kMaxDeviation * fundamental, kMaxDeviationHz);
    deviation_ = nominalStep_ * rangeHz / fundamental;
    harmonics_ = std::max(
        1, std::min(cells_ / 2 - 1, static_cast<int>(kTopHarmonic * sampleRate / fundamental)));
    spectrum_.prepare(cells_);
    step_ = nominalStep_;
    stepInUse_ = nominalStep_;
    drift_ = 0.0;
    phase_ = 0.0;
    phaseLag_ = 0.0;
    readOffset_ = 0.0;
    std::fill(std::begin(template_), std::end(template_), 0.0);
    std::fill(std::begin(shortTemplate_), std::end(shortTemplate_), 0.0);
    std::fill(std::begin(writes_), std::end(writes_), std::uint16_t{0});
    std::fill(std::begin(inputs_), std::end(inputs_), 0.0);
    std::fill(std::begin(phases_), std::end(phases_), 0.0);
    samplesSeen_ = 0;
    windowPosition_ = 0;
    trustPosition_ = 0;
    memoryFeedback_ = -1.0f;
    memoryLimit_ = 0.0;
    spread_ = 0.0;
    spreadCount_ = 0;
    inputEnergy_ = 0.0;
    residualEnergy_ = 0.0;
    inputByEstimate_ = 0.0;
    estimateEnergy_ = 0.0;
    trustInputByEstimate_ = 0.0;
    trustEstimateEnergy_ = 0.0;
    trustPartInputByEstimate_ = 0.0;
    trustPartEstimateEnergy_ = 0.0;
    trustInputEnergy_ = 0.0;
    trustPartInputEnergy_ = 0.0;
    trust_ = 0.0;
    return 0;
}

double TrackingCanceller::trackedFrequency() const noexcept {
    return nominalStep_ == 0.0 ? 0.0 : humFrequency_ * step_ / nominalStep_;
}

double TrackingCanceller::trackingRange() const noexcept {
    return nominalStep_ == 0.0 ? 0.0 : humFrequency_ * deviation_ / nominalStep_;
}

// Inlined into process, whose running sums then stay in registers.
[[gnu::always_inline]] inline void TrackingCanceller::learn(int newest) noexcept {
    const int m = newest - kHalfTaps;
    const double from = phases_[m & (kHistory - 1)];
    double to = phases_[(m + 1) & (kHistory - 1)];
    if (to < from) to += double(cells_);
    const double span = to - from;
    const auto& kernel = writeKernel();
    const double settled = 1.0 - lambda_;
    const int mask = cells_ - 1;
    const double* window = &inputs_[(m - (kHalfTaps - 1)) & (kHistory - 1)];
    for (int c = static_cast<int>(from) + 1; double(c) <= to;) {
        // The input at each of the next few cell boundaries, read side by
        // side; every read sums its taps in the same order as alone.
        const double* taps[kReadTogether];
        int indices[kReadTogether];
        int count = 0;
        for (; count < kReadTogether && double(c) <= to; ++c, ++count) {
            const double u = (double(c) - from) / span;
            taps[count] = kernel[std::size_t(static_cast<int>(u * double(kPhases) + 0.5))].data();
            indices[count] = c & mask;
        }
        for (int j = count; j < kReadTogether; ++j) taps[j] = taps[0];
        // Four sums kept apart, in registers: each a chain of its own.
        static_assert(kReadTogether == 4);
        double v0 = 0.0, v1 = 0.0, v2 = 0.0, v3 = 0.0;
        for (int t = 0; t < kTaps; ++t) {
            const double x = window[t];
            v0 += taps[0][t] * x;
            v1 += taps[1][t] * x;
            v2 += taps[2][t] * x;
            v3 += taps[3][t] * x;
        }
        const double values[kReadTogether] = {v0, v1, v2, v3};
        for (int j = 0; j < count; ++j) {
            // A click (a sferic, a knock) is no part of the hum: a step far
            // beyond the usual one is cut back to it.
            const int index = indices[j];
            double& cell = template_[index];
            const double step = values[j] - cell;
            const double limit = kOutlierRatio * spread_ + kMinSpread;
            const double size = step < 0.0 ? -step : step;
            const double spreadRate =
                spreadCount_ < kPlainSpreadSteps ? 1.0 / double(++spreadCount_) : kSpreadRate;
            spread_ += (std::min(size, 2.0 * limit) - spread_) * spreadRate;
            // A cell learnt n times so far holds the plain mean of its n
            // periods until the memory's own average takes more: the start is
            // as quick as the hum allows, the later depth that of the full memory.
            std::uint16_t& writes = writes_[index];
            const double first = writes < youngWrites_ ? 1.0 / (double(writes) + 1.0) : 0.0;
            if (writes < 0xffff) ++writes;
            const double kept = std::clamp(step, -limit, limit);
            const double seen = cell + kept;  // this period's value, a click cut back
            cell += std::max(settled, first) * kept;
            double& recent = shortTemplate_[index];
            recent += std::max(kShortTake, first) * (seen - recent);
        }
    }
}

double TrackingCanceller::phaseError() noexcept {
    spectrum_.transform(shortTemplate_, template_, recentHarmonics_, templateHarmonics_);
    const double cells = double(cells_);
    int count = 0;
    double total = 0.0;
    for (int k = 1; k <= harmonics_; ++k) {
        const std::complex<double> t = templateHarmonics_[k];
        const std::complex<double> r = recentHarmonics_[k];
        const double power = t.real() * t.real() + t.imag() * t.imag();
        if (!(power > 0.0)) continue;
        // The recent picture is the template moved by e cells: its harmonic k
        // turned by -2 pi k e / M; for small turns, e from the cross product.
        const double cross = r.imag() * t.real() - r.real() * t.imag();
        const double weight = power * double(k) * double(k);
        estimates_[count++] = {-cross / power * cells / (2.0 * kPi * double(k)), weight, k};
        total += weight;
    }
    if (count == 0) return 0.0;
    // No one harmonic, however loud, carries the estimate; and the harmonics
    // whose estimates lie far out on either side (where a tone between the
    // harmonics, a held note, a whistler sits) are left out.
    const double most = kMostWeight * total / double(count);
    total = 0.0;
    for (int i = 0; i < count; ++i) {
        estimates_[i].weight = std::min(estimates_[i].weight, most);
        total += estimates_[i].weight;
    }
    std::sort(estimates_, estimates_ + count, [](const Estimate& a, const Estimate& b) {
        return a.cells < b.cells || (a.cells == b.cells && a.harmonic < b.harmonic);
    });
    const double low = kTrim * total;
    const double high = (1.0 - kTrim) * total;
    double below = 0.0, sum = 0.0, weights = 0.0;
    for (int i = 0; i < count; ++i) {
        const double from = std::max(below, low);
        const double to = std::min(below + estimates_[i].weight, high);
        if (to > from) {
            sum += (to - from) * estimates_[i].cells;
            weights += to - from;
        }
        below += estimates_[i].weight;
    }
    const double floor = kFloorAmplitude * cells / 2.0;
    return sum / (weights + (1.0 - 2.0 * kTrim) * floor * floor);
}

void TrackingCanceller::endTrackWindow() noexcept {
    const double most = kMaxCorrection * double(cells_);
    const double error = std::clamp(phaseError(), -most, most);
    const double window = double(kTrackWindow);
    const double maxDrift = nominalStep_ * kMaxDriftPerSecond * window / sampleRate_;
    drift_ = std::clamp(drift_ - kDriftGain * error / window, -maxDrift, maxDrift);
    const double low = nominalStep_ - deviation_;
    const double high = nominalStep_ + deviation_;
    step_ += drift_ - kFrequencyGain * error / window;
    if (step_ <= low || step_ >= high) drift_ = 0.0;
    step_ = std::clamp(step_, low, high);
    stepInUse_ = step_ - kProportionalGain * error / window;

    // The template holds the buzz where the tracked phase put it over its
    // memory; the error the lock still measures is how far the buzz now sits
    // from there. Once the lock has pulled in, the estimate is read that far
    // along, smoothed over about ten windows.
    phaseLag_ += kReadFollow * (error - phaseLag_);
    const double elapsed = double(samplesSeen_) / sampleRate_;
    readOffset_ = elapsed >= kReadFrom ? phaseLag_ : 0.0;
    useMemory();

    // Cancelling made the window louder than doing nothing: the hum has
    // stopped or fallen. The template keeps only the share of itself the
    // window's input still holds, so no ghost of the old hum lingers.
    if (residualEnergy_ > kWorseThanNothing * inputEnergy_ && estimateEnergy_ > 0.0) {
        const double share = std::clamp(inputByEstimate_ / estimateEnergy_, 0.0, 1.0);
        for (int c = 0; c < cells_; ++c) template_[c] *= share;
    }
    inputEnergy_ = 0.0;
    residualEnergy_ = 0.0;
    inputByEstimate_ = 0.0;
    estimateEnergy_ = 0.0;
    windowPosition_ = 0;
}

void TrackingCanceller::useMemory() noexcept {
    const double elapsed = double(samplesSeen_) / sampleRate_;
    const double grown = kStartMemory + kGrowRate * std::max(0.0, elapsed - kGrowFrom);
    const double seconds = std::min(memoryLimit_, grown);
    lambda_ = 1.0 - 1.0 / (humFrequency_ * seconds);
}

void TrackingCanceller::updateTrust() noexcept {
    const double keep = 1.0 - 1.0 / kTrustMemory;
    trustInputByEstimate_ = keep * trustInputByEstimate_ + trustPartInputByEstimate_;
    trustEstimateEnergy_ = keep * trustEstimateEnergy_ + trustPartEstimateEnergy_;
    trustPartInputByEstimate_ = 0.0;
    trustPartEstimateEnergy_ = 0.0;
    trustPosition_ = 0;
    // Taking off c times the estimate leaves less than the input as long as
    // c < 2 * share; kTrustSlack keeps clear of that edge, and a hum the
    // template holds well (share near 1) comes off whole.
    trustInputEnergy_ = keep * trustInputEnergy_ + trustPartInputEnergy_;
    trustPartInputEnergy_ = 0.0;
    const double x = trustInputByEstimate_;
    const double q = trustEstimateEnergy_;
    const double s = trustInputEnergy_;
    const double share =
        q > 0.0 ? std::clamp((x + std::sqrt(x * x + kLouderAtMost * s * q)) / q, 0.0, 1.0) : 0.0;
    // Once the template averages a full memory of periods it cannot swell
    // (see the header), and a loud tone's faint trace in it must not keep the
    // hum from coming off: from two memories on, the whole estimate comes in.
    const double periods = double(samplesSeen_) * nominalStep_ / double(cells_);
    const double settled = std::clamp(periods * (1.0 - lambda_) - 1.0, 0.0, 1.0);
    trust_ = std::max(share, settled);
}

void TrackingCanceller::process(const Sample* input, Sample* output, int sampleCount,
                                float feedback, float gain) noexcept {
    if (nominalStep_ == 0.0) {  // never configured
        for (int i = 0; i < sampleCount; ++i) output[i] = 0;
        return;
    }
    if (feedback != memoryFeedback_) {
        const double f = std::clamp(double(feedback), 0.0, 1.0);
        memoryLimit_ = kShortestMemory + kMemoryPerFeedback * f;
        memoryFeedback_ = feedback;
        useMemory();
        // The fewest writes from which a cell's plain-mean share 1 / (w + 1)
        // is no larger than 1 - lambda at the full memory (nor, since
        // 1 - lambda <= 1/4, than the short picture's share): from there on
        // neither share needs it.
        const double settled = 1.0 / (humFrequency_ * memoryLimit_);
        int low = 0, high = 0xffff;
        while (low < high) {
            const int middle = (low + high) / 2;
            if (1.0 / (double(middle) + 1.0) <= settled) {
                high = middle;
            } else {
                low = middle + 1;
            }
        }
        youngWrites_ = low;
    }
    const double g = double(gain);
    const int mask = cells_ - 1;
    const double cells = double(cells_);
    for (int i = 0; i < sampleCount; ++i) {
        // Whole counts of samples stay far below 2^31 within the ring's arithmetic.
        const int n = static_cast<int>(samplesSeen_ & 0x3fffffff);
        const double x = double(input[i]);
        inputs_[n & (kHistory - 1)] = x;
        inputs_[(n & (kHistory - 1)) + kHistory] = x;
        phases_[n & (kHistory - 1)] = phase_;
        if (samplesSeen_ >= kHalfTaps) learn(n);

        double at = phase_ - readOffset_;
        if (at < 0.0) at += cells;
        if (at >= cells) at -= cells;
        const int cell = static_cast<int>(at);
        const double d = at - double(cell);
        const double before = template_[(cell - 1) & mask];
        const double here = template_[cell & mask];  // at may round up to M
        const double next = template_[(cell + 1) & mask];
        const double after = template_[(cell + 2) & mask];
        const double a1 = -before / 3.0 - here / 2.0 + next - after / 6.0;
        const double a2 = (before + next) / 2.0 - here;
        const double a3 = (after - before) / 6.0 + (here - next) / 2.0;
        const double estimate = here + d * (a1 + d * (a2 + d * a3));

        const double taken = x - trust_ * estimate;
        const double y = std::clamp(taken * g, -32000.0, 32000.0);
        output[i] = static_cast<Sample>(y);  // truncated toward zero
        inputEnergy_ += x * x;
        residualEnergy_ += taken * taken;
        inputByEstimate_ += x * estimate;
        estimateEnergy_ += estimate * estimate;
        trustPartInputByEstimate_ += x * estimate;
        trustPartEstimateEnergy_ += estimate * estimate;
        trustPartInputEnergy_ += x * x;

        phase_ += stepInUse_;
        if (phase_ >= cells) phase_ -= cells;
        ++samplesSeen_;
        if (++windowPosition_ == kTrackWindow) endTrackWindow();
        if (++trustPosition_ == kTrustStep) updateTrust();
    }
}

}  // namespace brimvale
