/*
 * Turns each harmonic down to 0 Hz with the known phase, averages it over a centred window, turns
 * the average back and subtracts it.
 */
#include "ideal_notch.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace brimvale::comparison {

std::vector<Sample> idealNotches(const HummedMaterial& m, double halfWidthHz) {
    const std::size_t n = m.input.size();
    // A centred moving average over 1 / (2 halfWidth) seconds passes
    // +-halfWidth about the harmonic and nulls twice that.
    const auto half = static_cast<std::size_t>(kSampleRate / (4.0 * halfWidthHz));
    // Harmonics are read from m.input and subtracted from this copy, so their order does not
    // affect what each one finds.
    std::vector<double> out(m.input.begin(), m.input.end());
    std::vector<std::complex<double>> sums(n + 1);
    const int harmonics = int(m.harmonicAmplitude.size()) - 1;
    for (int h = 1; h <= harmonics; ++h) {
        if (h * m.recipe.hum.nominal >= 0.45 * kSampleRate) break;
        for (std::size_t i = 0; i < n; ++i) {
            // Running sums give a window's total by one subtraction, however wide it is.
            sums[i + 1] = sums[i] + double(m.input[i]) * std::polar(1.0, -h * m.mainsPhase[i]);
        }
        for (std::size_t i = 0; i < n; ++i) {
            // Near the ends the window shrinks, and the division uses its real length.
            const std::size_t from = i > half ? i - half : 0;
            const std::size_t to = std::min(n, i + half + 1);
            const std::complex<double> level = (sums[to] - sums[from]) / double(to - from);
            out[i] -= 2.0 * (level * std::polar(1.0, h * m.mainsPhase[i])).real();
        }
    }
    std::vector<Sample> result(n);
    for (std::size_t i = 0; i < n; ++i) {
        result[i] = static_cast<Sample>(std::lround(std::clamp(out[i], -32768.0, 32767.0)));
    }
    return result;
}

}  // namespace brimvale::comparison
