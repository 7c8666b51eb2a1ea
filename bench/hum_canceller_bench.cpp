// Time of HumCanceller::process for one 882-sample block at 60 Hz and 50 Hz
// after the prefill (its stability guard included), beside the tracking
// canceller and the step-by-step literal canceller of the tests in the same run, and the latency of
// one chained tap of each kind of sum.
//
// Build with -ffp-contract=off (see bench/CMakeLists.txt): the literal chain
// must keep its two roundings.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

#include "dsp/block.h"
#include "dsp/block_processor.h"
#include "dsp/gain_table.h"
#include "dsp/hum_canceller.h"
#include "dsp/tracking_canceller.h"
#include "literal_hum_canceller.h"
#include "test_signals.h"

namespace brimvale {
namespace {

constexpr int kSignalBlocks = 100;                   // 4 s of signal, cycled
constexpr int kSettleBlocks = 2 * kBlocksPerSecond;  // adapt before timing
constexpr int kFeedbackPosition = 50;                // the panel's defaults
constexpr int kVolumePosition = 0;

// What a receiver near mains wiring picks up: hum whose frequency wanders a
// little about its nominal value, with harmonics of drifting level and phase,
// a programme of gliding tones in syllable-like bursts, hiss, and now and then
// a click. Never repeats within the lengths used here.
std::vector<Sample> hummedSignal(double humFrequency, int blocks, std::uint32_t seed) {
    const int n = blocks * kBlockSamples;
    std::vector<Sample> s(static_cast<std::size_t>(n));
    test::LcgNoise noise(seed);
    const double pi = std::acos(-1.0);
    const double harmonicLevel[] = {0, 6000, 900, 2200, 400, 800, 150, 300};
    double humPhase = 0.0;
    double tonePhase[3] = {};
    double hissState = 0.0;
    for (int i = 0; i < n; ++i) {
        const double t = double(i) / kSampleRate;
        const double mains = humFrequency * (1.0 + 0.0008 * std::sin(2 * pi * t / 37.0));
        humPhase += 2 * pi * mains / kSampleRate;
        double v = 0.0;
        for (int h = 1; h <= 7; ++h) {
            const double level = harmonicLevel[h] * (1.0 + 0.2 * std::sin(2 * pi * t / (11.0 + h)));
            v += level * std::sin(h * humPhase + 0.4 * h + 0.3 * std::sin(t / (5.0 + h)));
        }
        const double syllable =
            std::max(0.0, std::sin(2 * pi * 3.1 * t)) * (0.5 + 0.5 * std::sin(2 * pi * 0.23 * t));
        for (int k = 0; k < 3; ++k) {
            const double f = 300.0 * (k + 1) + 120.0 * std::sin(2 * pi * (0.7 + 0.3 * k) * t);
            tonePhase[k] += 2 * pi * f / kSampleRate;
            v += syllable * (2500.0 / (k + 1)) * std::sin(tonePhase[k]);
        }
        hissState = 0.9 * hissState + noise.uniform() * 600.0;  // reddened noise
        v += hissState + noise.uniform() * 300.0;
        if (noise.uniform() > 0.49998) v += 12000.0 * noise.uniform();  // a click
        s[std::size_t(i)] = static_cast<Sample>(std::clamp(std::lround(v), -32768L, 32767L));
    }
    return s;
}

template <typename Canceller, typename Prepare>
void blockAfterPrefill(benchmark::State& state, Prepare prepare) {
    const double humFrequency = double(state.range(0));
    const auto signal = hummedSignal(humFrequency, kSignalBlocks, 12345);
    GainTable gains{};
    fillGainTable(gains);
    const float gain = gains[kVolumePosition];
    const float feedback = feedbackFromPosition(kFeedbackPosition);
    auto canceller = std::make_unique<Canceller>();
    if (!prepare(*canceller)) {
        state.SkipWithError("kernel not supported here");
        return;
    }
    canceller->configure(kSampleRate, humFrequency);
    Sample out[kBlockSamples];
    int block = 0;
    auto next = [&] {
        canceller->process(signal.data() + block * kBlockSamples, out, kBlockSamples, feedback,
                           gain);
        block = (block + 1) % kSignalBlocks;
    };
    for (int b = 0; b < kSettleBlocks; ++b) next();
    for (auto _ : state) {
        next();
        benchmark::DoNotOptimize(out);
    }
    state.counters["realtime_x"] = benchmark::Counter(double(state.iterations()) / kBlocksPerSecond,
                                                      benchmark::Counter::kIsRate);
    if constexpr (std::is_same_v<Canceller, HumCanceller>) {
        // The stability guard measures every block; on this signal it never acts.
        state.counters["guard_actions"] = double(canceller->guard().actions());
    }
}

// The program's canceller with the kernel it picks for this processor.
void BM_HumCancellerBlock(benchmark::State& state) {
    blockAfterPrefill<HumCanceller>(state, [](HumCanceller&) { return true; });
}
// The program's canceller on the fallback for processors without FMA.
void BM_HumCancellerPortableBlock(benchmark::State& state) {
    blockAfterPrefill<HumCanceller>(
        state, [](HumCanceller& c) { return c.useKernel(CancelKernel::Portable); });
}
// The canceller step by step as defined: the reference for the speed-up.
void BM_LiteralHumCancellerBlock(benchmark::State& state) {
    blockAfterPrefill<LiteralHumCanceller>(state, [](LiteralHumCanceller&) { return true; });
}
// The tracking canceller on the same signal.
void BM_TrackingCancellerBlock(benchmark::State& state) {
    blockAfterPrefill<TrackingCanceller>(state, [](TrackingCanceller&) { return true; });
}
BENCHMARK(BM_HumCancellerBlock)->Arg(60)->Arg(50)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TrackingCancellerBlock)->Arg(60)->Arg(50)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HumCancellerPortableBlock)->Arg(60)->Arg(50)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LiteralHumCancellerBlock)->Arg(60)->Arg(50)->Unit(benchmark::kMicrosecond);

