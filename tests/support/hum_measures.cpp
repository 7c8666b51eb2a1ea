/*
 * Rates a canceller's output against the known programme and hum. measureBetween takes the
 * programme away sample by sample, correlates the rest with the hum's phase at each harmonic, and
 * has energyAbove1k filter the same difference for the band reading. The output must line up with
 * the input in time, since a delay would count as distortion.
 */
#include "hum_measures.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace brimvale::comparison {
namespace {

// The floor keeps a ratio of 0 finite, at -300 dB.
double decibels(double powerRatio) { return 10.0 * std::log10(std::max(powerRatio, 1e-30)); }

// Energy above 1 kHz from sample `begin` to `end`: an eighth-order
// Butterworth high-pass (four biquads) run forward and back, so nothing is
// delayed and the edge falls twice as steeply.
double energyAbove1k(std::vector<double> v, std::size_t begin, std::size_t end) {
    constexpr double kQ[4] = {0.5097955791041592, 0.6013448869350453, 0.8999762231364156,
                              2.5629154477415055};
    const double w0 = 2.0 * std::numbers::pi * 1000.0 / double(kSampleRate);
    // The first pass filters forward and reverses; the second filters the reversed signal and
    // turns it back, so begin and end index the original samples again. The two passes together
    // take 6 dB at 1 kHz.
    for (int pass = 0; pass < 2; ++pass) {
        for (const double q : kQ) {
            const double alpha = std::sin(w0) / (2.0 * q);
            const double c = std::cos(w0);
            const double a0 = 1.0 + alpha;
            const double b0 = (1.0 + c) / 2.0 / a0, b1 = -(1.0 + c) / a0, b2 = b0;
            const double a1 = -2.0 * c / a0, a2 = (1.0 - alpha) / a0;
            double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
            for (double& x : v) {
                const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
                // The history shifts before x is overwritten, so x1 keeps this section's input and
                // not its output.
                x2 = x1;
                x1 = x;
                y2 = y1;
                y1 = y;
                x = y;
            }
        }
        std::reverse(v.begin(), v.end());
    }
    double energy = 0.0;
    for (std::size_t i = begin; i < end; ++i) energy += v[i] * v[i];
    return energy;
}

}  // namespace

HumMeasures measure(const HummedMaterial& material, const std::vector<Sample>& output,
                    double fromSeconds) {
    return measureBetween(material, output, fromSeconds, 1e9);
}

HumMeasures measureBetween(const HummedMaterial& material, const std::vector<Sample>& output,
                           double fromSeconds, double toSeconds) {
    const std::size_t begin = static_cast<std::size_t>(fromSeconds * kSampleRate);
    // The earliest of the three ends counts, so the 1e9 seconds from measure mean as far as both
    // signals reach. fromSeconds must lie before that end, as the unsigned difference divides
    // below.
    const std::size_t end =
        std::min({output.size(), material.input.size(),
                  static_cast<std::size_t>(std::min(toSeconds, 1e7) * kSampleRate)});
    const int harmonics = int(material.harmonicAmplitude.size()) - 1;
    // Each harmonic of what is left besides the programme, demodulated with
    // the hum's phase: its powers e^{-i h phase} by repeated multiplication.
    std::vector<std::complex<double>> left(std::size_t(harmonics) + 1);
    double programmeEnergy = 0.0;
    double distortionEnergy = 0.0;
    for (std::size_t i = begin; i < end; ++i) {
        const double p = material.programme[i];
        const double r = double(output[i]) - p;
        programmeEnergy += p * p;
        distortionEnergy += r * r;
        const std::complex<double> turn = std::polar(1.0, -material.mainsPhase[i]);
        std::complex<double> rotor = 1.0;
        for (int h = 1; h <= harmonics; ++h) {
            rotor *= turn;
            left[std::size_t(h)] += r * rotor;
        }
    }
    HumMeasures m;
    const double count = double(end - begin);
    double inAll = 0.0, outAll = 0.0, inHigh = 0.0, outHigh = 0.0;
    for (int h = 1; h <= harmonics; ++h) {
        const double a = material.harmonicAmplitude[std::size_t(h)];
        if (a == 0.0) continue;  // left out of the measure
        // A sine of amplitude A correlates to A / 2 per sample, hence the 2: a residue of 50 sums
        // to 25 * count and reads 50 again. Taking the magnitude drops the harmonic's own phase
        // offset, which the material does not carry.
        const double residual = std::abs(left[std::size_t(h)]) * 2.0 / count;
        inAll += a * a;
        outAll += residual * residual;
        // At 60 Hz harmonic 16 (960 Hz) stays out and 17 (1020 Hz) is the first in.
        if (h * material.recipe.hum.nominal > 1000.0) {
            inHigh += a * a;
            outHigh += residual * residual;
        }
        if (h <= 5) m.removedHarmonicDb[h - 1] = decibels(a * a / (residual * residual));
    }
    m.removedAllDb = decibels(inAll / outAll);
    m.removedAbove1kDb = inHigh > 0.0 ? decibels(inHigh / outHigh) : std::nan("");
    m.sdrDb = decibels(programmeEnergy / distortionEnergy);
    // Both run from sample 0, not from begin, so the forward filter pass can settle before the
    // measured stretch.
    std::vector<double> hum(end), difference(end);
    for (std::size_t i = 0; i < end; ++i) {
        hum[i] = double(material.input[i]) - material.programme[i];
        difference[i] = double(output[i]) - material.programme[i];
    }
    m.bandAbove1kDb = decibels(energyAbove1k(std::move(hum), begin, end) /
                               energyAbove1k(std::move(difference), begin, end));
    return m;
}

double loudestBlockGainDb(const std::vector<Sample>& input, const std::vector<Sample>& output) {
    double worst = -1e9;
    // Whole blocks only: a shorter tail is ignored, and without one whole block the result is
    // -1e9.
    for (std::size_t b = 0; b + kBlockSamples <= std::min(input.size(), output.size());
         b += kBlockSamples) {
        double in = 0.0, out = 0.0;
        for (std::size_t i = b; i < b + kBlockSamples; ++i) {
            in += double(input[i]) * double(input[i]);
            out += double(output[i]) * double(output[i]);
        }
        worst = std::max(worst, decibels(out / std::max(in, 1.0)));
    }
    return worst;
}

}  // namespace brimvale::comparison
