// Figures of the live program against a private sound server
// (qa/servers/pulseaudio.sh or pipewire.sh; its client environment must be set):
//
//   brimvale-live-figures latency [RUNS]      what the audio path and the server
//       add to the program's 120 ms, from the first captured sample's input
//       time and the first played sample's output time as the streams report them,
//       over several starts (the phase of the two streams differs each time).
//   brimvale-live-figures recorded [RUNS]     the same delay read off a recording
//       of what was fed and what was played, side by side on the server's
//       clock; needs the server's probe layout (start-probe).
//   brimvale-live-figures stream [SECONDS]    streams noise straight through:
//       the output must equal the input bit for bit (no gap); counts faults
//       and the process's CPU use.
//   brimvale-live-figures load [SECONDS]      streams while another process
//       keeps every core busy; counts faults.
//
// Not a test: it reports, and exits non-zero only when it could not measure.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "live_harness.h"

namespace brimvale::live {
namespace {

using namespace std::chrono_literals;

constexpr double kProgramDelayMs = 120.0;
constexpr auto kSettle = 500ms;

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) {
        return double(t.tv_sec) + double(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// CPU seconds of each of this process's threads, by name, for the report.
void printThreadCpu() {
    const double tick = double(sysconf(_SC_CLK_TCK));
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        const auto open = line.find('('), close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        std::istringstream rest(line.substr(close + 2));
        std::string field;
        unsigned long user = 0, system = 0;
        for (int i = 3; i <= 15 && rest >> field; ++i) {
            if (i == 14) user = std::stoul(field);
            if (i == 15) system = std::stoul(field);
        }
        std::printf("  thread %-16s %.2f s\n", line.substr(open + 1, close - open - 1).c_str(),
                    double(user + system) / tick);
    }
}

int measureLatency(int runs) {
    constexpr auto kRunTime = 1s;
    std::vector<double> added;
    for (int run = 0; run < runs; ++run) {
        auto program = std::make_unique<LiveProgram>(livePathFromEnvironment());
        if (program->start() != "") {
            std::fprintf(stderr, "the program could not start (is the audio server running?)\n");
            return 1;
        }
        std::this_thread::sleep_for(kRunTime);
        program->stop();
        added.push_back(1000.0 * program->counters().addedDelay());
    }
    std::sort(added.begin(), added.end());
    std::printf(
        "delay added to the program's %.0f ms by the audio path and the server, as the "
        "streams report their latencies, over %d starts: %.1f .. %.1f ms (median %.1f)\n",
        kProgramDelayMs, runs, added.front(), added.back(), added[added.size() / 2]);
    return 0;
}

int measureRecordedLatency(int runs) {
    constexpr int kFedSeconds = 2;
    const std::vector<Sample> signal = noise(std::size_t{kFedSeconds} * kSampleRate, 61u, 20000);
    ScratchDir scratch;
    const std::string fed = scratch.file("fed.raw");
    const std::string recorded = scratch.file("probe.raw");
    writeProbeFeed(fed, signal);
    std::vector<double> added, reported;
    for (int run = 0; run < runs; ++run) {
        ChildProcess recorder;
        if (!startRecorder(recorder, probeRecordCommand(), recorded)) {
            std::fprintf(stderr,
                         "nothing recorded from probe.monitor: is the server running with "
                         "the probe layout (qa/servers/pulseaudio.sh start-probe)?\n");
            return 1;
        }
        ChildProcess feeder;
        feeder.spawn(feedCommand(), fed);
        auto program = std::make_unique<LiveProgram>(livePathFromEnvironment());
        if (program->start() != "") {
            std::fprintf(stderr, "the program could not start\n");
            return 1;
        }
        feeder.wait(std::chrono::seconds(kFedSeconds + 11));
        std::this_thread::sleep_for(kSettle);
        program->stop();
        recorder.terminate();

        const ProbeChannels probe = readProbeRecording(recorded);
        // Unchanged samples where the graph runs at the stream's rate; where it
        // resamples, the best match of the two channels instead.
        std::optional<std::size_t> delay = playedDelay(probe.fed, probe.played, signal);
        std::string how = "exact";
        if (!delay) {
            if (const auto correlated =
                    correlatedDelay(probe.fed, probe.played, kLeastResampledMatch)) {
                delay = correlated->samples;
                how = "by correlation, match " + std::to_string(correlated->match);
            }
        }
        const double paReported = 1000.0 * program->counters().addedDelay();
        if (!delay) {
            std::printf("run %d: the fed signal was not found played whole (%s)\n", run + 1,
                        describe(*program).c_str());
            continue;
        }
        const double total = 1000.0 * double(*delay) / kSampleRate;
        added.push_back(total - kProgramDelayMs);
        reported.push_back(paReported);
        std::printf(
            "run %d: played %.1f ms after it was fed (%s): %.1f ms on top of %.0f ms "
            "(the streams report %.1f ms)\n",
            run + 1, total, how.c_str(), total - kProgramDelayMs, kProgramDelayMs, paReported);
    }
    if (added.empty()) return 1;
    std::sort(added.begin(), added.end());
    std::sort(reported.begin(), reported.end());
    std::printf(
        "delay added to the program's %.0f ms, read off the recording over %zu starts: "
        "%.1f .. %.1f ms (median %.1f); as the streams report it: %.1f .. %.1f ms (median %.1f)\n",
        kProgramDelayMs, added.size(), added.front(), added.back(), added[added.size() / 2],
        reported.front(), reported.back(), reported[reported.size() / 2]);
    return 0;
}

int measureStreaming(int seconds) {
    const std::vector<Sample> signal = noise(std::size_t(seconds) * kSampleRate, 60u, 20000);
    ScratchDir scratch;
    const std::string fed = scratch.file("fed.raw");
    const std::string recorded = scratch.file("recorded.raw");
    writeSamples(fed, signal);

    auto program = std::make_unique<LiveProgram>(livePathFromEnvironment());
    ChildProcess recorder;
    if (!startRecorder(recorder, recorded)) return 1;
    if (program->start() != "") return 1;
    program->waitForEvents(2, 2s);
    const double cpuBefore = cpuSeconds();
    const auto wallBefore = Clock::now();
    ChildProcess feeder;
    feeder.spawn(feedCommand(), fed);
    // Sleep through the stream rather than poll: this process's CPU use is the figure.
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    feeder.wait(std::chrono::seconds(10));
    const double cpu = cpuSeconds() - cpuBefore;
    const double wall = milliseconds(Clock::now() - wallBefore) / 1000.0;
    printThreadCpu();
    std::this_thread::sleep_for(kSettle);
    program->stop();
    recorder.terminate();

    const std::vector<Sample> recording = readSamples(recorded);
    const auto at = find(recording, signal.data(), 64);
    const std::size_t differing = at ? mismatches(recording, *at, signal) : signal.size();
    std::printf("streamed %.1f s: %zu of %zu samples differ from the input%s\n", wall, differing,
                signal.size(), at ? "" : " (input not found)");
    std::printf("CPU use of the streaming process: %.2f %% of one core (%.2f s in %.1f s)\n",
                100.0 * cpu / wall, cpu, wall);
    std::printf("%s\n", describe(*program).c_str());
    return 0;
}

// Keeps every core busy in a child process until killed.
pid_t startLoad() {
    const pid_t child = fork();
    if (child != 0) return child;
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    std::vector<std::thread> spinners;
    std::atomic<unsigned long> sink{0};
    for (unsigned i = 0; i < cores; ++i) {
        spinners.emplace_back([&sink] {
            for (;;) sink.fetch_add(1, std::memory_order_relaxed);
        });
    }
    for (std::thread& spinner : spinners) spinner.join();
    _exit(0);
}

int measureUnderLoad(int seconds) {
    const pid_t load = startLoad();
    auto program = std::make_unique<LiveProgram>(livePathFromEnvironment());
    if (program->start() != "") {
        kill(load, SIGKILL);
        waitpid(load, nullptr, 0);
        return 1;
    }
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    program->stop();
    kill(load, SIGKILL);
    waitpid(load, nullptr, 0);
    std::printf("%d s with every core busy in another process:\n%s\n", seconds,
                describe(*program).c_str());
    return 0;
}

}  // namespace
}  // namespace brimvale::live

int main(int argc, char** argv) {
    using namespace brimvale::live;
    const std::string what = argc > 1 ? argv[1] : "";
    const int count = argc > 2 ? std::atoi(argv[2]) : 0;  // seconds, or runs for latency
    if (what == "latency") return measureLatency(count > 0 ? count : 20);
    if (what == "recorded") return measureRecordedLatency(count > 0 ? count : 10);
    if (what == "stream") return measureStreaming(count > 0 ? count : 60);
    if (what == "load") return measureUnderLoad(count > 0 ? count : 600);
    std::fprintf(stderr, "usage: %s latency|recorded|stream|load [SECONDS]\n", argv[0]);
    return 2;
}
