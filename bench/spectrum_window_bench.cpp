// What the spectrum window costs: one iteration is one second of the window
// at its ten refreshes a second, both waterfalls shown. "core_share" is the
// part of one core that takes: the window must stay within 0.02.
//   BM_SpectrumAnalysisSecond: the analysis alone (25 blocks in, two and a
//     half readouts, twenty waterfall renderings of 500 x 380), as any view
//     runs it;
//   BM_SpectrumWindowSecond: the Qt window doing the same and painting
//     itself, on the offscreen platform, the tap fed as the block events do.

#include <benchmark/benchmark.h>

#include <QImage>
#include <QTest>
#include <vector>

#include "audio/simulated/simulated_device.h"
#include "audio_engine.h"
#include "spectrum_analysis.h"
#include "spectrum_window.h"
#include "test_signals.h"

namespace brimvale {
namespace {

constexpr int kRefreshesPerSecond = 10;

std::vector<Sample> benchSound() {
    const std::size_t count = 10 * kSampleRate;
    return test::mix(test::hum(count, 50.02, {{1, 3000.0}, {3, 1500.0}}),
                     test::naturalRadio(count, 5, 9000.0));
}

void reportCoreShare(benchmark::State& state) {
    state.counters["core_share"] = benchmark::Counter(
        double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_SpectrumAnalysisSecond(benchmark::State& state) {
    const std::vector<Sample> sound = benchSound();
    SpectrumAnalysis analysis;
    TappedBlock block;
    block.mode = ProcessingMode::HumNull50;
    std::vector<std::uint32_t> pixels(500 * 380);
    std::size_t at = 0;
    for (auto _ : state) {
        for (int b = 0; b < kBlocksPerSecond; ++b) {
            std::copy_n(&sound[at], kBlockSamples, block.input.begin());
            std::copy_n(&sound[at], kBlockSamples, block.output.begin());
            at = (at + kBlockSamples) % (sound.size() - kBlockSamples);
            analysis.addBlock(block);
            if (b % 10 == 9) analysis.update(true, true);
        }
        for (int r = 0; r < kRefreshesPerSecond; ++r) {
            for (const SpectrumChannel channel :
                 {SpectrumChannel::Input, SpectrumChannel::Output}) {
                analysis.waterfall(channel).render(20, 500, 380, pixels.data(), 500);
            }
        }
        benchmark::DoNotOptimize(pixels.data());
    }
    reportCoreShare(state);
}
BENCHMARK(BM_SpectrumAnalysisSecond)->Unit(benchmark::kMillisecond);

void BM_SpectrumWindowSecond(benchmark::State& state) {
    SimulatedDevice device;
    device.setCaptureSamples(benchSound());
    auto engine = AudioEngine::create(device);
    if (!engine->start().empty()) state.SkipWithError("streams did not start");
    engine->selectMode(ProcessingMode::HumNull50);
    SpectrumWindow window(*engine);
    window.resize(1100, 560);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) state.SkipWithError("window not shown");
    // What a refresh repaints: the waterfall and the meter (labels only when
    // their text changes).
    QWidget* waterfall = window.findChild<QWidget*>(QStringLiteral("waterfall"));
    QWidget* meter = window.findChild<QWidget*>(QStringLiteral("levelMeter"));
    QImage canvas(window.size(), QImage::Format_ARGB32);
    for (auto _ : state) {
        for (int r = 0; r < kRefreshesPerSecond; ++r) {
            state.PauseTiming();
            // The block events' share is the sound's, not the window's.
            device.advance(r % 2 == 0 ? 3 : 2);
            state.ResumeTiming();
            window.refresh();
            waterfall->render(&canvas);
            meter->render(&canvas);
        }
    }
    reportCoreShare(state);
    engine->stop();
}
BENCHMARK(BM_SpectrumWindowSecond)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace brimvale