// How often the fused kernel has to redo a sum the slow way, over ten minutes
// of hum, at Feedback positions 50 (the default), 0 and 100. Each cancelled
// sample has two sums.
void BM_FusedRedoneSumsOverTenMinutesOfHum(benchmark::State& state) {
    constexpr int kBlocks = 10 * 60 * kBlocksPerSecond;
    const double humFrequency = double(state.range(0));
    const float feedback = feedbackFromPosition(int(state.range(1)));
    const auto signal = hummedSignal(humFrequency, kBlocks, 777);
    GainTable gains{};
    fillGainTable(gains);
    auto canceller = std::make_unique<HumCanceller>();
    if (!canceller->useKernel(CancelKernel::Fused)) {
        state.SkipWithError("no fused kernel on this processor");
        return;
    }
    std::vector<Sample> out(kBlockSamples);
    double sums = 0.0;
    for (auto _ : state) {
        canceller->configure(kSampleRate, humFrequency);
        for (int b = 0; b < kBlocks; ++b) {
            canceller->process(signal.data() + std::size_t(b) * kBlockSamples, out.data(),
                               kBlockSamples, feedback, gains[kVolumePosition]);
        }
        sums += 2.0 * (double(kBlocks) * kBlockSamples - (canceller->lineLength() - 1));
    }
    state.counters["checked_sums"] = sums;
    state.counters["redone_sums"] = double(canceller->redoneSums());
    state.counters["redone_per_million"] = 1e6 * double(canceller->redoneSums()) / sums;
}
BENCHMARK(BM_FusedRedoneSumsOverTenMinutesOfHum)
    ->Args({60, kFeedbackPosition})
    ->Args({50, kFeedbackPosition})
    ->Args({60, 0})
    ->Args({50, 100})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// Chained taps over a window held in L1, as in the canceller's sums.
constexpr int kChainTaps = 64;

struct ChainOperands {
    float line[kChainTaps];
    float coefficients[kChainTaps];
    ChainOperands() {
        for (int k = 0; k < kChainTaps; ++k) {
            line[k] = float(1000 + 37 * k);
            coefficients[k] = 1e-3f * float(k % 7) - 2e-3f;
        }
    }
};

// One tap as the canceller writes it: product and sum in double, rounded to single.
void BM_ChainedTapDoubleThenSingle(benchmark::State& state) {
    ChainOperands ops;
    float acc = 0.0f;
    for (auto _ : state) {
        for (int k = 0; k < kChainTaps; ++k) {
            acc =
                static_cast<float>(double{ops.line[k]} * double{ops.coefficients[k]} + double{acc});
        }
        benchmark::DoNotOptimize(acc);
    }
    state.counters["ns_per_tap"] =
        benchmark::Counter(double(state.iterations()) * kChainTaps,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ChainedTapDoubleThenSingle);

#if defined(__x86_64__)
__attribute__((target("fma"))) float fusedChain(const ChainOperands& ops, float acc) {
    for (int k = 0; k < kChainTaps; ++k)
        acc = __builtin_fmaf(ops.line[k], ops.coefficients[k], acc);
    return acc;
}

// One tap as a single-precision fused multiply-add: the fast path's critical step.
void BM_ChainedTapFused(benchmark::State& state) {
    if (!__builtin_cpu_supports("fma")) {
        state.SkipWithError("no FMA on this processor");
        return;
    }
    ChainOperands ops;
    float acc = 0.0f;
    for (auto _ : state) {
        acc = fusedChain(ops, acc);
        benchmark::DoNotOptimize(acc);
    }
    state.counters["ns_per_tap"] =
        benchmark::Counter(double(state.iterations()) * kChainTaps,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ChainedTapFused);
#endif

}  // namespace
}  // namespace brimvale
