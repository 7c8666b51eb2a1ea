// brimvale-station: the live program without a window, recording what it plays.

#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "app/audio_engine.h"
#include "app/recorder_attachment.h"
#include "audio/audio_path.h"
#include "dsp/setting_names.h"
#include "record/day_log.h"
#include "record/recorder.h"
#include "station_log.h"
#include "station_options.h"

namespace {

std::string defaultFolder() {
    const char* home = std::getenv("HOME");
    return home != nullptr && *home != '\0' ? std::string(home) + "/brimvale-recordings"
                                            : std::string("brimvale-recordings");
}

const char* pathName(const brimvale::AudioPath& path) {
    if (path.pipewire() != nullptr) return "PipeWire";
    if (path.pulse() != nullptr) return "the pulse protocol";
    return "PortAudio";
}

}  // namespace

int main(int argc, char** argv) {
    using namespace brimvale;
    // The signals that end the station are taken by this thread alone, in
    // sigwait below: blocked here, before any thread starts, so every thread
    // inherits the block.
    sigset_t endSignals;
    sigemptyset(&endSignals);
    sigaddset(&endSignals, SIGINT);
    sigaddset(&endSignals, SIGTERM);
    sigaddset(&endSignals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &endSignals, nullptr);

    const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    const ParsedStationCommandLine parsed = parseStationCommandLine(args, defaultFolder());
    if (parsed.outcome == ParsedStationCommandLine::Outcome::ShowHelp) {
        std::fputs(stationUsage().c_str(), stdout);
        return 0;
    }
    if (parsed.outcome == ParsedStationCommandLine::Outcome::Invalid) {
        std::fprintf(stderr, "brimvale-station: %s\n", parsed.error.c_str());
        return 2;
    }
    const StationOptions& options = parsed.options;

    SystemUtcClock clock;
    DayLog dayLog(options.recording.folder);
    StationLog log(stderr, &dayLog);
    AudioPath path;
    const auto engine = AudioEngine::create(path.backend());
    Recorder recorder(clock, log);
    if (!attachRecorder(*engine, recorder, &path.counters())) {
        std::fprintf(stderr, "brimvale-station: the sound engine has no room for the recorder\n");
        return 1;
    }
    engine->chooseCanceller(options.canceller);
    engine->setFeedbackPosition(options.feedbackPosition);
    engine->setVolumePosition(options.volumePosition);
    engine->selectMode(options.mode);

    if (const std::string recordingProblem = recorder.start(options.recording);
        !recordingProblem.empty()) {
        std::fprintf(stderr, "brimvale-station: %s\n", recordingProblem.c_str());
        return 1;
    }
    if (const std::string_view failure = engine->start(); !failure.empty()) {
        recorder.stop("the sound devices could not start");
        std::fprintf(stderr, "brimvale-station: %.*s\n", int(failure.size()), failure.data());
        return 1;
    }
    log.say(clock, "station-started",
            std::string("sound through ") + pathName(path) + ", mode " +
                std::string(nameOf(options.mode)) +
                (isHumMode(options.mode) ? ", canceller " + std::string(nameOf(options.canceller))
                                         : std::string()) +
                ", feedback " + std::to_string(options.feedbackPosition) + ", volume " +
                std::to_string(options.volumePosition));

    int signal = 0;
    sigwait(&endSignals, &signal);
    // The recorder first, so that its last file holds every block played until now.
    const std::string why = std::string("stopped by ") + (signal == SIGINT   ? "SIGINT"
                                                          : signal == SIGHUP ? "SIGHUP"
                                                                             : "SIGTERM");
    recorder.stop(why);
    engine->stop();
    log.say(clock, "station-stopped", why);
    return 0;
}
