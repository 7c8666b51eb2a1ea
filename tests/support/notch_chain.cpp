/*
 * Filters 16-bit samples through second-order notches in series, with coefficients fixed at
 * construction. Each section's state carries over between process calls, so consecutive blocks are
 * filtered as one signal.
 */
#include "notch_chain.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace brimvale::comparison {

NotchChain::NotchChain(double sampleRate, double humFrequency, NotchChainShape shape) {
    // Stops below the Nyquist limit: at 8000 Hz, only harmonics under 3600 Hz get a notch.
    for (int h = 1; h <= shape.harmonics && h * humFrequency < 0.45 * sampleRate; ++h) {
        const double w = 2.0 * std::numbers::pi * h * humFrequency / sampleRate;
        const double alpha = std::sin(w) / (2.0 * shape.q);
        const double a0 = 1.0 + alpha;
        sections_.push_back(Section{1.0 / a0, -2.0 * std::cos(w) / a0, 1.0 / a0,
                                    -2.0 * std::cos(w) / a0, (1.0 - alpha) / a0});
    }
}

void NotchChain::process(const Sample* input, Sample* output, int count) noexcept {
    for (int i = 0; i < count; ++i) {
        double v = double(input[i]);
        for (Section& s : sections_) {
            const double y = s.b0 * v + s.z1;
            // Needs the old z2, so it must precede the next line.
            s.z1 = s.b1 * v - s.a1 * y + s.z2;
            s.z2 = s.b2 * v - s.a2 * y;
            v = y;
        }
        output[i] = static_cast<Sample>(std::lround(std::clamp(v, -32768.0, 32767.0)));
    }
}

}  // namespace brimvale::comparison
