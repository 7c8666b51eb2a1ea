// Time of HumCanceller::process for one 882-sample block at 60 Hz and 50 Hz,
// on the kernel the program picks for this processor and on the portable one,
// and of TrackingCanceller::process beside it, alone and with a second series.
// Processor time by the C library's clock and nothing else, so the same
// program builds for Linux and for Windows and the two can be timed side by
// side on one machine (the Windows build under Wine: cmake/wine-run.sh
// canceller_timing.exe; there the C library's clock is the wall clock's).
//
//   canceller_timing [BLOCKS]   BLOCKS per round (default 5000, 200 s of sound)
//
// Each case settles for two seconds of sound, then runs five rounds of BLOCKS
// blocks; the fastest round counts (the others lost time to the rest of the
// machine, never gained it). The last lines also give the tracking canceller
// with a second series against the standard canceller alone.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <numbers>
#include <vector>

#include "dsp/block.h"
#include "dsp/block_processor.h"
#include "dsp/block_swell_limit.h"
#include "dsp/gain_table.h"
#include "dsp/hum_canceller.h"
#include "dsp/tracking_canceller.h"
#include "test_signals.h"

namespace brimvale {
namespace {

constexpr int kSignalBlocks = 100;  // 4 s of signal, cycled
constexpr int kSettleBlocks = 2 * kBlocksPerSecond;
constexpr int kRounds = 5;
constexpr int kDefaultBlocksPerRound = 5000;
constexpr int kFeedbackPosition = 50;  // the panel's defaults
constexpr int kVolumePosition = 0;

// Hum with harmonics whose level drifts, under a programme of gliding tones and
// hiss: enough going on that the filter keeps adapting.
std::vector<Sample> hummedSignal(double humFrequency) {
    std::vector<Sample> samples(std::size_t(kSignalBlocks) * kBlockSamples);
    test::LcgNoise noise(12345);
    double humPhase = 0.0;
    double tonePhase = 0.0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const double t = double(i) / kSampleRate;
        humPhase += 2.0 * std::numbers::pi * humFrequency / kSampleRate;
        double value = 0.0;
        for (int harmonic = 1; harmonic <= 7; harmonic += 2) {
            const double level = 4000.0 / harmonic * (1.0 + 0.2 * std::sin(t / (3.0 + harmonic)));
            value += level * std::sin(harmonic * humPhase + 0.4 * harmonic);
        }
        tonePhase += 2.0 * std::numbers::pi * (440.0 + 200.0 * std::sin(0.7 * t)) / kSampleRate;
        value += 2500.0 * std::max(0.0, std::sin(2.0 * std::numbers::pi * 3.1 * t)) *
                 std::sin(tonePhase);
        value += 400.0 * noise.uniform();
        samples[i] = Sample(std::clamp(std::lround(value), -32768L, 32767L));
    }
    return samples;
}

// A mains canceller with the second series before it at 75 Hz, and the
// block held to its input, as brimvale-process runs them with --other-buzz.
template <typename Mains>
struct WithOtherBuzz {
    Mains mains;
    TrackingCanceller other;
    Sample middle[kBlockSamples] = {};
    void configure(double rate, double hz) {
        mains.configure(rate, hz);
        other.configureBuzz(rate, 75.0);
    }
    void process(const Sample* in, Sample* out, int n, float feedback, float gain) {
        other.process(in, middle, n, feedback, 1.0f);
        mains.process(middle, out, n, feedback, gain);
        if (n == kBlockSamples) limitBlockSwell(in, out, gain);
    }
};

const char* kernelName(CancelKernel kernel) {
    return kernel == CancelKernel::Fused ? "fused" : "portable";
}

// Processor microseconds per block of the fastest round; `prepare` sets up the canceller.
template <typename Canceller, typename Prepare>
double timeBlocks(double humFrequency, int blocksPerRound, Prepare prepare) {
    const std::vector<Sample> signal = hummedSignal(humFrequency);
    GainTable gains{};
    fillGainTable(gains);
    const float gain = gains[kVolumePosition];
    const float feedback = feedbackFromPosition(kFeedbackPosition);
    auto canceller = std::make_unique<Canceller>();
    prepare(*canceller);
    canceller->configure(kSampleRate, humFrequency);

    Sample out[kBlockSamples];
    long long checksum = 0;  // keeps the work from being optimised away
    int block = 0;
    auto next = [&] {
        canceller->process(signal.data() + std::size_t(block) * kBlockSamples, out, kBlockSamples,
                           feedback, gain);
        checksum += out[block % kBlockSamples];
        block = (block + 1) % kSignalBlocks;
    };
    for (int b = 0; b < kSettleBlocks; ++b) next();
    double best = INFINITY;
    for (int round = 0; round < kRounds; ++round) {
        // Processor time, not the clock on the wall: on a shared machine the
        // rounds otherwise count the time other programs ran.
        const std::clock_t began = std::clock();
        for (int b = 0; b < blocksPerRound; ++b) next();
        const double took = double(std::clock() - began) * 1e6 / CLOCKS_PER_SEC;
        best = std::min(best, took / blocksPerRound);
    }
    if (checksum == 0x7fffffffffffffffLL) std::puts("");
    return best;
}

}  // namespace
}  // namespace brimvale

int main(int argc, char** argv) {
    using namespace brimvale;
    const int blocksPerRound = argc > 1 ? std::atoi(argv[1]) : kDefaultBlocksPerRound;
    if (argc > 2 || blocksPerRound < 1) {
        std::fprintf(stderr, "usage: canceller_timing [BLOCKS per round]\n");
        return 2;
    }
    const double blockMicroseconds = 1e6 / kBlocksPerSecond;
    double alone[2] = {0.0, 0.0};  // the program's own kernel at 60 and 50 Hz
    for (const CancelKernel kernel : {HumCanceller{}.kernel(), CancelKernel::Portable}) {
        if (!HumCanceller::kernelSupported(kernel)) continue;
        for (const double hz : {60.0, 50.0}) {
            const double us = timeBlocks<HumCanceller>(
                hz, blocksPerRound, [kernel](HumCanceller& c) { c.useKernel(kernel); });
            double& first = alone[hz == 60.0 ? 0 : 1];
            if (first == 0.0) first = us;
            std::printf("%2.0f Hz, %-8s kernel: %7.2f us per block (%.0fx real time)\n", hz,
                        kernelName(kernel), us, blockMicroseconds / us);
        }
        if (kernel == CancelKernel::Portable) break;
    }
    for (const double hz : {60.0, 50.0}) {
        const double us = timeBlocks<TrackingCanceller>(hz, blocksPerRound, [](auto&) {});
        std::printf("%2.0f Hz, tracking canceller: %7.2f us per block (%.0fx real time)\n", hz, us,
                    blockMicroseconds / us);
    }
    for (const double hz : {60.0, 50.0}) {
        const double standard =
            timeBlocks<WithOtherBuzz<HumCanceller>>(hz, blocksPerRound, [](auto&) {});
        const double tracking =
            timeBlocks<WithOtherBuzz<TrackingCanceller>>(hz, blocksPerRound, [](auto&) {});
        std::printf(
            "%2.0f Hz with a second series at 75 Hz: standard %7.2f, tracking %7.2f us "
            "per block (tracking %.2fx the standard canceller alone)\n",
            hz, standard, tracking, tracking / alone[hz == 60.0 ? 0 : 1]);
    }
    return 0;
}
