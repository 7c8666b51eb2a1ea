// brimvale-process over ten minutes of mono 22050 Hz sound in a hum mode.
// "realtime" is seconds of sound processed per second of the processing
// thread's CPU time (user and system, file reading and writing included), which
// stays meaningful on a loaded machine; the wall time is reported beside it.

#include <benchmark/benchmark.h>
#include <sndfile.h>
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "dsp/block.h"
#include "process_file.h"

namespace brimvale {
namespace {

constexpr int kSeconds = 600;

class BenchFiles {
public:
    BenchFiles() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "brimvale-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        dir_ = pattern;
        writeInput();
    }
    ~BenchFiles() {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    std::string input() const { return (dir_ / "in.wav").string(); }
    std::string output() const { return (dir_ / "out.wav").string(); }

private:
    // 60 Hz hum with its third harmonic under noise.
    void writeInput() const {
        SF_INFO info{};
        info.samplerate = kSampleRate;
        info.channels = 1;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        SNDFILE* file = sf_open(input().c_str(), SFM_WRITE, &info);
        if (file == nullptr) std::abort();
        std::mt19937 random(1);
        std::normal_distribution<double> noise(0.0, 300.0);
        std::vector<Sample> second(kSampleRate);
        for (int s = 0; s < kSeconds; ++s) {
            for (int i = 0; i < kSampleRate; ++i) {
                const double w = 2.0 * std::numbers::pi * 60.0 * i / kSampleRate;
                second[std::size_t(i)] = Sample(
                    std::lround(4000.0 * std::sin(w) + 1200.0 * std::sin(3 * w) + noise(random)));
            }
            sf_writef_short(file, second.data(), kSampleRate);
        }
        sf_close(file);
    }

    std::filesystem::path dir_;
};

void BM_ProcessTenMinutesMono(benchmark::State& state, ProcessingMode mode) {
    static const BenchFiles files;
    ProcessOptions options;
    options.inputPath = files.input();
    options.outputPath = files.output();
    options.mode = mode;
    options.quiet = true;
    for (auto _ : state) {
        const std::string error = processFile(options);
        if (!error.empty()) state.SkipWithError(error.c_str());
    }
    state.counters["realtime"] = benchmark::Counter(double(kSeconds) * double(state.iterations()),
                                                    benchmark::Counter::kIsRate);
}

BENCHMARK_CAPTURE(BM_ProcessTenMinutesMono, hum60, ProcessingMode::HumNull60)
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_ProcessTenMinutesMono, hum50, ProcessingMode::HumNull50)
    ->Unit(benchmark::kSecond);

}  // namespace
}  // namespace brimvale
