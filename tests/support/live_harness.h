#pragma once
// Running the live program against a real sound server, for the live tests
// and the live figures: the program's audio engine on the server's default
// devices (through PortAudio, the native pulse client or PipeWire natively,
// as BRIMVALE_LIVE_PATH asks), and the server's own clients (pacat, parec) as
// child processes. What is fed and measured comes from the signal module.
//
// The server is one of qa/servers (PulseAudio or PipeWire, same sinks): the
// program captures feed.monitor and plays into out; the harness feeds "feed"
// and records out.monitor. The client environment must be set before a
// LiveProgram is made.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "audio/audio_path.h"
#include "audio_engine.h"
#include "scratch_directory.h"
#include "test_signals.h"

namespace brimvale::live {

using Clock = std::chrono::steady_clock;

// The path named by BRIMVALE_LIVE_PATH ("pipewire" or "pulse" for a native
// one, "automatic" for the program's own choice), else PortAudio (through
// ALSA), forced either way.
AudioPathChoice livePathFromEnvironment();

// The program's audio engine on the default devices of the path given.
class LiveProgram {
public:
    explicit LiveProgram(AudioPathChoice path = AudioPathChoice::PortAudio);
    ~LiveProgram();
    LiveProgram(const LiveProgram&) = delete;
    LiveProgram& operator=(const LiveProgram&) = delete;

    // The engine's start-up: the text start returned, empty on success.
    std::string_view start() { return engine_->start(); }
    void stop() { engine_->stop(); }

    // As the panel's mode boxes do.
    void selectMode(ProcessingMode mode) { engine_->selectMode(mode); }

    // Waits until the pump has handled count block events; false on timeout.
    bool waitForEvents(int count, std::chrono::milliseconds timeout) const;

    const LiveStreamCounters& counters() const noexcept { return path_.counters(); }
    // The native backends, when the program runs on one.
    const PulseBackend* pulse() const noexcept { return path_.pulse(); }
    const PipewireBackend* pipewire() const noexcept { return path_.pipewire(); }
    StreamHealth health() noexcept { return path_.backend().streamHealth(); }
    const AudioPath& path() const noexcept { return path_; }
    const BlockPump& pump() const noexcept { return engine_->pump(); }
    bool running() const noexcept { return engine_->running(); }

private:
    // Declared first, so the engine, which closes its streams, goes first.
    AudioPath path_;
    std::unique_ptr<AudioEngine> engine_;
};

// A child process with standard input from one file and standard output to
// another. Killed and reaped at destruction if still running.
class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // argv[0] is looked up in PATH. False if the process could not be made.
    bool spawn(const std::vector<std::string>& argv, const std::string& stdinPath = "/dev/null",
               const std::string& stdoutPath = "/dev/null");
    // Waits for it to end by itself: its exit status, or nullopt on timeout.
    std::optional<int> wait(std::chrono::milliseconds timeout);
    // SIGTERM, then SIGKILL if it does not end within a second; reaps it.
    void terminate();
    pid_t pid() const noexcept { return pid_; }

private:
    pid_t pid_ = -1;
};

// pacat playing a raw file of the stream format into the sink "feed".
std::vector<std::string> feedCommand();
// parec recording out.monitor in the stream format to its standard output.
std::vector<std::string> recordCommand();

// parec recording probe.monitor of the probe layout (qa/servers/*.sh
// start-probe) to its standard output: two channels, what was fed on the left
// and what the program played on the right.
std::vector<std::string> probeRecordCommand();

// The feeder's file for a probe recording: a second of silence, then signal.
// The program starts during the silence, as it starts on an input already
// running: a sound server may only begin to run an idle sink's graph once
// something plays into it.
void writeProbeFeed(const std::string& path, const std::vector<Sample>& signal);

// A probe recording read from path, split into its channels.
struct ProbeChannels {
    std::vector<Sample> fed;     // left
    std::vector<Sample> played;  // right
};
ProbeChannels readProbeRecording(const std::string& path);

// In a probe recording split into its channels (left: what was fed, right:
// what the program played): the delay in samples until the fed signal's
// samples appear on the right, checked at two places; nullopt when the signal
// is not found, or not played whole and unchanged.
std::optional<std::size_t> playedDelay(const std::vector<Sample>& left,
                                       const std::vector<Sample>& right,
                                       const std::vector<Sample>& signal);

// The same for a graph that resamples, where no sample comes out unchanged:
// the lag at which the right channel best matches the left (normalized
// cross-correlation over half a second), checked at the same two places.
// nullopt when the two places disagree by more than a sample or the match is
// below minimumMatch.
struct CorrelatedDelay {
    std::size_t samples = 0;
    double match = 0.0;  // the lower of the two places' peaks, 1 = identical
};
std::optional<CorrelatedDelay> correlatedDelay(const std::vector<Sample>& left,
                                               const std::vector<Sample>& right,
                                               double minimumMatch);

// Through two resamplers each way, noise played back still matches the noise
// fed this closely (0.998 measured on a 48 kHz graph); a gap or a lost block
// in what is compared does not.
inline constexpr double kLeastResampledMatch = 0.9;

// Whether the test's server runs its graph at a rate other than the program's
// (BRIMVALE_GRAPH_RESAMPLES=1), so that no sample comes out unchanged.
bool graphResamples();

// Where signal lies in a recording made through a resampler: the offset at
// which its start matches best, and the lowest match of its 40 ms pieces at
// that offset (within a sample). A gap or a lost block in the recording
// brings some piece's match near zero.
CorrelatedDelay findResampled(const std::vector<Sample>& recording,
                              const std::vector<Sample>& signal);

// Starts parec on out.monitor into path and waits until the first samples
// arrive, so that nothing the program plays afterwards is missed.
bool startRecorder(ChildProcess& recorder, const std::string& path,
                   std::chrono::milliseconds timeout = std::chrono::seconds(5));
// The same with another recorder command.
bool startRecorder(ChildProcess& recorder, const std::vector<std::string>& command,
                   const std::string& path,
                   std::chrono::milliseconds timeout = std::chrono::seconds(5));

// A scratch folder removed at destruction.
using ScratchDir = test::ScratchDirectory;

// Noise, hum, levels, raw files and search: the signal module's (test_signals.h).
using test::decibels;
using test::find;
using test::hum;
using test::mismatches;
using test::noise;
using test::readSamples;
using test::rms;
using test::writeSamples;

double milliseconds(Clock::duration duration);

// The counters in one line, for reports.
std::string describe(const LiveStreamCounters& counters);
// The same for the program, with what the server granted when on the native path.
std::string describe(const LiveProgram& program);

}  // namespace brimvale::live
