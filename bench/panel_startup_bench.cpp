// The program's own share of start-up: the engine with its 13.2 MB history
// made and cleared, the panel built from its layout, initialised (streams
// started on the simulated sound card) and shown, on the offscreen platform.
// Process start, library loading and the audio library's own start come on
// top; qa/figures/panel.sh measures the whole on a real display and
// audio server.

#include <benchmark/benchmark.h>

#include <QTest>

#include "audio/simulated/simulated_device.h"
#include "audio_engine.h"
#include "brimvale_dlg.h"

namespace brimvale {
namespace {

void BM_PanelStartUpToShown(benchmark::State& state) {
    for (auto _ : state) {
        SimulatedDevice device;
        auto engine = AudioEngine::create(device);
        BrimvaleDlg panel(*engine);
        panel.show();
        if (!QTest::qWaitForWindowExposed(&panel)) state.SkipWithError("panel not shown");
        state.PauseTiming();
        panel.accept();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PanelStartUpToShown)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace brimvale
