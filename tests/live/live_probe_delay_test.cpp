// The program's delay from input to output, read off a recording of what was
// fed and what was played side by side on the server's own clock (the probe
// layout of qa/servers, on a server of the test's own): on the native PipeWire
// path, where both streams run on one driver, it is the designed 120 ms on
// every start, with at most a little on top. On a graph that resamples
// (BRIMVALE_GRAPH_RESAMPLES=1) no sample comes out unchanged, and the delay is
// where the played channel best matches the fed one instead.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

#include "live_harness.h"

namespace brimvale::live {
namespace {

using namespace std::chrono_literals;

constexpr double kProgramDelayMs = 120.0;
constexpr double kLongestAddedMs = 30.0;
constexpr int kStarts = 3;
constexpr int kFedSeconds = 2;
int serverCommand(const std::string& command) {
    const std::string line = std::string(std::getenv("BRIMVALE_SERVER_SCRIPT")) + " " + command +
                             " " + std::getenv("BRIMVALE_SERVER_DIR") + " >/dev/null 2>&1";
    return std::system(line.c_str());
}

// One start: the delay read off the recording in milliseconds, or nullopt
// when the fed signal did not come out whole and unchanged.
std::optional<double> delayOfOneStart(const std::vector<Sample>& signal, std::string& counters) {
    ScratchDir scratch;
    const std::string fed = scratch.file("fed.raw");
    const std::string recorded = scratch.file("probe.raw");
    writeProbeFeed(fed, signal);
    ChildProcess recorder;
    EXPECT_TRUE(startRecorder(recorder, probeRecordCommand(), recorded));
    ChildProcess feeder;
    feeder.spawn(feedCommand(), fed);
    auto program = std::make_unique<LiveProgram>(livePathFromEnvironment());
    EXPECT_EQ(program->start(), "");
    feeder.wait(std::chrono::seconds(kFedSeconds + 11));
    std::this_thread::sleep_for(500ms);
    program->stop();
    recorder.terminate();
    counters = describe(*program);

    const ProbeChannels probe = readProbeRecording(recorded);
    if (graphResamples()) {
        const auto delay = correlatedDelay(probe.fed, probe.played, kLeastResampledMatch);
        if (!delay) return std::nullopt;
        counters += "; match " + std::to_string(delay->match);
        return 1000.0 * double(delay->samples) / kSampleRate;
    }
    const auto delay = playedDelay(probe.fed, probe.played, signal);
    if (!delay) return std::nullopt;
    return 1000.0 * double(*delay) / kSampleRate;
}

TEST(LiveProbeDelay, EachStartPlaysWhatWasFedTheDesignedDelayLater) {
    ASSERT_EQ(serverCommand("start-probe"), 0);
    const std::vector<Sample> signal = noise(std::size_t{kFedSeconds} * kSampleRate, 62u, 20000);
    for (int start = 1; start <= kStarts; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        // A stall of the machine may break one try of a start; it is tried once more.
        std::string first, second;
        std::optional<double> delay = delayOfOneStart(signal, first);
        if (!delay) delay = delayOfOneStart(signal, second);
        std::printf("start %d: %s; first try %s%s%s\n", start,
                    delay ? (std::to_string(*delay) + " ms").c_str() : "not played whole",
                    first.c_str(), second.empty() ? "" : ", second try ", second.c_str());
        ASSERT_TRUE(delay) << "the fed signal did not come out whole"
                           << (graphResamples() ? "" : " and unchanged");
        EXPECT_GE(*delay, kProgramDelayMs);
        EXPECT_LE(*delay, kProgramDelayMs + kLongestAddedMs);
    }
    serverCommand("stop");
}

}  // namespace
}  // namespace brimvale::live
