#include "buzz_finder.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

#include "period_spectrum.h"
#include "tracking_canceller.h"

namespace brimvale {
namespace {

constexpr double kTopFrequency = 6000.0;  // harmonics looked at, at most
constexpr int kNearBins = 3;              // a peak's own bins, left out of its surroundings
constexpr int kAroundBins = 24;           // the surroundings a peak is measured against
constexpr double kPeakDb = 6.0;           // over its surroundings, a harmonic begins to count
constexpr double kMostDb = 24.0;          // and counts at most this much
constexpr int kLeastHarmonics = 3;
constexpr double kLeastScore = 400.0;  // (sum of counted dB)^2 / harmonics looked at

// The averaged power spectrum: Hann-windowed transforms of `size` samples,
// half overlapping.
std::vector<double> averagedPower(const Sample* samples, std::size_t count, int size) {
    std::vector<std::complex<double>> turns(static_cast<std::size_t>(size) / 2);
    fillTurns(turns.data(), size);
    std::vector<double> window(static_cast<std::size_t>(size));
    for (int i = 0; i < size; ++i) {
        const double s = portableSinPi(double(i) / double(size));
        window[std::size_t(i)] = s * s;
    }
    std::vector<double> power(std::size_t(size) / 2 + 1, 0.0);
    std::vector<std::complex<double>> frame(static_cast<std::size_t>(size));
    for (std::size_t start = 0; start + std::size_t(size) <= count;
         start += std::size_t(size) / 2) {
        for (int i = 0; i < size; ++i) {
            frame[std::size_t(i)] = {
                double(samples[start + std::size_t(i)]) * window[std::size_t(i)], 0.0};
        }
        transformInPlace(frame.data(), size, turns.data());
        for (std::size_t b = 0; b < power.size(); ++b) power[b] += std::norm(frame[b]);
    }
    return power;
}

}  // namespace

FoundBuzz findOtherBuzz(const Sample* samples, std::size_t count, double sampleRate,
                        double mainsFrequency) {
    int size = 1024;
    while (size < 65536 && double(size) < 1.5 * sampleRate) size *= 2;
    if (count < std::size_t(size)) return {};
    const std::vector<double> power = averagedPower(samples, count, size);
    const double binHz = sampleRate / double(size);
    const int bins = int(power.size());

    // How far each bin stands out of its surroundings, in dB.
    std::vector<double> prefix(std::size_t(bins) + 1, 0.0);
    for (int b = 0; b < bins; ++b)
        prefix[std::size_t(b) + 1] = prefix[std::size_t(b)] + power[std::size_t(b)];
    auto sum = [&](int from, int to) {  // bins from .. to - 1, within the spectrum
        from = std::clamp(from, 0, bins);
        to = std::clamp(to, 0, bins);
        return to > from ? prefix[std::size_t(to)] - prefix[std::size_t(from)] : 0.0;
    };
    std::vector<double> standsOut(std::size_t(bins), 0.0);
    for (int b = 1; b < bins; ++b) {
        const double around =
            sum(b - kAroundBins, b - kNearBins) + sum(b + kNearBins + 1, b + kAroundBins + 1);
        const int aroundCount =
            std::clamp(b - kNearBins, 0, bins) - std::clamp(b - kAroundBins, 0, bins) +
            std::clamp(b + kAroundBins + 1, 0, bins) - std::clamp(b + kNearBins + 1, 0, bins);
        if (around <= 0.0 || power[std::size_t(b)] <= 0.0) continue;
        const double db = 10.0 * std::log10(power[std::size_t(b)] * aroundCount / around);
        standsOut[std::size_t(b)] = std::clamp(db - kPeakDb, 0.0, kMostDb);
    }
    // The mains harmonics, as far as the mains may drift, are no part of it.
    const double top = std::min(kTopFrequency, 0.45 * sampleRate);
    if (mainsFrequency > 0.0) {
        for (int m = 1; m * mainsFrequency <= top + mainsFrequency; ++m) {
            const double centre = m * mainsFrequency / binHz;
            const double reach =
                2.0 + m * TrackingCanceller::kMaxDeviation * mainsFrequency / binHz;
            for (int b = std::max(0, int(centre - reach));
                 b <= std::min(bins - 1, int(centre + reach) + 1); ++b) {
                standsOut[std::size_t(b)] = 0.0;
            }
        }
    }
    auto at = [&](double frequency) {
        const int b = int(frequency / binHz);
        return b + 1 < bins ? std::max(standsOut[std::size_t(b)], standsOut[std::size_t(b) + 1])
                            : 0.0;
    };

    // Every fundamental on a grid fine enough that the top harmonic moves by
    // half a bin from one to the next: the score (sum of counted dB)^2 over
    // the harmonics looked at prefers the true fundamental to its half (half
    // its harmonics empty) and to its double (half the harmonics counted).
    FoundBuzz best;
    double bestScore = kLeastScore;
    const double ratio = 1.0 + binHz / (2.0 * top);
    for (double f = kMinBuzzFrequency; f <= kMaxBuzzFrequency; f *= ratio) {
        const int harmonics = int(top / f);
        if (harmonics < 1) break;
        double total = 0.0;
        int counted = 0;
        for (int k = 1; k <= harmonics; ++k) {
            const double v = at(k * f);
            total += v;
            counted += v > 0.0 ? 1 : 0;
        }
        const double score = total * total / double(harmonics);
        if (counted >= kLeastHarmonics && score > bestScore) {
            bestScore = score;
            best = {f, counted};
        }
    }
    if (best.fundamental == 0.0) return {};

    // Refined from where each counted harmonic's peak lies (a parabola
    // through the log power of its three top bins): the least-squares
    // fundamental of f_k = k f, each harmonic weighted by how far it stands out.
    double weighted = 0.0, norm = 0.0;
    for (int k = 1; k * best.fundamental <= top; ++k) {
        const double v = at(k * best.fundamental);
        if (v <= 0.0) continue;
        int b = int(std::lround(k * best.fundamental / binHz));
        for (int d = -2; d <= 2; ++d) {
            const int c = b + d;
            if (c > 0 && c + 1 < bins && power[std::size_t(c)] > power[std::size_t(b)]) b = c;
        }
        if (b < 1 || b + 1 >= bins) continue;
        const double l = std::log(power[std::size_t(b) - 1] + 1e-30);
        const double m = std::log(power[std::size_t(b)] + 1e-30);
        const double r = std::log(power[std::size_t(b) + 1] + 1e-30);
        const double curve = l - 2.0 * m + r;
        const double offset = curve < 0.0 ? std::clamp(0.5 * (l - r) / curve, -0.5, 0.5) : 0.0;
        const double peak = (double(b) + offset) * binHz;
        weighted += v * k * peak;
        norm += v * k * k;
    }
    if (norm > 0.0) best.fundamental = weighted / norm;
    best.fundamental = std::round(best.fundamental * 1000.0) / 1000.0;
    if (best.fundamental < kMinBuzzFrequency || best.fundamental > kMaxBuzzFrequency) {
        return {};
    }
    return best;
}

}  // namespace brimvale
