#include "block_swell_limit.h"

#include <algorithm>
#include <cmath>

namespace brimvale {
namespace {

// 10^(kMostSwellDb / 10): the energy ratio the block may reach.
constexpr double kMostSwellRatio = 1.2302687708123816;

}  // namespace

void limitBlockSwell(const Sample* input, Sample* output, float gain) noexcept {
    const double g = double(gain);
    double kept = 0.0, made = 0.0, both = 0.0, change = 0.0;
    for (int i = 0; i < kBlockSamples; ++i) {
        const double a = double(input[i]) * g;
        const double d = double(output[i]) - a;
        kept += a * a;
        made += (a + d) * (a + d);
        both += a * d;
        change += d * d;
    }
    if (made <= kMostSwellRatio * kept || !(change > 0.0)) return;
    // Energy with share s of the change: kept + 2 s both + s^2 change; the
    // largest s with it at most kMostSwellRatio * kept.
    const double room = (kMostSwellRatio - 1.0) * kept;
    const double share =
        std::clamp((-both + std::sqrt(both * both + change * room)) / change, 0.0, 1.0);
    for (int i = 0; i < kBlockSamples; ++i) {
        const double a = double(input[i]) * g;
        const double y = std::clamp(a + share * (double(output[i]) - a), -32000.0, 32000.0);
        output[i] = static_cast<Sample>(y);  // truncated toward zero
    }
}

}  // namespace brimvale
