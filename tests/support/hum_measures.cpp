#include "hum_measures.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace brimvale::comparison {
namespace {

double decibels(double powerRatio) { return 10.0 * std::log10(std::max(powerRatio, 1e-30)); }

}  // namespace

HumMeasures measure(const HummedMaterial& material, const std::vector<Sample>& output,
                    double fromSeconds) {
    return measureBetween(material, output, fromSeconds, 1e9);
}

HumMeasures measureBetween(const HummedMaterial& material, const std::vector<Sample>& output,
                           double fromSeconds, double toSeconds) {
    const std::size_t begin = static_cast<std::size_t>(fromSeconds * kSampleRate);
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
        const double residual = std::abs(left[std::size_t(h)]) * 2.0 / count;
        inAll += a * a;
        outAll += residual * residual;
        if (h * material.recipe.hum.nominal > 1000.0) {
            inHigh += a * a;
            outHigh += residual * residual;
        }
        if (h <= 5) m.removedHarmonicDb[h - 1] = decibels(a * a / (residual * residual));
    }
    m.removedAllDb = decibels(inAll / outAll);
    m.removedAbove1kDb = inHigh > 0.0 ? decibels(inHigh / outHigh) : std::nan("");
    m.sdrDb = decibels(programmeEnergy / distortionEnergy);
    return m;
}

double loudestBlockGainDb(const std::vector<Sample>& input, const std::vector<Sample>& output) {
    double worst = -1e9;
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
