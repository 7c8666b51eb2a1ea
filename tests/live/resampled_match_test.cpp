// The comparison the live tests use on a graph that resamples: it must find
// noise that went through a fractional delay, and must not pass a recording
// with a block missing or silenced.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "live_harness.h"

namespace brimvale::live {
namespace {

// What a resampler does to noise, roughly: a delay of a fraction of a sample
// (a windowed-sinc interpolator, 32 taps), after some silence.
std::vector<Sample> throughAResampler(const std::vector<Sample>& signal, double fraction,
                                      std::size_t silenceBefore) {
    constexpr int kHalfTaps = 16;
    constexpr double kPi = 3.14159265358979323846;
    std::vector<Sample> out(silenceBefore + signal.size() + kSampleRate / 2, Sample{0});
    for (std::size_t n = 0; n < signal.size(); ++n) {
        double sum = 0.0;
        for (int k = -kHalfTaps; k <= kHalfTaps; ++k) {
            const auto at = static_cast<std::ptrdiff_t>(n) - k;
            if (at < 0 || at >= static_cast<std::ptrdiff_t>(signal.size())) continue;
            const double x = double(k) + fraction;
            const double sinc = std::abs(x) < 1e-9 ? 1.0 : std::sin(kPi * x) / (kPi * x);
            const double window = 0.5 + 0.5 * std::cos(kPi * x / (kHalfTaps + 1));
            sum += signal[std::size_t(at)] * sinc * window;
        }
        out[silenceBefore + n] = Sample(std::lround(std::clamp(sum, -32768.0, 32767.0)));
    }
    return out;
}

TEST(ResampledMatch, FindsTheSignalThroughAFractionalDelayAndFailsAMissingBlock) {
    const std::vector<Sample> signal = noise(kSampleRate, 5u, 20000);
    constexpr std::size_t kSilence = 7000;
    const std::vector<Sample> heard = throughAResampler(signal, 0.5, kSilence);

    const CorrelatedDelay whole = findResampled(heard, signal);
    EXPECT_NEAR(double(whole.samples), double(kSilence), 1.0);
    EXPECT_GE(whole.match, kLeastResampledMatch);

    struct Fault {
        const char* what;
        bool dropBlock;  // else silence it
    };
    for (const Fault fault : {Fault{"a block silenced", false}, Fault{"a block lost", true}}) {
        SCOPED_TRACE(fault.what);
        std::vector<Sample> broken = heard;
        const auto block = broken.begin() + std::ptrdiff_t(kSilence + 10 * kBlockSamples);
        if (fault.dropBlock) {
            broken.erase(block, block + kBlockSamples);
        } else {
            std::fill(block, block + kBlockSamples, Sample{0});
        }
        EXPECT_LT(findResampled(broken, signal).match, kLeastResampledMatch);
    }
}

}  // namespace
}  // namespace brimvale::live
