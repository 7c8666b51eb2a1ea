#pragma once
// Running the live program against a real audio server, for the live tests
// and the live figures: the program's audio engine on PortAudio's default
// devices, the server's own clients (pacat, parec) as child processes, and the
// signal work that finds what was fed in what was recorded.
//
// The server is scripts/audio-server.sh's: the program captures feed.monitor
// and plays into out; the harness feeds "feed" and records out.monitor. The
// client environment must be set before a LiveProgram is made.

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

namespace brimvale::live {

using Clock = std::chrono::steady_clock;

// The path named by BRIMVALE_LIVE_PATH ("pulse" for the native one), else
// PortAudio (through ALSA), forced either way.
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
    // The native backend, when the program runs on it.
    const PulseBackend* pulse() const noexcept { return path_.pulse(); }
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

// parec recording probe.monitor of the probe layout (scripts/audio-server.sh
// start-probe) to its standard output: two channels, what was fed on the left
// and what the program played on the right.
std::vector<std::string> probeRecordCommand();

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

bool writeSamples(const std::string& path, const std::vector<Sample>& samples);
std::vector<Sample> readSamples(const std::string& path);

// White noise, reproducible from seed, within +-amplitude.
std::vector<Sample> noise(std::size_t count, std::uint32_t seed, int amplitude);
// A mains hum: the fundamental and harmonics {harmonic, amplitude}, phases staggered.
std::vector<Sample> hum(std::size_t count, double fundamentalHz,
                        const std::vector<std::pair<int, double>>& harmonics);

// Where pattern first occurs in haystack, sample for sample.
std::optional<std::size_t> find(const std::vector<Sample>& haystack, const Sample* pattern,
                                std::size_t length);

// Samples of recording from offset on that differ from expected, over expected's length
// (samples past the end of the recording count as differing).
std::size_t mismatches(const std::vector<Sample>& recording, std::size_t offset,
                       const std::vector<Sample>& expected);

// Root mean square of samples [begin, end), and the level of a over b in decibels.
double rms(const std::vector<Sample>& samples, std::size_t begin, std::size_t end);
double decibels(double a, double b);

double milliseconds(Clock::duration duration);

// The counters in one line, for reports.
std::string describe(const LiveStreamCounters& counters);
// The same for the program, with what the server granted when on the native path.
std::string describe(const LiveProgram& program);

}  // namespace brimvale::live
