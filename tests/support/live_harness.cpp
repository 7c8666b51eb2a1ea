/*
 * Runs the audio engine and the sound server's command-line clients under test control, then works
 * out from recordings how late and how faithfully sound came through. The command builders give
 * argument lists that ChildProcess runs with files as standard input and output, so a recorder
 * leaves a raw sample file behind. A two-channel probe file is split into what was fed and what
 * was played; the delay between them is found by exact search, or by normalized correlation where
 * resampling has altered the samples. Waits for events, a child's exit or a recorder's first bytes
 * poll against a steady-clock deadline and report a timeout.
 */
#include "live_harness.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <thread>

extern char** environ;

namespace brimvale::live {
namespace {

// Each polling wait sleeps this long between checks, so it can overrun its deadline by about this
// much.
constexpr auto kPollInterval = std::chrono::milliseconds(5);

// The program name stays at index 0, as spawn looks it up there; callers add further options after
// it. With --raw the clients handle bare samples with no file header, so a position in the file is
// a position in the sound.
std::vector<std::string> clientCommand(const char* program, const char* device,
                                       const char* channels = "1",
                                       const char* channelMap = "mono") {
    return {program,
            std::string("--device=") + device,
            "--format=s16le",
            "--rate=" + std::to_string(kSampleRate),
            std::string("--channels=") + channels,
            std::string("--channel-map=") + channelMap,
            "--raw"};
}

// Large fragments: the server's sinks run at the pace of their most demanding
// client, and a recorder should not set the program's.
constexpr const char* kRecorderLatency = "--latency-msec=200";
// Short enough that the feed starts soon after the feeder does; long enough
// that a stall of the machine does not empty it.
constexpr const char* kFeederLatency = "--latency-msec=100";

}  // namespace

AudioPathChoice livePathFromEnvironment() {
    return audioPathNamed(std::getenv("BRIMVALE_LIVE_PATH")).value_or(AudioPathChoice::PortAudio);
}

// The engine is created on path_'s backend, so path_ has to be initialised first, which the order
// of declaration in the class ensures.
LiveProgram::LiveProgram(AudioPathChoice path)
    : path_(path), engine_(AudioEngine::create(path_.backend())) {}

LiveProgram::~LiveProgram() { engine_->stop(); }

bool LiveProgram::waitForEvents(int count, std::chrono::milliseconds timeout) const {
    const auto deadline = Clock::now() + timeout;
    // count is held against the counter's running total, not against events since this call, so a
    // second wait needs a higher number. The counter is read before the clock: a total already
    // reached succeeds even with a zero timeout.
    while (counters().eventsHandled.load() < static_cast<std::uint64_t>(count)) {
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(kPollInterval);
    }
    return true;
}

ChildProcess::~ChildProcess() { terminate(); }

// Call this only while no child is held, because pid_ is overwritten. argv must contain at least
// the program name. Standard error is not redirected, so the child's messages appear with the
// test's own.
bool ChildProcess::spawn(const std::vector<std::string>& argv, const std::string& stdinPath,
                         const std::string& stdoutPath) {
    std::vector<char*> args;
    // posix_spawnp wants non-const pointers but does not write through them. They borrow argv's
    // strings, which outlive the call, and the array must end in a null pointer.
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, stdinPath.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, stdoutPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int failed = posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // After a failed spawn the value of pid_ is unspecified; -1 keeps wait and terminate from
    // acting on some unrelated process.
    if (failed != 0) pid_ = -1;
    return failed == 0;
}

// Gives nullopt at once when no child is held, as well as on timeout.
std::optional<int> ChildProcess::wait(std::chrono::milliseconds timeout) {
    if (pid_ < 0) return std::nullopt;
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        int status = 0;
        // WNOHANG makes waitpid return 0 while the child still runs. Once it returns the pid the
        // child is reaped and the system may reuse that number, so pid_ is cleared before anything
        // could signal it again.
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            // Death by signal is reported the way shells do it: SIGTERM, 15, gives 143, and
            // SIGKILL, 9, gives 137.
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        if (Clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(kPollInterval);
    }
}

void ChildProcess::terminate() {
    if (pid_ < 0) return;
    kill(pid_, SIGTERM);
    // A successful wait has already reaped the child and reset pid_. Otherwise SIGKILL, which
    // cannot be caught, follows, and the blocking waitpid collects the child so that no zombie
    // remains.
    if (wait(std::chrono::seconds(1))) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

// Names no file: pacat plays its standard input, so the raw file goes in as spawn's stdinPath.
std::vector<std::string> feedCommand() {
    auto command = clientCommand("pacat", "feed");
    command.insert(command.begin() + 1, "--playback");
    command.push_back(kFeederLatency);
    return command;
}

std::vector<std::string> recordCommand() {
    auto command = clientCommand("parec", "out.monitor");
    command.push_back(kRecorderLatency);
    return command;
}

// Finds the signal's first 64 samples on the left, then takes two later windows from the left and
// looks for each on the right. signal must hold at least 64 samples.
std::optional<std::size_t> playedDelay(const std::vector<Sample>& left,
                                       const std::vector<Sample>& right,
                                       const std::vector<Sample>& signal) {
    constexpr std::size_t kWindow = 64;
    const auto fedAt = find(left, signal.data(), kWindow);
    if (!fedAt) return std::nullopt;
    std::optional<std::size_t> delay;
    // The places lie a tenth of a second and a full second into the signal. Samples lost or
    // inserted between them shift the second one: delays of 480 and 480 pass, 480 and 608 give
    // nullopt.
    for (const std::size_t into : {std::size_t{kSampleRate / 10}, std::size_t{kSampleRate}}) {
        const std::size_t at = *fedAt + into;
        if (at + kWindow > left.size()) return std::nullopt;
        const auto playedAt = find(right, left.data() + at, kWindow);
        // A match earlier than the window itself cannot be its playback, and the unsigned
        // subtraction below would wrap.
        if (!playedAt || *playedAt < at) return std::nullopt;
        if (delay && *delay != *playedAt - at) return std::nullopt;
        delay = *playedAt - at;
    }
    return delay;
}

namespace {

// Normalized correlation of a's piece at from with b's at to, length samples.
double matchAt(const std::vector<double>& a, std::size_t from, const std::vector<double>& b,
               std::size_t to, std::size_t length) {
    double product = 0.0, aEnergy = 0.0, bEnergy = 0.0;
    for (std::size_t i = 0; i < length; ++i) {
        product += a[from + i] * b[to + i];
        aEnergy += a[from + i] * a[from + i];
        bEnergy += b[to + i] * b[to + i];
    }
    // Dividing by both energies makes the result independent of level: {1, 2} against {2, 4} gives
    // 10 / sqrt(5 * 20) = 1. A silent window counts as 0 and avoids a division by zero.
    const double scale = std::sqrt(aEnergy * bEnergy);
    return scale > 0.0 ? product / scale : 0.0;
}

// The lag in [0, longestLag] at which right, from at + lag, best matches
// left's window at at, and its normalized correlation.
CorrelatedDelay bestLag(const std::vector<double>& left, const std::vector<double>& right,
                        std::size_t at, std::size_t window, std::size_t longestLag) {
    // Starting from a match of 0 means silence or purely negative correlation returns lag 0 with
    // match 0. On a tie the shorter lag stays.
    CorrelatedDelay best;
    for (std::size_t lag = 0; lag <= longestLag; ++lag) {
        const double match = matchAt(left, at, right, at + lag, window);
        if (match > best.match) best = {lag, match};
    }
    return best;
}

}  // namespace

std::optional<CorrelatedDelay> correlatedDelay(const std::vector<Sample>& left,
                                               const std::vector<Sample>& right,
                                               double minimumMatch) {
    constexpr std::size_t kWindow = kSampleRate / 2;
    // Delays beyond three tenths of a second are not searched for.
    constexpr std::size_t kLongestLag = kSampleRate * 3 / 10;
    constexpr int kSignalLevel = 1000;  // well above a silent channel, well below the noise fed
    // The first sample at or above the level marks where the feed begins. If none is found, fedAt
    // ends at left.size() and the length check below gives nullopt.
    std::size_t fedAt = 0;
    while (fedAt < left.size() && std::abs(int{left[fedAt]}) < kSignalLevel) ++fedAt;
    const std::vector<double> fed(left.begin(), left.end()), played(right.begin(), right.end());
    std::optional<CorrelatedDelay> found;
    for (const std::size_t into : {std::size_t{kSampleRate / 10}, std::size_t{kSampleRate}}) {
        const std::size_t at = fedAt + into;
        // Leaves room for the window at the longest lag, so bestLag stays inside both channels.
        // For the second place that takes 1 + 0.5 + 0.3 = 1.8 seconds after the feed begins.
        if (at + kWindow + kLongestLag > std::min(left.size(), right.size())) return std::nullopt;
        const CorrelatedDelay here = bestLag(fed, played, at, kWindow, kLongestLag);
        if (here.match < minimumMatch) return std::nullopt;
        if (found) {
            // Lags are unsigned, so the smaller is taken from the larger. 480 and 481 are 1 apart
            // and agree, 480 and 482 do not; the first place's lag is the one returned.
            const std::size_t apart =
                std::max(here.samples, found->samples) - std::min(here.samples, found->samples);
            if (apart > 1) return std::nullopt;
            found->match = std::min(found->match, here.match);
        } else {
            found = here;
        }
    }
    return found;
}

bool graphResamples() {
    const char* resamples = std::getenv("BRIMVALE_GRAPH_RESAMPLES");
    // Only the exact text "1" counts. The null test comes first because a string_view must not be
    // built from a null pointer.
    return resamples != nullptr && std::string_view(resamples) == "1";
}

namespace {

// The signal smoothed by a 9-tap binomial low-pass (half power near 2.4 kHz).
// A resampler delays by a fraction of a sample, which near the top of the band
// turns white noise into something else at any whole-sample lag; below a few
// kilohertz that fraction costs next to nothing.
std::vector<double> lowPassed(const std::vector<Sample>& samples) {
    constexpr std::array<double, 9> kTaps{1, 8, 28, 56, 70, 56, 28, 8, 1};
    std::vector<double> out(samples.size(), 0.0);
    // The first eight outputs stay zero, since the filter needs eight earlier samples. It delays
    // its input by four samples, but both signals compared pass through it, so their offset is
    // unaffected.
    for (std::size_t i = kTaps.size() - 1; i < samples.size(); ++i) {
        double sum = 0.0;
        for (std::size_t k = 0; k < kTaps.size(); ++k) sum += kTaps[k] * samples[i - k];
        // The taps add up to 256, so slow signals keep their level.
        out[i] = sum / 256.0;
    }
    return out;
}

}  // namespace

// Works in two passes: the first 2048 samples of the signal pick the offset, then the whole signal
// is checked piece by piece there. Input too short for this returns a match of 0.
CorrelatedDelay findResampled(const std::vector<Sample>& recording,
                              const std::vector<Sample>& signal) {
    constexpr std::size_t kProbe = 2048;
    constexpr std::size_t kPiece = kBlockSamples;
    CorrelatedDelay found;
    if (signal.size() < kProbe || recording.size() < signal.size()) return found;
    const std::vector<double> fed = lowPassed(signal), heard = lowPassed(recording);
    // Where the signal's start matches best: a dot product over every offset
    // scaled by the recording's level there (the probe's own is the same at each).
    double best = -1.0;
    // Only offsets that leave room for the entire signal are tried, so the second pass has a full
    // recording to compare with.
    for (std::size_t offset = 0; offset + signal.size() <= recording.size(); ++offset) {
        double product = 0.0, energy = 0.0;
        for (std::size_t i = 0; i < kProbe; ++i) {
            product += fed[i] * heard[offset + i];
            energy += heard[offset + i] * heard[offset + i];
        }
        const double score = energy > 0.0 ? product / std::sqrt(energy) : 0.0;
        if (score > best) {
            best = score;
            found.samples = offset;
        }
    }
    // Every piece must match there, allowing a sample either way.
    found.match = 1.0;
    // A remainder shorter than one piece at the signal's end is not compared.
    for (std::size_t from = 0; from + kPiece <= signal.size(); from += kPiece) {
        const std::size_t at = found.samples + from;
        double piece = 0.0;
        // An offset of 500 tries 499, 500 and 501; at 0 the step back is left out because it would
        // wrap. The bound inside skips a position one sample late that would run off the
        // recording's end.
        for (std::size_t to = at > 0 ? at - 1 : at; to <= at + 1; ++to) {
            if (to + kPiece <= heard.size())
                piece = std::max(piece, matchAt(fed, from, heard, to, kPiece));
        }
        // Keeping the minimum lets a single bad piece decide the result, where an average would
        // hide it.
        found.match = std::min(found.match, piece);
    }
    return found;
}

std::vector<std::string> probeRecordCommand() {
    auto command = clientCommand("parec", "probe.monitor", "2", "front-left,front-right");
    command.push_back(kRecorderLatency);
    return command;
}

void writeProbeFeed(const std::string& path, const std::vector<Sample>& signal) {
    std::vector<Sample> feed(kSampleRate, Sample{0});
    feed.insert(feed.end(), signal.begin(), signal.end());
    writeSamples(path, feed);
}

ProbeChannels readProbeRecording(const std::string& path) {
    const std::vector<Sample> both = readSamples(path);
    ProbeChannels channels;
    // Samples alternate left, right, in the order of probeRecordCommand's channel map. An unpaired
    // last sample is dropped, so both channels have equal length: {10, 20, 30} gives fed 10 and
    // played 20.
    for (std::size_t i = 0; i + 1 < both.size(); i += 2) {
        channels.fed.push_back(both[i]);
        channels.played.push_back(both[i + 1]);
    }
    return channels;
}

bool startRecorder(ChildProcess& recorder, const std::string& path,
                   std::chrono::milliseconds timeout) {
    return startRecorder(recorder, recordCommand(), path, timeout);
}

bool startRecorder(ChildProcess& recorder, const std::vector<std::string>& command,
                   const std::string& path, std::chrono::milliseconds timeout) {
    if (!recorder.spawn(command, "/dev/null", path)) return false;
    const auto deadline = Clock::now() + timeout;
    std::error_code error;
    // On failure file_size returns the largest value, not 0, so error has to be tested too for a
    // file that does not exist yet to keep the loop waiting.
    while (std::filesystem::file_size(path, error) == 0 || error) {
        // On timeout the child is left running; the caller's ChildProcess still owns it and ends
        // it at destruction.
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(kPollInterval);
    }
    return true;
}

double milliseconds(Clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

std::string describe(const LiveStreamCounters& counters) {
    // A minimum above the maximum is taken to mean that no lead was measured, and both then print
    // as 0.0.
    const bool leadSeen = counters.captureLeadMin.load() <= counters.captureLeadMax.load();
    char line[512];
    // The counters are loaded one by one, so while the streams run the figures need not belong to
    // the same instant. The casts make the arguments fit %llu whatever type the counters hold.
    std::snprintf(line, sizeof line,
                  "played %llu, captured %llu, events %llu (longest wait %.1f ms, %s), "
                  "output underflows %llu, input overflows %llu, playback gaps %llu, "
                  "capture samples dropped %llu, capture behind %llu, late events %llu, "
                  "events dropped %llu, capture lead %.1f..%.1f ms, "
                  "added delay as the streams report it %.1f ms",
                  static_cast<unsigned long long>(counters.blocksPlayed.load()),
                  static_cast<unsigned long long>(counters.blocksCaptured.load()),
                  static_cast<unsigned long long>(counters.eventsHandled.load()),
                  double(counters.longestEventWaitNs.load()) / 1e6,
                  counters.eventThreadRealtime.load() ? "real-time" : "not real-time",
                  static_cast<unsigned long long>(counters.outputUnderflows.load()),
                  static_cast<unsigned long long>(counters.inputOverflows.load()),
                  static_cast<unsigned long long>(counters.playbackGaps.load()),
                  static_cast<unsigned long long>(counters.captureDroppedSamples.load()),
                  static_cast<unsigned long long>(counters.captureBehind.load()),
                  static_cast<unsigned long long>(counters.lateEvents.load()),
                  static_cast<unsigned long long>(counters.eventsDropped.load()),
                  leadSeen ? 1000.0 * double(counters.captureLeadMin.load()) / kSampleRate : 0.0,
                  leadSeen ? 1000.0 * double(counters.captureLeadMax.load()) / kSampleRate : 0.0,
                  1000.0 * counters.addedDelay());
    return line;
}

}  // namespace brimvale::live

namespace brimvale::live {

// Adds figures to the counters' line according to the backend: PipeWire gives its reconnects,
// pulse also its buffer sizes, and with neither the line stays as it is.
std::string describe(const LiveProgram& program) {
    std::string line = describe(program.counters());
    if (const PipewireBackend* pipewire = program.pipewire()) {
        char more[64];
        std::snprintf(more, sizeof more, "; reconnects %llu",
                      static_cast<unsigned long long>(pipewire->reconnects()));
        return line + more;
    }
    const PulseBackend* pulse = program.pulse();
    if (pulse == nullptr) return line;
    const PulseBufferFigures& figures = pulse->bufferFigures();
    const auto ms = [](std::uint32_t bytes) {
        // Starting with 1000.0 keeps the divisions in floating point, so fractions of a
        // millisecond survive.
        return 1000.0 * bytes / sizeof(Sample) / kSampleRate;
    };
    char more[256];
    std::snprintf(more, sizeof more,
                  "; server granted playback target %.1f ms, requests %.1f ms, start %.1f ms, "
                  "capture fragments %.1f ms; reconnects %llu",
                  ms(figures.playbackTarget.load()), ms(figures.playbackRequest.load()),
                  ms(figures.playbackPrebuffer.load()), ms(figures.captureFragment.load()),
                  static_cast<unsigned long long>(pulse->reconnects()));
    return line + more;
}

}  // namespace brimvale::live
