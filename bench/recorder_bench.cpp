// What recording costs, per 40 ms block of sound: on the block event, the
// hand-off's copy; on the writer thread, everything the recorder does with a
// block (the file, its spectrogram's column, the minute's figures), in the
// default hour-long files; and, apart, the hour's spectrogram picture written
// when a file closes, as a share of the hour. The share of one core is the
// time per block over the block's 40 ms, reported as "core_percent"; the goal
// for FLAC recording is at most 0.5 % of a core in all. Material: natural
// radio under a 60 Hz hum, the hum removed, as a station records it.

#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "comparison_material.h"
#include "dsp/block_processor.h"
#include "dsp/signal_chain_parts.h"
#include "record/file_spectrograms.h"
#include "record/minute_summary.h"
#include "record/recording_tap.h"
#include "record/recording_writer.h"
#include "record/spectrogram_png.h"
#include "record/utc_time.h"

namespace brimvale {
namespace {

class NoEvents final : public RecorderEvents {
public:
    void recorderEvent(std::int64_t, std::string_view, std::string_view) override {}
};

class FixedClock final : public UtcClock {
public:
    std::int64_t nowMicros() const noexcept override { return 1'797'552'000'000'000LL; }
};

// A minute of hummed natural radio and what the canceller makes of it.
struct Material {
    std::vector<Sample> input;
    std::vector<Sample> cleaned;
    Material() {
        comparison::MaterialRecipe recipe;
        recipe.seconds = 60.0;
        input = comparison::synthesize(recipe).input;
        input.resize(input.size() / kBlockSamples * kBlockSamples);
        cleaned.resize(input.size());
        SignalChainParts parts;
        fillGainTable(parts.gains);
        parts.selectMode(ProcessingMode::HumNull60);
        for (std::size_t at = 0; at < input.size(); at += kBlockSamples) {
            processBlock(input.data() + at, cleaned.data() + at, parts.chain);
        }
    }
    std::size_t blocks() const { return input.size() / kBlockSamples; }
};

const Material& material() {
    static const Material m;
    return m;
}

// The measuring thread's own processor time, in seconds: on a shared machine
// the wall time counts other programs, and the disk's waits cost no processor.
double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// Processor time per block over its 40 ms, in percent of one core.
void reportShare(benchmark::State& state, double seconds) {
    const double perBlock = seconds / double(state.iterations());
    state.counters["core_percent"] = perBlock / (double(kBlockMicros) * 1e-6) * 100.0;
}

// The block event's part: copy the block and hand it over.
void BM_HandOffOnTheBlockEvent(benchmark::State& state) {
    FixedClock clock;
    RecordingTap tap(clock);
    SignalChainParts parts;
    tap.listen(true);
    const Material& m = material();
    std::size_t block = 0;
    const double begun = threadSeconds();
    for (auto _ : state) {
        tap.blockProcessed(m.input.data() + block * kBlockSamples,
                           m.cleaned.data() + block * kBlockSamples, parts.chain);
        tap.pop();  // the writer's side, not measured apart
        block = (block + 1) % m.blocks();
    }
    reportShare(state, threadSeconds() - begun);
}
BENCHMARK(BM_HandOffOnTheBlockEvent);

// The writer thread's part, as Recorder::take does it.
void BM_RecordOnTheWriterThread(benchmark::State& state) {
    const auto format = state.range(0) == 0 ? RecordingFormat::Flac : RecordingFormat::Wav;
    const auto channels =
        state.range(1) == 0 ? RecordedChannels::Cleaned : RecordedChannels::InputAndCleaned;
    const auto folder = std::filesystem::temp_directory_path() /
                        ("brimvale-recorder-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    double loop = 0.0;
    {
        NoEvents events;
        RecordingSettings settings;
        settings.folder = folder;
        settings.format = format;
        settings.channels = channels;
        RecordingWriter writer(settings, makeSndfileWriter(), events);
        FileSpectrograms spectrograms(settings.fileMinutes, events);
        spectrograms.setMainsHz(60);
        writer.setFileObserver(&spectrograms);
        MinuteSummary minutes;
        const Material& m = material();
        std::int64_t clock = 1'797'552'000'000'000LL;
        std::size_t block = 0;
        const double begun = threadSeconds();
        for (auto _ : state) {
            const std::size_t at = block * kBlockSamples;
            writer.addBlock(m.input.data() + at, m.cleaned.data() + at, clock);
            minutes.addBlock(m.input.data() + at, clock);
            clock += kBlockMicros;
            block = (block + 1) % m.blocks();
        }
        loop = threadSeconds() - begun;
        writer.end("the benchmark ends");
    }
    std::filesystem::remove_all(folder);
    reportShare(state, loop);
    state.SetLabel(std::string(format == RecordingFormat::Flac ? "FLAC" : "WAV") +
                   (channels == RecordedChannels::Cleaned ? ", cleaned" : ", input and cleaned"));
}
BENCHMARK(BM_RecordOnTheWriterThread)
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->MinTime(5.0);

// The picture of a whole hour, written as the file closes.
void BM_HourSpectrogramPicture(benchmark::State& state) {
    const int hourBlocks = 3600 * kBlocksPerSecond;
    SpectrogramBuilder builder(hourBlocks);
    builder.begin(1'797'552'000'000'000LL, 60);
    const Material& m = material();
    for (int b = 0; b < hourBlocks; ++b) {
        builder.addBlock(m.cleaned.data() + std::size_t(b) % m.blocks() * kBlockSamples);
    }
    const auto png = std::filesystem::temp_directory_path() /
                     ("brimvale-recorder-bench-" + std::to_string(::getpid()) + ".png");
    const double begun = threadSeconds();
    for (auto _ : state) benchmark::DoNotOptimize(builder.writePng(png));
    const double perPicture = (threadSeconds() - begun) / double(state.iterations());
    std::filesystem::remove(png);
    state.counters["core_percent"] = perPicture / 3600.0 * 100.0;
}
BENCHMARK(BM_HourSpectrogramPicture)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace brimvale
