/*
 * Turns each volume position into a linear gain by raising ten to evenly spaced exponents.
 */
#include "gain_table.h"

#include <cmath>

namespace brimvale {

void fillGainTable(GainTable& table) noexcept {
    constexpr float kDecibelStep = 0.015f;  // log10 of the gain per position: 0.3 dB
    for (int j = 0; j < static_cast<int>(table.size()); ++j) {
        // The exponent is rounded to single before the power; j = 20 gives about 0.3, a gain near
        // 1.995.
        const float exponent = static_cast<float>(static_cast<double>(j) * double{kDecibelStep});
        table[static_cast<std::size_t>(j)] =
            static_cast<float>(std::pow(double{10.0f}, double{exponent}));
    }
}

}  // namespace brimvale
