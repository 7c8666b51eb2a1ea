// The live program against a real audio server: what it plays is what it was
// fed, bit for bit, a constant 120 ms plus the server's own latency later; and
// a hum mode takes a mains hum down. Needs a sound server fixture
// (pulseaudio_server or pipewire_server).

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

#include "live_harness.h"

namespace brimvale::live {
namespace {

using namespace std::chrono_literals;

constexpr std::size_t kFedSeconds = 3;
constexpr std::size_t kFedSamples = kFedSeconds * kSampleRate;
constexpr std::size_t kSearchedSamples = 64;  // enough noise to occur once by chance never
constexpr auto kTailTime = 500ms;             // what is fed is heard by then
constexpr auto kProgramDelay = 120ms;         // three blocks
constexpr int kSettleEvents = 25;             // a second
// The server plays into a sink and out of its monitor twice on the way; with
// PortAudio's buffering that adds tens of milliseconds, never hundreds.
constexpr auto kLongestServerDelay = 250ms;

struct ProgramRun {
    std::vector<Sample> recording;
    Clock::time_point recorderStarted;
    // What reached the program's input, recorded from feed.monitor alike: the
    // delay is read between the two recordings, whatever the feeder's own
    // start-up took.
    std::vector<Sample> fedRecording;
    Clock::time_point fedRecorderStarted;
    std::string counters;
};

std::vector<std::string> fedRecordCommand() {
    std::vector<std::string> command = recordCommand();
    for (std::string& arg : command) {
        if (arg == "--device=out.monitor") arg = "--device=feed.monitor";
    }
    return command;
}

// Records out.monitor, starts the program in mode, feeds signal once it
// captures, and stops everything after the signal has had time to come out.
ProgramRun runProgram(ProcessingMode mode, const std::vector<Sample>& signal) {
    ProgramRun run;
    ScratchDir scratch;
    const std::string fed = scratch.file("fed.raw");
    const std::string recorded = scratch.file("recorded.raw");
    const std::string fedRecorded = scratch.file("fed-recorded.raw");
    EXPECT_TRUE(writeSamples(fed, signal));

    auto program = std::make_unique<LiveProgram>(livePathFromEnvironment());
    program->selectMode(mode);
    ChildProcess recorder;
    EXPECT_TRUE(startRecorder(recorder, recorded)) << "parec recorded nothing";
    run.recorderStarted = Clock::now();
    ChildProcess fedRecorder;
    EXPECT_TRUE(startRecorder(fedRecorder, fedRecordCommand(), fedRecorded));
    run.fedRecorderStarted = Clock::now();
    EXPECT_EQ(program->start(), "");
    // The delay settles within the first second: a server that hands its
    // first input over late costs a block of silence or two, once, and the
    // delay is constant from then on.
    EXPECT_TRUE(program->waitForEvents(kSettleEvents, 3s)) << "no block events";

    ChildProcess feeder;
    EXPECT_TRUE(feeder.spawn(feedCommand(), fed));
    EXPECT_EQ(feeder.wait(std::chrono::seconds(kFedSeconds + 5)), 0) << "pacat failed";
    std::this_thread::sleep_for(kTailTime);

    program->stop();
    run.counters = describe(*program);
    recorder.terminate();
    fedRecorder.terminate();
    run.recording = readSamples(recorded);
    run.fedRecording = readSamples(fedRecorded);
    return run;
}

TEST(LiveStream, StraightThroughPlaysTheFedInputBitForBitAfterAConstantDelay) {
    const std::vector<Sample> signal = noise(kFedSamples, 20261216u, 20000);
    // The machine can stall for ~100 ms now and then; one stall breaks a
    // bit-exact run, so a failed run is tried once more before it counts.
    for (int attempt = 1; attempt <= 2; ++attempt) {
        const ProgramRun run = runProgram(ProcessingMode::StraightThru, signal);
        const auto at = find(run.recording, signal.data(), kSearchedSamples);
        if (!at) {
            std::printf("attempt %d: fed signal not found; %s\n", attempt, run.counters.c_str());
            if (attempt == 2) FAIL() << "fed signal not found in both attempts";
            continue;
        }
        const std::size_t differing = mismatches(run.recording, *at, signal);
        const auto fedAt = find(run.fedRecording, signal.data(), kSearchedSamples);
        if (!fedAt) {
            std::printf("attempt %d: feed.monitor recorded no fed signal; %s\n", attempt,
                        run.counters.c_str());
            if (attempt == 2) FAIL() << "feed.monitor recorded no fed signal in both attempts";
            continue;
        }
        // Where the fed signal lies in each recording, on the time of each
        // recorder's first samples: a rough delay, off by the difference of
        // the two recorders' own start-up.
        const double delayMs = milliseconds(run.recorderStarted - run.fedRecorderStarted) +
                               1000.0 * (double(*at) - double(*fedAt)) / kSampleRate;
        std::printf("attempt %d: delay about %.1f ms, %zu of %zu samples differ; %s\n", attempt,
                    delayMs, differing, signal.size(), run.counters.c_str());
        if (differing == 0) {
            // The recorders' start-up differs by some milliseconds either way;
            // on PipeWire, whose pulse server hands the recorders their first
            // input in bursts, by tens: there the delay is read off a probe
            // recording instead (live_pipewire_delay_test).
            if (livePathFromEnvironment() != AudioPathChoice::Pipewire) {
                EXPECT_GE(delayMs, milliseconds(kProgramDelay) - 20.0);
                EXPECT_LE(delayMs, milliseconds(kProgramDelay + kLongestServerDelay));
            }
            return;
        }
        if (attempt == 2) FAIL() << differing << " samples differ in both attempts";
    }
}

TEST(LiveStream, HumModeTakesAMainsHumDownWithinASecond) {
    constexpr double kFundamentalHz = 60.0;
    constexpr double kRequiredDropDb = 35.0;
    constexpr auto kHumFed = 4s;  // still feeding when the program stops
    constexpr auto kProgramListens = 2500ms;
    constexpr std::size_t kSettleSamples = kSampleRate;  // one second
    constexpr std::size_t kMeasuredSamples = kSampleRate / 2;
    const std::vector<Sample> signal =
        hum(std::size_t(kSampleRate) * std::chrono::seconds(kHumFed).count(), kFundamentalHz,
            {{1, 6000.0}, {2, 1500.0}, {3, 3000.0}, {5, 1500.0}, {7, 800.0}});
    const double fedLevel = rms(signal, 0, signal.size());

    for (int attempt = 1; attempt <= 2; ++attempt) {
        ScratchDir scratch;
        const std::string fed = scratch.file("fed.raw");
        const std::string recorded = scratch.file("recorded.raw");
        ASSERT_TRUE(writeSamples(fed, signal));
        auto program = std::make_unique<LiveProgram>(livePathFromEnvironment());
        program->selectMode(ProcessingMode::HumNull60);
        ChildProcess recorder;
        ASSERT_TRUE(startRecorder(recorder, recorded));
        ASSERT_EQ(program->start(), "");
        ASSERT_TRUE(program->waitForEvents(2, 2s));
        ChildProcess feeder;
        ASSERT_TRUE(feeder.spawn(feedCommand(), fed));
        std::this_thread::sleep_for(kProgramListens);
        program->stop();
        const std::string counters = describe(*program);
        recorder.terminate();
        feeder.terminate();

        // The canceller's lines hold silence when the hum arrives, so its first
        // period comes out whole: that marks where the hum begins.
        const std::vector<Sample> recording = readSamples(recorded);
        std::size_t onset = 0;
        while (onset < recording.size() && std::abs(recording[onset]) < 2000) ++onset;
        ASSERT_LT(onset, recording.size()) << "the hum never came out; " << counters;
        const std::size_t begin = onset + kSettleSamples;
        ASSERT_LE(begin + kMeasuredSamples, recording.size()) << "recording too short";
        const double residual = rms(recording, begin, begin + kMeasuredSamples);
        const double dropDb = decibels(fedLevel, residual);
        std::printf("attempt %d: hum down %.1f dB after a second; %s\n", attempt, dropDb,
                    counters.c_str());
        if (dropDb >= kRequiredDropDb) return;
        if (attempt == 2) FAIL() << "hum down only " << dropDb << " dB";
    }
}

}  // namespace
}  // namespace brimvale::live
