// Time of HumCanceller::process for one 882-sample block at 60 Hz and 50 Hz
// after the prefill, beside the step-by-step literal canceller of the tests in
// the same run, and the latency of one chained tap of each kind of sum.
//
// Build with -ffp-contract=off (see bench/CMakeLists.txt): the literal chain
// must keep its two roundings.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "dsp/block.h"
#include "dsp/block_processor.h"
#include "dsp/gain_table.h"
#include "dsp/hum_canceller.h"
#include "literal_hum_canceller.h"

namespace brimvale {
namespace {

constexpr int kSignalBlocks = 100;                   // 4 s of signal, cycled
constexpr int kSettleBlocks = 2 * kBlocksPerSecond;  // adapt before timing
constexpr int kFeedbackPosition = 50;                // the panel's defaults
constexpr int kVolumePosition = 0;

// Mains hum with its odd harmonics, a slowly gliding tone standing in for the
// wanted signal, and broadband noise: what a receiver near a transformer gives.
std::vector<Sample> hummedSignal(double humFrequency) {
    const int n = kSignalBlocks * kBlockSamples;
    std::vector<Sample> s(static_cast<std::size_t>(n));
    std::uint32_t noise = 12345;
    const double pi = std::acos(-1.0);
    for (int i = 0; i < n; ++i) {
        const double t = double(i) / kSampleRate;
        const double hum = 6000.0 * std::sin(2 * pi * humFrequency * t) +
                           2000.0 * std::sin(2 * pi * 3 * humFrequency * t + 0.3) +
                           700.0 * std::sin(2 * pi * 5 * humFrequency * t + 1.1);
        const double tone = 3000.0 * std::sin(2 * pi * (700.0 + 200.0 * std::sin(t)) * t);
        noise = noise * 1664525u + 1013904223u;
        const double hiss = (double(noise >> 16) / 65536.0 - 0.5) * 1500.0;
        s[std::size_t(i)] = static_cast<Sample>(std::lround(hum + tone + hiss));
    }
    return s;
}

template <typename Canceller, typename Prepare>
void blockAfterPrefill(benchmark::State& state, Prepare prepare) {
    const double humFrequency = double(state.range(0));
    const auto signal = hummedSignal(humFrequency);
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
BENCHMARK(BM_HumCancellerBlock)->Arg(60)->Arg(50)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HumCancellerPortableBlock)->Arg(60)->Arg(50)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LiteralHumCancellerBlock)->Arg(60)->Arg(50)->Unit(benchmark::kMicrosecond);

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
