// brimvale-station: the live program without a window, recording what it plays.

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "app/audio_engine.h"
#include "app/default_recording_folder.h"
#include "app/recorder_attachment.h"
#include "dsp/setting_names.h"
#include "end_signal.h"
#include "record/day_log.h"
#include "record/recorder.h"
#include "station_log.h"
#include "station_options.h"
#include "station_sound.h"

// Reads the options, connects the engine to the recorder and the recorder to the log, then sleeps
// until an end signal and shuts down in order. End signals are taken first because threads started
// later depend on that. The exit status is 0 after help or a normal end, 2 for bad options, and 1
// when the recorder cannot be attached or started or the sound cannot start.
int main(int argc, char** argv) {
    using namespace brimvale;
    // What ends the station is waited for by this thread alone, below.
    takeEndSignals();

    // With argc at 0 both ends are argv, so the list is empty instead of starting past its end.
    const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    const ParsedStationCommandLine parsed =
        parseStationCommandLine(args, defaultRecordingFolder().string());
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
    // The log keeps a bare pointer to dayLog, so dayLog is declared before it and destroyed after
    // it.
    StationLog log(stderr, &dayLog);
    StationSound sound;
    const auto engine = AudioEngine::create(sound.backend());
    Recorder recorder(clock, log);
    if (!attachRecorder(*engine, recorder, &sound.counters())) {
        std::fprintf(stderr, "brimvale-station: the sound engine has no room for the recorder\n");
        return 1;
    }
    engine->chooseCanceller(options.canceller);
    engine->setFeedbackPosition(options.feedbackPosition);
    engine->setVolumePosition(options.volumePosition);
    engine->selectMode(options.mode);

    // Recording starts before the engine, so the recorder is already running when the first block
    // is played.
    if (const std::string recordingProblem = recorder.start(options.recording);
        !recordingProblem.empty()) {
        std::fprintf(stderr, "brimvale-station: %s\n", recordingProblem.c_str());
        return 1;
    }
    if (const std::string_view failure = engine->start(); !failure.empty()) {
        // The recorder is already running here, so it is stopped with its reason before the early
        // return.
        recorder.stop("the sound devices could not start");
        // A string_view need not end in a zero, hence the explicit length.
        std::fprintf(stderr, "brimvale-station: %.*s\n", int(failure.size()), failure.data());
        return 1;
    }
    log.say(clock, "station-started",
            "sound through " + std::string(sound.pathName()) + ", mode " +
                std::string(nameOf(options.mode)) +
                (isHumMode(options.mode) ? ", canceller " + std::string(nameOf(options.canceller))
                                         : std::string()) +
                ", feedback " + std::to_string(options.feedbackPosition) + ", volume " +
                std::to_string(options.volumePosition));

    // The main thread blocks here for the station's whole life; the same text then goes to the
    // recorder and to the last log line.
    const std::string why = "stopped by " + waitForEndSignal();
    // The recorder first, so that its last file holds every block played until now.
    recorder.stop(why);
    engine->stop();
    log.say(clock, "station-stopped", why);
    // Comes last because on Windows the console handler holds the process open only until this
    // call, or for 4 s; work placed after it might not run.
    endSignalHandled();
    return 0;
}
